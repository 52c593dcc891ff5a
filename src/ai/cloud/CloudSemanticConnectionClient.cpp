/*
 * Sends understanding requests to the configured model service and checks the connection with a
 * small fixed probe. Both paths build a request, pass it through `send`, and parse the returned
 * body against a validation context. `send` performs the exchange on the transfer executor,
 * returns to the caller's executor, and sorts the outcome into cancellation, an oversized reply, a
 * network error, a status error or a body. A failure at any step ends the call with a
 * `CloudSemanticFailure`, so later steps can rely on the earlier ones having succeeded.
 */
#include "ai/cloud/CloudSemanticConnectionClient.h"

#include "ai/chat/AINetworkFailureKind.h"
#include "core/async/CurrentTask.h"
#include "core/async/Hop.h"
#include "core/url/Url.h"

#include <nlohmann/json.hpp>

namespace tavrin {

namespace {

using ClientKind = CloudSemanticClientError::Kind;

// Collects one reply on the transfer thread, within the cap.
class ReplyReceiver final : public platform::HttpReceiver {
public:
    bool onResponse(const platform::HttpResponseHead& head) override {
        status_ = head.status;
        // A declared length above the cap stops the reply before any body is stored. A reply that
        // declares no length passes here and is held to the cap by `onData`.
        if (head.contentLength && *head.contentLength > static_cast<std::int64_t>(CloudSemanticConnectionClient::maximumReplyBytes)) {
            tooLarge_ = true;
            return false;
        }
        if (head.contentLength && *head.contentLength > 0) body_.reserve(static_cast<std::size_t>(*head.contentLength));
        return true;
    }

    bool onData(std::span<const std::uint8_t> bytes) override {
        // Tested before appending, so `body_` never grows past the cap. A reply of exactly the cap
        // is accepted; one byte more drops the whole chunk and marks the reply as too large.
        if (body_.size() + bytes.size() > CloudSemanticConnectionClient::maximumReplyBytes) {
            tooLarge_ = true;
            return false;
        }
        body_.insert(body_.end(), bytes.begin(), bytes.end());
        return true;
    }

    int status() const { return status_; }
    bool tooLarge() const { return tooLarge_; }
    Bytes take() { return std::move(body_); }

private:
    int status_ = 0;
    bool tooLarge_ = false;
    Bytes body_;
};

CloudSemanticFailure failure(CloudSemanticClientError error) { return {std::move(error)}; }

CloudSemanticValidationContext probeContext() {
    CloudSemanticValidationContext context;
    // The same text that `testConnection` submits, so the reply is validated against what was
    // really sent. Change both together.
    context.sourceText = "测试连接";
    return context;
}

}  // namespace

// Allows a single answer: version 1, decision "unsupported", reason "unsupportedRequest".
// `testConnection` tests for the same decision and reason after parsing, so the schema and that
// test must change together.
const std::string& CloudSemanticConnectionClient::probeSchema() {
    static const std::string schema = R"({
  "type": "object",
  "additionalProperties": false,
  "required": [
    "schemaVersion",
    "decision",
    "reason"
  ],
  "properties": {
    "schemaVersion": {
      "const": 1
    },
    "decision": {
      "const": "unsupported"
    },
    "reason": {
      "const": "unsupportedRequest"
    }
  }
})";
    return schema;
}

// When `assets` is given, `requestIntent` uses it and does not load anything from `resources`.
CloudSemanticConnectionClient::CloudSemanticConnectionClient(std::shared_ptr<platform::HttpClient> http,
                                                             Executor& transferExecutor, std::filesystem::path resources,
                                                             std::optional<CloudSemanticProtocolAssets> assets)
    : http_(std::move(http)),
      transferExecutor_(transferExecutor),
      resources_(std::move(resources)),
      assets_(std::move(assets)) {}

// Maps a status outside 200 to 299 to an error. Redirects and the five listed codes ignore the
// body; the others keep the status and, if there is one, the service's message. A 500 with
// `{"error":{"message":"busy"}}` gives kind `server`, status 500 and message "busy".
CloudSemanticClientError CloudSemanticConnectionClient::statusError(int status, std::span<const std::uint8_t> body) {
    if (status >= 300 && status <= 399) return CloudSemanticClientError::of(ClientKind::redirected);
    switch (status) {
    case 401: return CloudSemanticClientError::of(ClientKind::unauthorized);
    case 403: return CloudSemanticClientError::of(ClientKind::forbidden);
    case 404: return CloudSemanticClientError::of(ClientKind::modelNotFound);
    case 429: return CloudSemanticClientError::of(ClientKind::rateLimited);
    case 503: return CloudSemanticClientError::of(ClientKind::serviceUnavailable);
    default: break;
    }
    std::optional<std::string> message;
    // With exceptions turned off, a body that is not JSON yields a discarded value, so an HTML
    // error page simply leaves the message empty.
    const auto envelope = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (!envelope.is_discarded() && envelope.is_object()) {
        const auto error = envelope.find("error");
        if (error != envelope.end() && error->is_object()) {
            const auto text = error->find("message");
            if (text != error->end() && text->is_string()) message = text->get<std::string>();
        }
    }
    return {.kind = ClientKind::server, .status = status, .message = std::move(message)};
}

CloudSemanticClientError CloudSemanticConnectionClient::networkError(const platform::HttpError& error,
                                                                     std::optional<std::string> host) {
    // A missing or empty host is replaced by a general name, so the sentences that include it
    // still read properly.
    const std::string name = host && !host->empty() ? *host : "当前模型服务";
    switch (classifyAINetworkFailure(error)) {
    case AINetworkFailureKind::notConnected: return CloudSemanticClientError::network("当前设备未连接网络。");
    case AINetworkFailureKind::timedOut: return CloudSemanticClientError::network("连接超时，请检查网络或稍后重试。");
    case AINetworkFailureKind::cannotResolveHost:
        return CloudSemanticClientError::network("无法解析 " + name + "，请检查接口地址或 DNS 设置。");
    case AINetworkFailureKind::proxyFailure:
        return CloudSemanticClientError::network("无法连接当前网络代理，请检查代理设置后重试。");
    case AINetworkFailureKind::cannotConnect:
        return CloudSemanticClientError::network("无法连接 " + name + "，请检查网络或代理设置。");
    case AINetworkFailureKind::connectionLost: return CloudSemanticClientError::network("网络连接已中断，请检查网络后重试。");
    case AINetworkFailureKind::certificateUntrusted: return CloudSemanticClientError::network("模型服务的 HTTPS 证书无法验证。");
    case AINetworkFailureKind::insecureConnectionBlocked:
        return CloudSemanticClientError::network("连接被系统安全策略拒绝，请检查接口地址是否使用 HTTPS。");
    // `send` tests its own token before calling this, so this case covers a cancellation reported
    // by the exchange while the token was not cancelled.
    case AINetworkFailureKind::cancelled: return CloudSemanticClientError::network("请求已取消。");
    // Reported as `redirected` rather than as a network text, so it reads the same as a 3xx status
    // in `statusError`.
    case AINetworkFailureKind::redirected: return CloudSemanticClientError::of(ClientKind::redirected);
    case AINetworkFailureKind::other: break;
    }
    return CloudSemanticClientError::network("无法连接模型服务，请检查接口地址、网络或代理设置后重试。");
}

Task<std::expected<Bytes, CloudSemanticFailure>> CloudSemanticConnectionClient::send(platform::HttpRequest request) {
    request.maximumResponseBytes = maximumReplyBytes;
    // The token and the home executor are read before the first hop, while the coroutine still
    // runs where its caller started it.
    const CancellationToken token = co_await currentToken();
    Executor& home = co_await currentExecutor();
    // Lives in the coroutine frame, so it outlasts both hops. It is filled on the transfer
    // executor and read only after the hop home, when `perform` has returned.
    ReplyReceiver receiver;
    co_await hop(transferExecutor_);
    auto exchange = http_->perform(request, receiver, token);
    co_await hop(home);

    // Cancellation is tested first and wins over any other outcome, even a complete reply.
    if (token.isCancelled()) co_return std::unexpected(CloudSemanticFailure{CloudSemanticFailure::Cancelled{}});
    // Tested before the exchange's own error, so a transfer the receiver stopped for its size is
    // reported as too large and not as a broken connection.
    if (receiver.tooLarge()) co_return std::unexpected(failure(CloudSemanticClientError::of(ClientKind::responseTooLarge)));
    if (!exchange) {
        if (exchange.error().kind == platform::HttpError::Kind::responseTooLarge) {
            co_return std::unexpected(failure(CloudSemanticClientError::of(ClientKind::responseTooLarge)));
        }
        const auto url = Url::parse(request.url);
        co_return std::unexpected(failure(networkError(exchange.error(), url ? url->host() : std::nullopt)));
    }
    // HTTP statuses start at 100, so a lower value means no usable response arrived.
    if (exchange->status < 100) co_return std::unexpected(failure(CloudSemanticClientError::of(ClientKind::invalidResponse)));
    // Taken before the status test because `statusError` also reads the body.
    Bytes body = receiver.take();
    if (exchange->status < 200 || exchange->status > 299) co_return std::unexpected(failure(statusError(exchange->status, body)));
    co_return body;
}

// Loads the assets if needed, builds the request, sends it and validates the reply. The same
// `validationContext` supplies the hints sent to the model and the rules for its answer, so it
// must describe the text in `submission`.
Task<std::expected<ParsedCloudSemanticResponse, CloudSemanticFailure>> CloudSemanticConnectionClient::requestIntent(
    CloudSemanticSubmission submission, CloudSemanticValidationContext validationContext,
    AIConfiguration configuration, std::string apiKey) {
    // Works on a local copy and leaves `assets_` alone, so a client built without assets loads
    // them again on each call.
    std::optional<CloudSemanticProtocolAssets> assets = assets_;
    if (!assets) {
        auto loaded = CloudSemanticProtocolAssets::load(resources_);
        if (!loaded) co_return std::unexpected(CloudSemanticFailure{loaded.error()});
        assets = std::move(*loaded);
    }
    const auto hints = makeCloudSemanticHints(validationContext);
    auto request = makeCloudSemanticRequest(configuration, apiKey, assets->systemPrompt, assets->responseSchema,
                                            requestTimeout, submission, hints);
    if (!request) {
        // Rewraps whichever error the request builder returned, keeping its type, so `describe`
        // can still pick the matching text.
        co_return std::unexpected(std::visit([](auto error) { return CloudSemanticFailure{std::move(error)}; },
                                             std::move(request.error())));
    }
    auto body = co_await send(std::move(*request));
    if (!body) co_return std::unexpected(std::move(body.error()));
    auto parsed = parseCloudSemanticResponse(*body, validationContext);
    // Only the reason for the rejection is passed on; the reply body itself is dropped.
    if (!parsed) co_return std::unexpected(failure(CloudSemanticClientError::rejected(rejectionReason(parsed.error()))));
    co_return std::move(*parsed);
}

// Needs no assets: it sends the fixed probe prompt and schema without hints, so a failure to load
// the assets cannot affect the result.
Task<std::expected<void, CloudSemanticFailure>> CloudSemanticConnectionClient::testConnection(
    AIConfiguration configuration, std::string apiKey) {
    auto request = makeCloudSemanticRequest(configuration, apiKey, probePrompt, probeSchema(), probeTimeout,
                                            CloudSemanticSubmission{"测试连接", {}, {}}, std::nullopt);
    if (!request) {
        if (auto* configurationError = std::get_if<AIClientError>(&request.error())) {
            co_return std::unexpected(CloudSemanticFailure{*configurationError});
        }
        const auto& requestError = std::get<CloudSemanticRequestError>(request.error());
        if (requestError.kind == CloudSemanticRequestError::Kind::missingAPIKey) {
            // A missing key is turned into the `AIClientError` of the same name, so callers see it
            // as a configuration problem.
            co_return std::unexpected(CloudSemanticFailure{AIClientError::of(AIClientError::Kind::missingAPIKey)});
        }
        // Any other request error becomes the text of a network error. Nothing has been sent at
        // this point.
        co_return std::unexpected(failure(CloudSemanticClientError::network(describe(requestError))));
    }
    auto body = co_await send(std::move(*request));
    if (!body) co_return std::unexpected(std::move(body.error()));
    auto parsed = parseCloudSemanticResponse(*body, probeContext());
    if (!parsed) co_return std::unexpected(failure(CloudSemanticClientError::rejected(rejectionReason(parsed.error()))));
    const auto* reason = std::get_if<CloudSemanticReason>(&parsed->intent.payload);
    // A reply that parses is not enough: the model must also give the exact answer the probe asks
    // for. `reason` is null when the payload holds another type, so it is tested before being
    // dereferenced.
    if (parsed->intent.decision != CloudSemanticDecisionKind::unsupported || !reason ||
        *reason != CloudSemanticReason::unsupportedRequest) {
        co_return std::unexpected(
            failure(CloudSemanticClientError::rejected(CloudSemanticRejectionReason::unexpectedProbeResult)));
    }
    co_return std::expected<void, CloudSemanticFailure>{};
}

}  // namespace tavrin
