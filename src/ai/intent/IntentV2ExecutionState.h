#pragma once
// State of a running intent-V2 plan. Equal when the case is the same and the
// payloads are equal.

#include "ai/intent/IntentDecisionV2.h"

#include <string>
#include <variant>

namespace tavrin {

struct IntentV2ExecutionState {
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    struct Executing {
        IntentDecisionV2 decision;
        bool operator==(const Executing&) const = default;
    };
    struct Completed {
        IntentDecisionV2 decision;
        std::string summary;
        bool operator==(const Completed&) const = default;
    };
    struct Failed {
        std::string message;
        bool operator==(const Failed&) const = default;
    };
    struct Cancelled {
        bool operator==(const Cancelled&) const = default;
    };

    std::variant<Idle, Executing, Completed, Failed, Cancelled> value;

    static IntentV2ExecutionState idle() { return {Idle{}}; }
    bool isIdle() const { return std::holds_alternative<Idle>(value); }
    bool operator==(const IntentV2ExecutionState&) const = default;
};

}  // namespace tavrin
