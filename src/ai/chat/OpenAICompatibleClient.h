#pragma once
// The chat client for OpenAI-compatible chat-completions services, with
// streamed replies (server-sent events). The service is untrusted: the
// request is bounded before it leaves, redirects are refused, every part of
// the reply is bounded.
//
// Request: POST to exactly the checked endpoint with "Content-Type"
// "application/json", "Accept" "text/event-stream", "Authorization"
// "Bearer <key>" (every provider but Ollama), a fresh upper-case UUID in
// "X-Client-Request-Id", and the body {"messages", "model" (trimmed),
// "stream": true} whose first message is the fixed system message
// "请使用准确、清晰的中文回答。". Limits, each refused before anything is
// sent: 32 caller messages, 20000 characters a message, 120000 characters
// in all (the system message counted), 524288 bytes of body.
//
// Reply: a status outside 200-299 reads at most 65536 bytes of body and
// becomes `redirected` (3xx), `unauthorized` (401), `forbidden` (403),
// `modelNotFound` (404), `rateLimited` (429), `serviceUnavailable` (503)
// or `server` with the status and the service's message. A 2xx body is read
// line by line (StreamLine.h): each content piece is handed over at once, a
// service error in the stream ends as `server` with the reply's status,
// the end marker finishes (or, without any piece, is `emptyResponse`), and
// more than 65536 bytes in a line or 4194304 in all is `responseTooLarge`.
// Bytes after the end marker are not read.
//
// Time limits: the connection must be made, bytes must keep arriving, and
// the whole answer must end, each within the request time-out; a service
// that sends a byte now and then cannot hold an answer open past it.
//
// A client made for short answers may be given `ChatReplyBounds`: a number
// of characters (grapheme clusters) of answer past which nothing more is
// read: the piece that crosses it is still handed over, the transfer is
// ended there and the answer fails as `responseTooLarge`.
//
// The exchange blocks a thread of `transferExecutor` (it must not be the
// main executor); pieces come back to the awaiting task's executor. The
// client keeps nothing between requests: one instance serves any number of
// concurrent answers.

#include "ai/chat/AIChatClient.h"
#include "core/async/Executor.h"
#include "platform/http/HttpClient.h"

#include <chrono>
#include <memory>
#include <optional>
#include <span>

namespace tavrin {

struct ChatReplyBounds {
    std::optional<std::size_t> maximumCharacters;
};

class OpenAICompatibleClient final : public AIChatClient {
public:
    static constexpr std::chrono::seconds defaultRequestTimeout{60};
    static constexpr std::string_view systemMessage = "请使用准确、清晰的中文回答。";
    static constexpr std::size_t maximumMessageCount = 32;
    static constexpr std::size_t maximumMessageCharacters = 20000;
    static constexpr std::size_t maximumTotalCharacters = 120000;
    static constexpr std::size_t maximumBodyBytes = 524288;
    static constexpr std::size_t maximumErrorBodyBytes = 65536;

    OpenAICompatibleClient(std::shared_ptr<platform::HttpClient> http, Executor& transferExecutor,
                           std::chrono::milliseconds requestTimeout = defaultRequestTimeout,
                           ChatReplyBounds bounds = {});

    Task<std::expected<void, AIClientError>> streamChat(std::vector<AIChatMessage> messages,
                                                        AIConfiguration configuration, std::string apiKey,
                                                        PieceHandler onPiece) override;

    std::expected<platform::HttpRequest, AIClientError> makeRequest(const std::vector<AIChatMessage>& messages,
                                                                    const AIConfiguration& configuration,
                                                                    std::string_view apiKey) const;
    static AIClientError mapHTTPFailure(int status, std::span<const std::uint8_t> body);
    static AIClientError chatNetworkError(const platform::HttpError& error);

private:
    std::shared_ptr<platform::HttpClient> http_;
    Executor& transferExecutor_;
    std::chrono::milliseconds requestTimeout_;
    ChatReplyBounds bounds_;
};

}  // namespace tavrin
