#pragma once
// A short plan of tool steps (one to three) that the user confirms where it
// asks for confirmation. Equal by id, steps and the confirmation flag.

#include "ai/intent/ActionPlanStep.h"
#include "core/base/Uuid.h"

#include <vector>

namespace tavrin {

struct ActionPlan {
    Uuid id;
    std::vector<ActionPlanStep> steps;
    bool requiresConfirmation = false;

    bool operator==(const ActionPlan&) const = default;
};

}  // namespace tavrin
