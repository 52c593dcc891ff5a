#pragma once
// What the AI conversation and the connection test need of a chat service:
// one streamed answer to a conversation. `OpenAICompatibleClient` is the
// real one; tests pass fakes.

#include "ai/chat/AIChatMessage.h"
#include "ai/config/AIClientError.h"
#include "ai/config/AIConfiguration.h"
#include "core/async/Task.h"

#include <expected>
#include <functional>
#include <string>
#include <vector>

namespace tavrin {

class AIChatClient {
public:
    using PieceHandler = std::function<void(const std::string&)>;

    virtual ~AIChatClient() = default;

    // Sends `messages` (after the fixed system message) and hands each piece
    // of the answer to `onPiece`, in order, on the executor the awaiting task
    // runs on, before the task resumes. Observes the task's cancellation: a
    // cancelled exchange ends at once, hands over no further piece and
    // finishes without an error. Pieces already handed over stay with the
    // caller when the answer later fails.
    virtual Task<std::expected<void, AIClientError>> streamChat(std::vector<AIChatMessage> messages,
                                                                AIConfiguration configuration, std::string apiKey,
                                                                PieceHandler onPiece) = 0;
};

}  // namespace tavrin
