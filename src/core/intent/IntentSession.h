#pragma once
// The values of one intent session in the search model: the session
// context, the plan waiting for confirmation, and the states of resolving
// and of running a plan. Never serialised; compared by value.

#include "core/base/Uuid.h"
#include "core/intent/ActionPlan.h"
#include "core/intent/IntentEnvelopeV2.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace tavrin {

// The per-panel-session context. A fresh context has a new session id,
// every optional field none, no last operation and generation 0; the
// generation rises with every invalidation and results of an older one are
// dropped.
struct IntentSessionContextV2 {
    Uuid sessionID;
    std::optional<std::string> selectedResultID;
    std::optional<std::int32_t> frontmostProcessID;
    IntentSessionOperationV2 lastOperation = IntentSessionOperationV2::none;
    std::optional<Uuid> activePlanID;
    std::optional<Uuid> aiConfigurationID;
    std::uint64_t generation = 0;

    static IntentSessionContextV2 fresh() { return IntentSessionContextV2{.sessionID = Uuid::random()}; }
    bool operator==(const IntentSessionContextV2&) const = default;
};

// A resolved plan waiting for the user's confirmation.
struct IntentPlanContextV2 {
    Uuid sessionID;
    std::uint64_t generation = 0;
    std::string sourceText;
    IntentEnvelopeV2 envelope;
    ActionPlan plan;

    bool operator==(const IntentPlanContextV2&) const = default;
};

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

struct IntentV2ResolutionState {
    // The states it shares with the execution of a plan.
    using Idle = IntentV2ExecutionState::Idle;
    using Executing = IntentV2ExecutionState::Executing;
    using Completed = IntentV2ExecutionState::Completed;
    using Failed = IntentV2ExecutionState::Failed;
    using Cancelled = IntentV2ExecutionState::Cancelled;
    struct Requesting {
        std::string target;
        bool operator==(const Requesting&) const = default;
    };
    struct Local {
        std::string summary;
        bool operator==(const Local&) const = default;
    };
    struct Resolved {
        IntentDecisionV2 decision;
        ActionPlan plan;
        bool operator==(const Resolved&) const = default;
    };
    struct Ambiguous {
        bool operator==(const Ambiguous&) const = default;
    };

    std::variant<Idle, Requesting, Local, Resolved, Executing, Completed, Failed, Ambiguous, Cancelled> value;

    static IntentV2ResolutionState idle() { return {Idle{}}; }
    bool isIdle() const { return std::holds_alternative<Idle>(value); }
    bool operator==(const IntentV2ResolutionState&) const = default;
};

}  // namespace tavrin
