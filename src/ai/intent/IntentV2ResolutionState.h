/*
 * Holds one phase of a resolution at a time as a variant, each case with just the data it needs.
 * Resolved alone carries the plan; Executing and Completed keep the decision only, so code that
 * runs the plan must take it before it replaces the state.
 */
#pragma once
// State of the intent-V2 resolution of the current query. Equal when the case
// is the same and the payloads are equal.

#include "ai/intent/ActionPlan.h"
#include "ai/intent/IntentDecisionV2.h"

#include <string>
#include <variant>

namespace tavrin {

struct IntentV2ResolutionState {
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    struct Requesting {
        std::string target;
        bool operator==(const Requesting&) const = default;
    };
    struct Local {
        std::string summary;
        bool operator==(const Local&) const = default;
    };
    // Equality reaches into the plan and its id, so two plans with the same steps but different
    // ids make unequal states.
    struct Resolved {
        IntentDecisionV2 decision;
        ActionPlan plan;
        bool operator==(const Resolved&) const = default;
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
    struct Ambiguous {
        bool operator==(const Ambiguous&) const = default;
    };
    struct Cancelled {
        bool operator==(const Cancelled&) const = default;
    };

    // Idle stands first so that a default-constructed state is idle.
    std::variant<Idle, Requesting, Local, Resolved, Executing, Completed, Failed, Ambiguous, Cancelled> value;

    static IntentV2ResolutionState idle() { return {Idle{}}; }
    bool isIdle() const { return std::holds_alternative<Idle>(value); }
    bool operator==(const IntentV2ResolutionState&) const = default;
};

}  // namespace tavrin
