#pragma once
// One message of the AI conversation. Compared field by field.

#include "ai/chat/AIMessageRole.h"
#include "core/base/Uuid.h"

#include <string>

namespace tavrin {

struct AIChatMessage {
    Uuid id;
    AIMessageRole role = AIMessageRole::user;
    std::string content;

    bool operator==(const AIChatMessage&) const = default;
};

}  // namespace tavrin
