#pragma once
// One step of an action plan: a tool and its opaque, validated input.

#include "ai/intent/ActionPlanToolID.h"

#include <string>

namespace tavrin {

struct ActionPlanStep {
    ActionPlanToolID tool = ActionPlanToolID::searchApplication;
    std::string opaqueInput;

    bool operator==(const ActionPlanStep&) const = default;
};

}  // namespace tavrin
