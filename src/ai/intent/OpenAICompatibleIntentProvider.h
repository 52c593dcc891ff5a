#pragma once
// The intent provider over an OpenAI-compatible chat-completions endpoint:
// asks the configured model for exactly one JSON object, the version-2
// envelope.
//
// Request (`makeRequest`), checked in this order: version 2 and 1-1000
// characters of trimmed text; a finite positive time-out ("意图请求超时时间无效。");
// the configuration and its endpoint; a key unless the service is Ollama
// (which is never sent one). The body (sorted keys, compact, slashes and
// non-ASCII as they are) holds "max_tokens" 256, the system message (the
// fixed five-line instruction followed by the generated response schema),
// the user message (the JSON text of {"schemaVersion", "sessionHints",
// "sourceText"}), the trimmed model name, "stream" false and "temperature"
// 0; above 65536 bytes nothing is sent ("意图请求超过安全大小上限。").
// Headers: Accept and Content-Type JSON, a new "X-Client-Request-Id" per
// request, "Authorization: Bearer <trimmed key>" except for Ollama.
//
// Reply: no redirect is followed (a 3xx is `redirected`); a failing status
// is mapped without reading the body; a declared length above 524288 bytes
// fails before the body, and so does the 524289th byte received. The body
// must be one choice whose finish reason is "stop" and whose message is
// the assistant's, with text content and no refusal, tool call or function
// call (a member holding JSON null counts as absent, as every current
// service writes "refusal": null; members outside these are passed over).
// The trimmed content must be the bare envelope: the strict reader and the
// validation decide, and every refusal is `invalidResponse`. Transport
// failures: cancelled, timed out, or the network text.
//
// One call is one request; the provider holds no mutable state. The
// exchange blocks a thread of `transferExecutor`; results come back on the
// awaiting task's executor.

#include "ai/config/AIConfiguration.h"
#include "ai/intent/IntentProvider.h"
#include "core/async/Executor.h"
#include "platform/http/HttpClient.h"

#include <chrono>
#include <memory>
#include <span>

namespace tavrin {

// Reading the one assistant message of a reply body.
namespace IntentProtocolV2ResponseParser {

enum class ResponseError { unexpectedChoiceCount, invalidEnvelope, truncated, emptyContent, unexpectedFinishReason, unsupportedMessage };

struct Failure {
    ResponseError error = ResponseError::invalidEnvelope;
    std::int64_t choiceCount = 0;  // unexpectedChoiceCount
    bool operator==(const Failure&) const = default;
};

std::expected<std::string, Failure> content(std::span<const std::uint8_t> body);

}  // namespace IntentProtocolV2ResponseParser

class OpenAICompatibleIntentProvider final : public IntentProvider {
public:
    static constexpr std::size_t maximumReplyBytes = 524'288;
    static constexpr std::size_t maximumRequestBytes = 65'536;
    static constexpr double defaultRequestTimeout = 20;

    OpenAICompatibleIntentProvider(AIConfiguration configuration, std::string apiKey, double requestTimeout,
                                   std::shared_ptr<platform::HttpClient> session, Executor& transferExecutor);

    std::string identity() const override;
    Task<std::expected<IntentEnvelopeV2, IntentProviderFailure>> resolve(std::int64_t schemaVersion,
                                                                          std::string sourceText,
                                                                          IntentSessionHintsV2 sessionHints) override;

    std::expected<platform::HttpRequest, IntentProviderFailure> makeRequest(std::int64_t schemaVersion,
                                                                            std::string_view sourceText,
                                                                            const IntentSessionHintsV2& hints) const;

    static const std::string& systemPrompt();
    static const std::string& responseSchemaText();
    static AIClientError statusError(int status);

private:
    AIConfiguration configuration_;
    std::string apiKey_;
    double requestTimeout_;
    std::shared_ptr<platform::HttpClient> session_;
    Executor& transferExecutor_;
};

}  // namespace tavrin
