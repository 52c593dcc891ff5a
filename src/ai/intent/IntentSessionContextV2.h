#pragma once
// The per-panel-session context of intent V2. A fresh context has a new
// session id, every optional field none, no last operation and generation 0.
// Compared over all seven fields.

#include "ai/intent/IntentSessionOperationV2.h"
#include "core/base/Uuid.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tavrin {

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

}  // namespace tavrin
