/*
 * Sends a conversation as one streaming POST and hands the answer back piece by piece. makeRequest
 * checks the input and builds the request before any network use. streamChat then moves to the
 * transfer executor, where the HTTP client feeds ChatReceiver; pieces are posted back to the
 * caller's executor. Once the task is home again it settles the result: cancellation first, then a
 * transport error, then what the receiver saw.
 */
#include "ai/chat/OpenAICompatibleClient.h"

#include "ai/chat/AINetworkFailureKind.h"
#include "ai/chat/StreamLine.h"
#include "ai/config/AIConfigurationValidation.h"
#include "core/async/CurrentTask.h"
#include "core/async/Hop.h"
#include "core/base/Uuid.h"
#include "core/text/Graphemes.h"
#include "core/text/WhitespaceTrimming.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace tavrin {

namespace {

using Kind = AIClientError::Kind;

// Shared by three limits: the number of messages, the length of one message and the length of the
// whole conversation.
constexpr std::string_view tooLongText = "本次 AI 对话内容过长，请减少输入或先结束当前对话。";

std::string_view roleText(AIMessageRole role) {
    switch (role) {
    case AIMessageRole::system: return "system";
    case AIMessageRole::user: return "user";
    case AIMessageRole::assistant: return "assistant";
    }
    return "user";
}

// Reads one reply on the transfer thread. Pieces go to `emit` as soon as
// their line is complete.
class ChatReceiver final : public platform::HttpReceiver {
public:
    // The reader's callback captures this, so a receiver must stay where it was built and not be
    // copied or moved. Without maximumCharacters the answer has no character limit here.
    ChatReceiver(std::function<void(std::string)> emit, std::optional<std::size_t> maximumCharacters)
        : emit_(std::move(emit)),
          maximumCharacters_(maximumCharacters),
          reader_([this](std::string_view line) { return onLine(line); }) {}

    // Goes on even for a failing status, because the body may hold the service's own error message
    // for mapHTTPFailure.
    bool onResponse(const platform::HttpResponseHead& head) override {
        status_ = head.status;
        return true;
    }

    bool onData(std::span<const std::uint8_t> bytes) override {
        if (!isSuccess()) {
            // errorBody_ never grows past the cap, so the subtraction cannot wrap. If the cap were
            // 100 with 90 bytes held, a block of 20 would add 10 and end the transfer.
            const std::size_t room = OpenAICompatibleClient::maximumErrorBodyBytes - errorBody_.size();
            errorBody_.insert(errorBody_.end(), bytes.begin(), bytes.begin() + std::min(room, bytes.size()));
            return errorBody_.size() < OpenAICompatibleClient::maximumErrorBodyBytes;
        }
        if (reader_.feed(bytes) == StreamLineReader::Status::tooLarge) {
            error_ = AIClientError::of(Kind::responseTooLarge);
        }
        // The reader passes lines to onLine, and the transfer goes on only while it still reports
        // reading.
        return reader_.status() == StreamLineReader::Status::reading;
    }

    // The outcome once the bytes have ended (or the receiver stopped them).
    std::expected<void, AIClientError> outcome() {
        // A failing status is reported from its collected body. Those bytes never went through the
        // line reader, so it is not finished in this case.
        if (!error_ && !finished_ && !isSuccess()) {
            return std::unexpected(OpenAICompatibleClient::mapHTTPFailure(status_, errorBody_));
        }
        // Comes before the look at error_, so whatever a last line sets through onLine still
        // counts.
        if (!error_ && !finished_) reader_.finish();
        if (error_) return std::unexpected(*error_);
        // A stream that closes without the Done marker is a success if at least one piece was
        // handed over; with none it is an empty response.
        if (finished_ || yielded_) return {};
        return std::unexpected(AIClientError::of(Kind::emptyResponse));
    }

private:
    bool isSuccess() const { return status_ >= 200 && status_ <= 299; }

    // Handles one line of the stream; false means no more lines are wanted. Lines that are neither
    // content, an error nor the end marker are passed over.
    bool onLine(std::string_view line) {
        auto parsed = parseStreamLine(line);
        if (auto* content = std::get_if<StreamLineOutcome::Content>(&parsed.value)) {
            // Must precede the move into emit_, which takes the string away. Without a limit
            // nothing is gathered.
            if (maximumCharacters_) text_ += content->text;
            emit_(std::move(content->text));
            yielded_ = true;
            // Past the bound the rest is not read: the transfer ends here.
            if (maximumCharacters_ && graphemeCount(text_) > *maximumCharacters_) {
                error_ = AIClientError::of(Kind::responseTooLarge);
                return false;
            }
            return true;
        }
        if (auto* failure = std::get_if<StreamLineOutcome::ServiceError>(&parsed.value)) {
            // Such an error arrives inside a successful reply, so the status passed on is a 2xx
            // one.
            error_ = AIClientError::server(status_, std::move(failure->message));
            return false;
        }
        if (std::holds_alternative<StreamLineOutcome::Done>(parsed.value)) {
            // An end marker before any content is an error, not an empty success.
            if (yielded_) {
                finished_ = true;
            } else {
                error_ = AIClientError::of(Kind::emptyResponse);
            }
            return false;
        }
        return true;
    }

    std::function<void(std::string)> emit_;
    std::optional<std::size_t> maximumCharacters_;
    std::string text_;  // the answer so far, kept only to count it
    StreamLineReader reader_;
    // Zero until the response head arrives, which isSuccess treats as a failure.
    int status_ = 0;
    Bytes errorBody_;
    std::optional<AIClientError> error_;
    bool yielded_ = false;
    bool finished_ = false;
};

}  // namespace

OpenAICompatibleClient::OpenAICompatibleClient(std::shared_ptr<platform::HttpClient> http,
                                               Executor& transferExecutor,
                                               std::chrono::milliseconds requestTimeout, ChatReplyBounds bounds)
    : http_(std::move(http)), transferExecutor_(transferExecutor), requestTimeout_(requestTimeout), bounds_(bounds) {}

// Each check returns at its first failure, so the caller gets one error and no partly built
// request.
std::expected<platform::HttpRequest, AIClientError> OpenAICompatibleClient::makeRequest(
    const std::vector<AIChatMessage>& messages, const AIConfiguration& configuration, std::string_view apiKey) const {
    if (auto valid = validate(configuration); !valid) return std::unexpected(valid.error());
    // For a provider that needs no key, apiKey is neither checked nor sent.
    const bool sendsKey = requiresAPIKey(configuration.provider);
    if (sendsKey && trimmingWhitespaceAndNewlines(apiKey).empty()) {
        return std::unexpected(AIClientError::of(Kind::missingAPIKey));
    }
    auto url = validatedEndpointURL(configuration);
    if (!url) return std::unexpected(url.error());

    // Counts only the caller's messages; the system message is extra here but does count towards
    // the total characters below.
    if (messages.size() > maximumMessageCount) return std::unexpected(AIClientError::invalidConfiguration(std::string(tooLongText)));
    std::size_t total = graphemeCount(systemMessage);
    nlohmann::json wireMessages = nlohmann::json::array();
    // The system message goes first. Because both inner lists begin with a string, the JSON
    // library builds an object from them and not an array.
    wireMessages.push_back({{"role", "system"}, {"content", systemMessage}});
    for (const auto& message : messages) {
        const std::size_t characters = graphemeCount(message.content);
        if (characters > maximumMessageCharacters) {
            return std::unexpected(AIClientError::invalidConfiguration(std::string(tooLongText)));
        }
        total += characters;
        wireMessages.push_back({{"role", roleText(message.role)}, {"content", message.content}});
    }
    if (total > maximumTotalCharacters) return std::unexpected(AIClientError::invalidConfiguration(std::string(tooLongText)));

    const nlohmann::json body{{"model", std::string(trimmingWhitespaceAndNewlines(configuration.model))},
                              {"messages", std::move(wireMessages)},
                              {"stream", true}};
    const std::string encoded = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // Needed besides the character limits, since one character can take many bytes and JSON
    // escaping adds more.
    if (encoded.size() > maximumBodyBytes) {
        return std::unexpected(
            AIClientError::invalidConfiguration("本次 AI 请求超过安全大小上限，请减少输入或先结束当前对话。"));
    }

    platform::HttpRequest request;
    request.method = "POST";
    request.url = url->text();
    request.headers = {{"Content-Type", "application/json"}, {"Accept", "text/event-stream"}};
    if (sendsKey) {
        // The key is sent as given; trimming above served only to see whether it was blank.
        const std::string value = "Bearer " + std::string(apiKey);
        if (!platform::isSafeHeaderText(value)) {
            return std::unexpected(AIClientError::invalidConfiguration("API Key 包含无效字符，请重新复制。"));
        }
        request.headers.emplace_back("Authorization", value);
    }
    request.headers.emplace_back("X-Client-Request-Id", Uuid::random().toString());
    request.body.assign(encoded.begin(), encoded.end());
    // Matches the endpoint rule that allows plain http for a local Ollama only.
    request.allowsPlainLoopback = configuration.provider == AIProviderKind::ollama;
    // One duration serves as all three limits, so changing requestTimeout_ also changes how long a
    // whole answer may take.
    request.connectTimeout = requestTimeout_;
    request.idleTimeout = requestTimeout_;
    request.totalTimeout = requestTimeout_;
    request.maximumResponseBytes = StreamLineReader::maximumStreamBytes;
    return request;
}

// Chooses the error by status. The service's message is used only for statuses without a case of
// their own: a 500 with {"error":{"message":"busy"}} gives a server error carrying "busy", while a
// 401 is unauthorized whatever its body says.
AIClientError OpenAICompatibleClient::mapHTTPFailure(int status, std::span<const std::uint8_t> body) {
    std::optional<std::string> message;
    // Parsing without exceptions: a body that is not JSON, or was cut at the cap, is marked as
    // discarded and simply yields no message.
    const auto envelope = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (!envelope.is_discarded() && envelope.is_object()) {
        const auto error = envelope.find("error");
        if (error != envelope.end() && error->is_object()) {
            const auto text = error->find("message");
            if (text != error->end() && text->is_string()) message = text->get<std::string>();
        }
    }
    if (status >= 300 && status <= 399) return AIClientError::of(Kind::redirected);
    switch (status) {
    case 401: return AIClientError::of(Kind::unauthorized);
    case 403: return AIClientError::of(Kind::forbidden);
    case 404: return AIClientError::of(Kind::modelNotFound);
    case 429: return AIClientError::of(Kind::rateLimited);
    case 503: return AIClientError::of(Kind::serviceUnavailable);
    default: return AIClientError::server(status, std::move(message));
    }
}

// Gives a transport failure its text. streamChat deals with cancelled and oversized replies before
// it comes here, so for it those two do not reach this switch.
AIClientError OpenAICompatibleClient::chatNetworkError(const platform::HttpError& error) {
    switch (classifyAINetworkFailure(error)) {
    case AINetworkFailureKind::notConnected: return AIClientError::network("当前设备未连接网络。");
    case AINetworkFailureKind::timedOut: return AIClientError::network("连接模型服务超时，请检查接口地址或稍后重试。");
    case AINetworkFailureKind::cannotResolveHost:
        return AIClientError::network("无法解析模型服务地址，请检查接口地址或 DNS 设置。");
    case AINetworkFailureKind::proxyFailure: return AIClientError::network("无法连接当前网络代理，请检查代理设置后重试。");
    case AINetworkFailureKind::cannotConnect:
        return AIClientError::network("无法连接模型服务，请检查接口地址、网络或代理设置。");
    case AINetworkFailureKind::connectionLost: return AIClientError::network("网络连接已中断，请检查网络后重试。");
    case AINetworkFailureKind::certificateUntrusted: return AIClientError::network("模型服务的 HTTPS 证书无法验证。");
    case AINetworkFailureKind::insecureConnectionBlocked:
        return AIClientError::network("连接被系统安全策略拒绝，请检查接口地址是否使用 HTTPS。");
    case AINetworkFailureKind::cancelled: return AIClientError::network("请求已取消。");
    case AINetworkFailureKind::redirected: return AIClientError::of(Kind::redirected);
    case AINetworkFailureKind::other:
        return AIClientError::network("无法连接模型服务，请检查接口地址、网络或代理设置后重试。");
    }
    return AIClientError::network("无法连接模型服务，请检查接口地址、网络或代理设置后重试。");
}

// The arguments are taken by value so that they live in the coroutine's frame across its
// suspensions.
Task<std::expected<void, AIClientError>> OpenAICompatibleClient::streamChat(std::vector<AIChatMessage> messages,
                                                                            AIConfiguration configuration,
                                                                            std::string apiKey, PieceHandler onPiece) {
    auto request = makeRequest(messages, configuration, apiKey);
    if (!request) co_return std::unexpected(request.error());
    // The token and the home executor are fetched before the hop, while the task still runs where
    // its caller awaits it.
    const CancellationToken token = co_await currentToken();
    Executor& home = co_await currentExecutor();
    // Shared with the posted closures, so the handler lives until the last of them has run.
    auto handler = std::make_shared<PieceHandler>(std::move(onPiece));
    ChatReceiver receiver(
        [&home, handler, token](std::string piece) {
            home.post([handler, token, piece = std::move(piece)] {
                // Tested when the piece is delivered, not when it is posted, so pieces still
                // queued at the moment of cancelling are dropped.
                if (!token.isCancelled()) (*handler)(piece);
            });
        },
        bounds_.maximumCharacters);

    co_await hop(transferExecutor_);
    // Runs the exchange to its end on the transfer executor. The receiver stays in the coroutine's
    // frame meanwhile and is read again only after the hop home.
    auto exchange = http_->perform(*request, receiver, token);
    co_await hop(home);  // after every piece posted above

    // Cancellation outranks any failure that came with it, so a cancelled exchange shows no error.
    if (token.isCancelled()) co_return std::expected<void, AIClientError>{};
    if (!exchange) {
        if (exchange.error().kind == platform::HttpError::Kind::cancelled) co_return std::expected<void, AIClientError>{};
        // Gives the transport's byte cap the same error as the reader's own limit, instead of a
        // network text.
        if (exchange.error().kind == platform::HttpError::Kind::responseTooLarge) {
            co_return std::unexpected(AIClientError::of(Kind::responseTooLarge));
        }
        co_return std::unexpected(chatNetworkError(exchange.error()));
    }
    co_return receiver.outcome();
}

}  // namespace tavrin
