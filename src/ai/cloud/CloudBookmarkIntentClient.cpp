/*
 * Sends one chat-completions request and reduces the reply to its content and total token count.
 * `response` checks the request, overrides its limits, then blocks a transfer thread in `perform`
 * while the receiver gathers the body. Back on the awaiting executor it judges the outcome in a
 * fixed order: cancellation, the receiver's own failure, the transport's error, the status, and
 * last the envelope. The receiver lives in the coroutine frame and is read only after `perform`
 * has returned.
 */
#include "ai/cloud/CloudBookmarkIntentClient.h"

#include "core/async/CurrentTask.h"
#include "core/async/Hop.h"
#include "core/url/Url.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace tavrin {

namespace {

using Failure = CloudBookmarkIntentRequestFailure;

std::string lowercase(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF, which a plain char above 0x7F can be.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Compares the whole host and expects it in lower case; a longer name that merely begins with
// "localhost" does not match. The IPv6 form is accepted with and without brackets.
bool isLoopbackHost(const std::string& host) {
    return host == "localhost" || host == "127.0.0.1" || host == "::1" || host == "[::1]";
}

// Collects one reply on the transfer thread; the first failure stops it.
class BookmarkReplyReceiver final : public platform::HttpReceiver {
public:
    bool onResponse(const platform::HttpResponseHead& head) override {
        // Tested before the general status check, which would otherwise report a redirect as
        // `http`.
        if (head.status >= 300 && head.status <= 399) return stop(Failure::redirect);
        if (head.status < 200 || head.status > 299) return stop(Failure::http);
        // The announced length is optional; without it, or when it is too low, `onData` still
        // enforces the limit.
        if (head.contentLength &&
            *head.contentLength > static_cast<std::int64_t>(CloudBookmarkIntentClient::maximumReplyBytes)) {
            return stop(Failure::responseTooLarge);
        }
        return true;
    }

    bool onData(std::span<const std::uint8_t> bytes) override {
        // Subtracts instead of adding, which cannot wrap because `body_` never grows past the
        // limit. With 65000 bytes held, 536 more fit and 537 are refused.
        if (CloudBookmarkIntentClient::maximumReplyBytes - body_.size() < bytes.size()) {
            return stop(Failure::responseTooLarge);
        }
        body_.insert(body_.end(), bytes.begin(), bytes.end());
        return true;
    }

    const std::optional<Failure>& failure() const { return failure_; }
    Bytes take() { return std::move(body_); }

private:
    // Keeps the precise reason for `response` to read later and drops the partial body; the false
    // it returns is what the callbacks pass back to end the transfer.
    bool stop(Failure failure) {
        failure_ = failure;
        body_.clear();
        return false;
    }

    std::optional<Failure> failure_;
    Bytes body_;
};

// A member set to null counts as absent, so a reply with "error": null or "tool_calls": null still
// passes.
bool isPresent(const nlohmann::json& object, const char* name) {
    const auto found = object.find(name);
    return found != object.end() && !found->is_null();
}

// True for empty text as well. Only ASCII white space counts, so a full-width space makes the text
// non-blank.
bool isBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    });
}

// A whole number from 0 to 1,000,000,000, not a Boolean.
bool isTokenCount(const nlohmann::json& value, std::int64_t& out) {
    // Must come before the integer test, which is also true for unsigned values: a number above
    // the int64_t range is thus refused before any conversion to a signed type.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > 1'000'000'000u) return false;
        out = static_cast<std::int64_t>(number);
        return true;
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number < 0 || number > 1'000'000'000) return false;
        out = number;
        return true;
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // Accepts 12.0 and 1e3 but not 12.5. The range is tested before the cast because
        // converting an out-of-range double to an integer is undefined.
        if (!std::isfinite(number) || number != std::floor(number) || number < 0 || number > 1'000'000'000.0) return false;
        out = static_cast<std::int64_t>(number);
        return true;
    }
    return false;
}

}  // namespace

CloudBookmarkIntentClient::CloudBookmarkIntentClient(std::shared_ptr<platform::HttpClient> http, Executor& transferExecutor)
    : http_(std::move(http)), transferExecutor_(transferExecutor) {}

std::expected<void, Failure> CloudBookmarkIntentClient::checkRequest(const platform::HttpRequest& request) {
    const auto invalid = std::unexpected(Failure::invalidRequest);
    const auto url = Url::parse(request.url);
    if (!url) return invalid;
    if (!url->host() || url->host()->empty()) return invalid;
    const std::string host = lowercase(*url->host());
    if (url->user() || url->password() || url->fragment()) return invalid;
    const std::string scheme = lowercase(url->scheme());
    // Plain http is allowed only together with a loopback host; https passes with any non-empty
    // host.
    if (scheme != "https" && !(scheme == "http" && isLoopbackHost(host))) return invalid;
    if (request.method != "POST") return invalid;
    if (request.body.empty() || request.body.size() > maximumRequestBytes) return invalid;
    return {};
}

CloudBookmarkIntentRequestFailure CloudBookmarkIntentClient::bookmarkRequestFailure(const platform::HttpError& error) {
    switch (error.kind) {
    case platform::HttpError::Kind::timedOut: return Failure::timedOut;
    case platform::HttpError::Kind::responseTooLarge: return Failure::responseTooLarge;
    case platform::HttpError::Kind::tooManyRedirects: return Failure::redirect;
    // Cancellation would end up here too, so `response` handles that kind before it calls this
    // method.
    default: return Failure::transport;
    }
}

std::expected<CloudBookmarkLookupResponse, Failure> CloudBookmarkIntentClient::checkBookmarkReplyEnvelope(
    std::span<const std::uint8_t> body) {
    const auto invalid = std::unexpected(Failure::invalidEnvelope);
    // Repeats the receiver's limit because this static method can also be called with a body that
    // did not come through the receiver.
    if (body.size() > maximumReplyBytes) return std::unexpected(Failure::responseTooLarge);
    // The last argument turns exceptions off; malformed JSON then gives a discarded value, tested
    // on the next line.
    const auto envelope = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (envelope.is_discarded() || !envelope.is_object()) return invalid;
    if (isPresent(envelope, "error")) return invalid;

    const auto choices = envelope.find("choices");
    if (choices == envelope.end() || !choices->is_array() || choices->size() != 1) return invalid;
    const auto& choice = choices->front();
    if (!choice.is_object()) return invalid;
    const auto finish = choice.find("finish_reason");
    if (finish == choice.end() || !finish->is_string()) return invalid;
    // Tested before the general refusal so that a cut-off answer is told apart from a malformed
    // one; its content is not examined.
    if (*finish == "length") return std::unexpected(Failure::truncated);
    if (*finish != "stop") return invalid;

    const auto message = choice.find("message");
    if (message == choice.end() || !message->is_object() || message->empty()) return invalid;
    const auto role = message->find("role");
    if (role == message->end() || !role->is_string() || *role != "assistant") return invalid;
    for (const char* forbidden : {"tool_calls", "function_call", "refusal"}) {
        if (isPresent(*message, forbidden)) return invalid;
    }
    const auto content = message->find("content");
    if (content == message->end() || !content->is_string()) return invalid;
    // A reference into `envelope`, not a copy; the response built below gets its own bytes and may
    // outlive the parsed document.
    const auto& text = content->get_ref<const std::string&>();
    if (isBlank(text)) return invalid;
    if (text.size() > maximumContentBytes) return std::unexpected(Failure::responseTooLarge);

    CloudBookmarkLookupResponse response{Bytes(text.begin(), text.end()), std::nullopt};
    const auto usage = envelope.find("usage");
    if (usage != envelope.end() && !usage->is_null()) {
        if (!usage->is_object()) return std::unexpected(Failure::invalidUsage);
        for (const char* name : {"prompt_tokens", "completion_tokens", "total_tokens"}) {
            const auto value = usage->find(name);
            // A missing count is fine, but a count that is present and null fails `isTokenCount`
            // and with it the whole reply. All three are checked although only the total is kept.
            if (value == usage->end()) continue;
            std::int64_t count = 0;
            if (!isTokenCount(*value, count)) return std::unexpected(Failure::invalidUsage);
            if (std::string_view(name) == "total_tokens") response.totalTokens = count;
        }
    }
    return response;
}

Task<std::expected<CloudBookmarkLookupResponse, CloudBookmarkLookupRequestError>> CloudBookmarkIntentClient::response(
    platform::HttpRequest request) {
    const CancellationToken token = co_await currentToken();
    if (token.isCancelled()) co_return std::unexpected(CloudBookmarkLookupCancelled{});
    if (auto valid = checkRequest(request); !valid) co_return std::unexpected(valid.error());

    std::erase_if(request.headers, [](const auto& header) { return lowercase(header.first) == "cookie"; });
    // Set only after `checkRequest`, which has already limited plain http to loopback hosts. The
    // timeouts and the reply limit below replace whatever the caller had put in the request.
    request.allowsPlainLoopback = true;
    request.connectTimeout = deadline;
    request.idleTimeout = deadline;
    request.totalTimeout = deadline;
    request.maximumResponseBytes = maximumReplyBytes;

    // Must be read before the hop, since it names the executor to come back to.
    Executor& home = co_await currentExecutor();
    BookmarkReplyReceiver receiver;
    co_await hop(transferExecutor_);
    auto exchange = http_->perform(request, receiver, token);
    co_await hop(home);

    // Cancellation goes first, because an aborted transfer would otherwise be reported as a
    // transport error.
    if (token.isCancelled()) co_return std::unexpected(CloudBookmarkLookupCancelled{});
    // Looked at before `exchange`, so a refusal by the receiver keeps its exact reason whatever
    // `perform` makes of the early stop.
    if (receiver.failure()) co_return std::unexpected(*receiver.failure());
    if (!exchange) {
        if (exchange.error().kind == platform::HttpError::Kind::cancelled) {
            co_return std::unexpected(CloudBookmarkLookupCancelled{});
        }
        co_return std::unexpected(bookmarkRequestFailure(exchange.error()));
    }
    if (exchange->status < 200 || exchange->status > 299) {
        co_return std::unexpected(exchange->status >= 300 && exchange->status <= 399 ? Failure::redirect : Failure::http);
    }
    auto checked = checkBookmarkReplyEnvelope(receiver.take());
    if (token.isCancelled()) co_return std::unexpected(CloudBookmarkLookupCancelled{});
    if (!checked) co_return std::unexpected(checked.error());
    co_return std::move(*checked);
}

}  // namespace tavrin
