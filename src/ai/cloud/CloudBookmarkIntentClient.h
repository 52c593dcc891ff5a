#pragma once
// The transport of the bookmark lookup, stricter than the chat client's:
//   - only HTTPS, or plain HTTP to localhost, 127.0.0.1 or ::1; a URL with
//     a user name, password or fragment, a method other than "POST", or a
//     body that is empty or over 65536 bytes is refused before anything is
//     sent (`invalidRequest`);
//   - a caller's "Cookie" header is dropped; no cookies, caches or
//     credentials (the HTTP engine's contract); a redirect is never
//     followed (`redirect`), any other failing status is `http`;
//   - one 4-second deadline covers connecting, sending and receiving
//     (`timedOut`);
//   - at most 65536 bytes of reply, checked against the announced length
//     before any byte is read (`responseTooLarge`).
// The reply must be exactly one plain chat-completions answer: no "error",
// one choice that stopped ("length" is `truncated`), an assistant message
// without tool calls, function calls or refusal, a non-blank "content" of
// at most 8192 bytes, and a well-formed "usage" when present.
//
// The exchange blocks a thread of `transferExecutor`; the result comes back
// on the awaiting task's executor. Cancelling the awaiting task aborts the
// transfer at once. Holds no state between requests.

#include "ai/cloud/CloudBookmarkLookupRequesting.h"
#include "core/async/Executor.h"

#include <memory>
#include <span>

namespace tavrin {

class CloudBookmarkIntentClient final : public CloudBookmarkLookupRequesting {
public:
    static constexpr std::size_t maximumRequestBytes = 65536;
    static constexpr std::size_t maximumReplyBytes = 65536;
    static constexpr std::size_t maximumContentBytes = 8192;
    static constexpr std::chrono::seconds deadline{4};

    CloudBookmarkIntentClient(std::shared_ptr<platform::HttpClient> http, Executor& transferExecutor);

    Task<std::expected<CloudBookmarkLookupResponse, CloudBookmarkLookupRequestError>> response(
        platform::HttpRequest request) override;

    // The request checks; `invalidRequest` when one fails.
    static std::expected<void, CloudBookmarkIntentRequestFailure> checkRequest(const platform::HttpRequest& request);
    // The answer content and token count of one reply body.
    static std::expected<CloudBookmarkLookupResponse, CloudBookmarkIntentRequestFailure> checkBookmarkReplyEnvelope(
        std::span<const std::uint8_t> body);
    static CloudBookmarkIntentRequestFailure bookmarkRequestFailure(const platform::HttpError& error);

private:
    std::shared_ptr<platform::HttpClient> http_;
    Executor& transferExecutor_;
};

}  // namespace tavrin
