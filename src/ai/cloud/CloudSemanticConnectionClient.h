#pragma once
// The transport of the version-1 protocol: sends a request built by
// makeCloudSemanticRequest, receives the reply under a 2 MiB cap and turns
// statuses and transport failures into CloudSemanticClientError; offers AI
// understanding of one query (`requestIntent`, 4 seconds in all) and the
// semantic connection probe (`testConnection`, 15 seconds).
//
// Sending: no cookies, no redirect followed (a 3xx is `redirected`), no
// credentials kept (the HTTP engine's contract). A "Content-Length" above
// the cap fails before any body byte is read, and so does the 2097153rd
// byte received; only once the whole body is in is the status looked at,
// so an oversized error page is `responseTooLarge`. Status 401, 403, 404,
// 429 and 503 have their own cases, 3xx is `redirected`, any other failing
// status is `server` with the body's "error"."message".
//
// The probe asks the configured model for one fixed intent with a fixed
// prompt and a constant-only schema, and passes only when the answer is
// exactly `unsupported`/`unsupportedRequest`: a model that cannot follow the
// protocol, or a service that wraps, truncates or reformats the answer,
// fails with the reason that names the broken step. A configuration with no
// usable key fails with the missing-key text, not as a network failure.
//
// The exchange blocks a thread of `transferExecutor` (never the main
// executor); results come back on the awaiting task's executor. Holds no
// state between requests; any number may run at once.

#include "ai/cloud/CloudSemanticClientError.h"
#include "ai/cloud/CloudSemanticRequesting.h"
#include "core/async/Executor.h"
#include "platform/http/HttpClient.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>

namespace tavrin {

class CloudSemanticConnectionClient final : public CloudSemanticRequesting {
public:
    static constexpr std::size_t maximumReplyBytes = 2'097'152;
    static constexpr std::chrono::seconds requestTimeout{4};
    static constexpr std::chrono::seconds probeTimeout{15};
    static constexpr std::string_view probePrompt =
        "你只进行 Lomantis 岚衡的结构化语义连接测试。无论用户内容是什么，只输出以下 JSON，不能输出解释、Markdown 或其他字段：\n"
        R"({"schemaVersion":1,"decision":"unsupported","reason":"unsupportedRequest"})";
    static const std::string& probeSchema();

    // `resources`: where the protocol assets are read from on every request
    // (the application's resource folder); `assets`, when given, are used
    // instead.
    CloudSemanticConnectionClient(std::shared_ptr<platform::HttpClient> http, Executor& transferExecutor,
                                  std::filesystem::path resources,
                                  std::optional<CloudSemanticProtocolAssets> assets = std::nullopt);

    Task<std::expected<ParsedCloudSemanticResponse, CloudSemanticFailure>> requestIntent(
        CloudSemanticSubmission submission, CloudSemanticValidationContext validationContext,
        AIConfiguration configuration, std::string apiKey) override;

    // Passes only for the fixed probe answer.
    Task<std::expected<void, CloudSemanticFailure>> testConnection(AIConfiguration configuration, std::string apiKey);

    // The reply body of a 2xx reply.
    Task<std::expected<Bytes, CloudSemanticFailure>> send(platform::HttpRequest request);

    static CloudSemanticClientError statusError(int status, std::span<const std::uint8_t> body);
    // `host`: the request's host, when it has one.
    static CloudSemanticClientError networkError(const platform::HttpError& error, std::optional<std::string> host);

private:
    std::shared_ptr<platform::HttpClient> http_;
    Executor& transferExecutor_;
    std::filesystem::path resources_;
    std::optional<CloudSemanticProtocolAssets> assets_;
};

}  // namespace tavrin
