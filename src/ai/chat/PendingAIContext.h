#pragma once
// Selected text or a file extract waiting to be sent to the AI conversation,
// with the target it was prepared for. Compared over all fields.

#include "ai/chat/AIContextSource.h"
#include "ai/config/AIProviderKind.h"
#include "core/base/Uuid.h"

#include <cstddef>
#include <string>

namespace tavrin {

struct PendingAIContext {
    Uuid id;
    AIContextSource source;
    std::string text;  // fits one question with its framing
    std::size_t originalCharacterCount = 0;
    bool wasTruncated = false;
    Uuid targetProfileID;
    std::string targetProfileName;
    AIProviderKind targetProvider = AIProviderKind::openAI;
    std::string targetModel;
    // The address the text goes to: a confirmation holds only for it.
    std::string targetEndpoint;
    std::string confirmationNotice;

    bool operator==(const PendingAIContext&) const = default;
};

}  // namespace tavrin
