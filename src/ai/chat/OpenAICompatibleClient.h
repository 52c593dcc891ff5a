#pragma once
// A chat-completions client (OpenAI-compatible protocol), streaming the
// answer. Requests time out after `requestTimeout`. The reply is untrusted
// text.

#include "ai/chat/AIChatMessage.h"
#include "ai/config/AIConfiguration.h"
#include "core/async/Task.h"

#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <vector>

namespace tavrin {

class OpenAICompatibleClient {
public:
    static constexpr std::chrono::seconds requestTimeout{60};

    virtual ~OpenAICompatibleClient() = default;

    // Streams the answer: `onText` gets each new piece on the caller's
    // executor. Observes the task's cancellation. The error is a Chinese
    // sentence, localised when shown.
    virtual Task<std::expected<void, std::string>> streamChat(AIConfiguration configuration, std::string apiKey,
                                                              std::vector<AIChatMessage> messages,
                                                              std::function<void(const std::string&)> onText) = 0;
};

}  // namespace tavrin
