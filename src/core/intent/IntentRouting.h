#pragma once
// Routing a validated version-2 envelope to an action plan of one to three
// tool steps. The envelope is validated first; `ambiguous` and
// `unsupported` have no plan; `openTarget` searches first when
// `searchesBeforeOpening` (the model's envelopes) and opens directly
// otherwise (the program's own standard-folder envelopes). Only
// `openSystemSetting` sets the plan's own confirmation flag; a
// `menuCommand` plan still needs one through its tool's risk. A compound
// task maps its steps (search → searchFile, open → openTarget, ...) and is
// checked against the default registry, unconfirmed. Every plan has a new
// id and no opaque input. Pure; any thread.

#include "core/intent/ActionPlan.h"
#include "core/intent/IntentValidation.h"

#include <expected>
#include <string>
#include <variant>

namespace tavrin {

struct IntentRoutingError {
    enum class Kind { unsupportedDecision, invalidIntent };
    Kind kind = Kind::invalidIntent;
    IntentDecisionV2 decision = IntentDecisionV2::unsupported;  // unsupportedDecision

    bool operator==(const IntentRoutingError&) const = default;
};

std::string describe(const IntentRoutingError& error);

using IntentRoutingFailure = std::variant<IntentValidationError, IntentRoutingError, ActionPlanValidationError>;

std::string describe(const IntentRoutingFailure& failure);

std::expected<ActionPlan, IntentRoutingFailure> makeActionPlan(const IntentEnvelopeV2& intent, bool searchesBeforeOpening);

}  // namespace tavrin
