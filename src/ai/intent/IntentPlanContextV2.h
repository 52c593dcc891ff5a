#pragma once
// The plan waiting for the user's confirmation, tied to the request and the
// session generation it was made for; a plan of an older request or
// generation is dropped.

#include "ai/intent/ActionPlan.h"
#include "core/base/Uuid.h"

#include <cstdint>
#include <string>

namespace tavrin {

struct IntentPlanContextV2 {
    Uuid requestID;
    std::uint64_t sessionGeneration = 0;
    std::string query;
    ActionPlan plan;

    bool operator==(const IntentPlanContextV2&) const = default;
};

}  // namespace tavrin
