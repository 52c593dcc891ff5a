#include "platform/linux/curl/CurlHttpClient.h"

#include "core/url/Url.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>

namespace tavrin::platform {

namespace {

using Kind = HttpError::Kind;

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

void initialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool isLoopbackHost(std::string host) {
    std::ranges::transform(host, host.begin(),
                           [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return host == "localhost" || host == "127.0.0.1" || host == "[::1]";
}

bool isToken(std::string_view method) {
    return !method.empty() && std::ranges::all_of(method, [](char c) { return c >= 'A' && c <= 'Z'; });
}

std::optional<HttpError> refusal(const HttpRequest& request) {
    const auto url = Url::parse(request.url);
    if (!url || !url->host() || url->host()->empty() || url->user() || url->password()) {
        return HttpError{Kind::invalidRequest, "malformed URL"};
    }
    std::string scheme = url->scheme();
    std::ranges::transform(scheme, scheme.begin(),
                           [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    const bool plainAllowed = request.allowsPlainLoopback && isLoopbackHost(*url->host());
    if (scheme != "https" && !(scheme == "http" && plainAllowed)) {
        return HttpError{Kind::insecureConnectionBlocked, "scheme not allowed for this host"};
    }
    if (!isToken(request.method)) return HttpError{Kind::invalidRequest, "malformed method"};
    for (const auto& [name, value] : request.headers) {
        if (name.empty() || !isSafeHeaderText(name) || !isSafeHeaderText(value) ||
            name.find(':') != std::string::npos) {
            return HttpError{Kind::invalidRequest, "header refused"};
        }
    }
    return std::nullopt;
}

// What the callbacks share with the exchange.
struct Exchange {
    HttpReceiver& receiver;
    CancellationToken token;
    std::size_t limit = 0;
    std::size_t received = 0;
    CURL* easy = nullptr;
    bool headDelivered = false;
    bool stopped = false;
    bool tooLarge = false;

    bool deliverHead() {
        if (headDelivered) return true;
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        if (status < 200 && status >= 100) return true;  // an interim reply; the real one follows
        headDelivered = true;
        curl_off_t length = -1;
        curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        HttpResponseHead head{static_cast<int>(status), false, std::nullopt};
        if (length >= 0) head.contentLength = static_cast<std::int64_t>(length);
        if (!receiver.onResponse(head)) stopped = true;
        return !stopped;
    }
};

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* context) {
    auto& exchange = *static_cast<Exchange*>(context);
    const std::string_view line(data, size * count);
    if (line == "\r\n" || line == "\n") {
        if (!exchange.deliverHead()) return 0;
    }
    return size * count;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* context) {
    auto& exchange = *static_cast<Exchange*>(context);
    const std::size_t length = size * count;
    if (!exchange.deliverHead()) return 0;
    if (exchange.received + length > exchange.limit) {
        // Hand over what fits, so the receiver sees exactly the cap.
        const std::size_t fitting = exchange.limit - exchange.received;
        if (fitting > 0 &&
            !exchange.receiver.onData({reinterpret_cast<const std::uint8_t*>(data), fitting})) {
            exchange.stopped = true;
            return 0;
        }
        exchange.received = exchange.limit;
        exchange.tooLarge = true;
        return 0;
    }
    exchange.received += length;
    if (!exchange.receiver.onData({reinterpret_cast<const std::uint8_t*>(data), length})) {
        exchange.stopped = true;
        return 0;
    }
    return length;
}

int onProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Exchange*>(context)->token.isCancelled() ? 1 : 0;
}

HttpError classify(CURLcode code, long osErrno) {
    const std::string detail = curl_easy_strerror(code);
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST: return {Kind::cannotResolveHost, detail};
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_PROXY: return {Kind::proxyFailure, detail};
    case CURLE_COULDNT_CONNECT:
        if (osErrno == ENETUNREACH || osErrno == ENETDOWN) return {Kind::notConnected, detail};
        return {Kind::cannotConnect, detail};
    case CURLE_OPERATION_TIMEDOUT: return {Kind::timedOut, detail};
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM: return {Kind::connectionLost, detail};
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS: return {Kind::certificateUntrusted, detail};
    case CURLE_TOO_MANY_REDIRECTS: return {Kind::tooManyRedirects, detail};
    case CURLE_ABORTED_BY_CALLBACK: return {Kind::cancelled, detail};
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return {Kind::invalidRequest, detail};
    default: return {Kind::other, detail};
    }
}

long wholeSecondsAtLeastOne(std::chrono::milliseconds duration) {
    return std::max<long>(1, static_cast<long>((duration.count() + 999) / 1000));
}

}  // namespace

CurlHttpClient::CurlHttpClient() : CurlHttpClient(Options{}) {}

CurlHttpClient::CurlHttpClient(Options options) : options_(std::move(options)) { initialiseOnce(); }

std::expected<HttpResponseHead, HttpError> CurlHttpClient::perform(const HttpRequest& request,
                                                                   HttpReceiver& receiver,
                                                                   CancellationToken token) {
    if (auto refused = refusal(request)) return std::unexpected(*refused);
    if (token.isCancelled()) return std::unexpected(HttpError{Kind::cancelled, "cancelled before sending"});

    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!easy || !multi) return std::unexpected(HttpError{Kind::other, "libcurl could not start"});
    CURL* handle = easy.get();
    Exchange exchange{receiver, token, request.maximumResponseBytes, 0, handle};

    std::unique_ptr<curl_slist, ListDeleter> headers;
    auto append = [&](const std::string& line) {
        curl_slist* next = curl_slist_append(headers.get(), line.c_str());
        if (next) {
            (void)headers.release();
            headers.reset(next);
        }
    };
    for (const auto& [name, value] : request.headers) append(name + ": " + value);
    append("Expect:");  // no 100-continue round trip

    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (options_.certificateAuthorityFile) {
        curl_easy_setopt(handle, CURLOPT_CAINFO, options_.certificateAuthorityFile->c_str());
        curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    if (request.method == "POST") {
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
    } else if (request.method != "GET") {
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeout.count()));
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, wholeSecondsAtLeastOne(request.idleTimeout));
    if (request.totalTimeout) {
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.totalTimeout->count()));
    }
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &exchange);

    curl_multi_add_handle(multi.get(), handle);
    CURLcode result = CURLE_OK;
    bool cancelled = false;
    {
        CURLM* waker = multi.get();
        const auto registration = token.onCancel([waker] { curl_multi_wakeup(waker); });
        int running = 1;
        while (running > 0) {
            if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
                result = CURLE_FAILED_INIT;
                break;
            }
            if (token.isCancelled()) {
                cancelled = true;
                break;
            }
            if (running == 0) break;
            curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
            if (message->msg == CURLMSG_DONE) result = message->data.result;
        }
    }
    long osErrno = 0;
    curl_easy_getinfo(handle, CURLINFO_OS_ERRNO, &osErrno);
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    long proxyStatus = 0;
    curl_easy_getinfo(handle, CURLINFO_HTTP_CONNECTCODE, &proxyStatus);
    curl_multi_remove_handle(multi.get(), handle);

    if (cancelled) return std::unexpected(HttpError{Kind::cancelled, "cancelled"});
    if (exchange.stopped) return HttpResponseHead{static_cast<int>(status), true, std::nullopt};
    if (exchange.tooLarge) return std::unexpected(HttpError{Kind::responseTooLarge, "reply over the byte cap"});
    if (result != CURLE_OK) {
        if (result == CURLE_ABORTED_BY_CALLBACK && !token.isCancelled()) {
            return std::unexpected(HttpError{Kind::other, "aborted"});
        }
        // A proxy that refused the tunnel is a proxy failure, whatever code
        // libcurl gave the ended transfer.
        if (proxyStatus >= 300) return std::unexpected(HttpError{Kind::proxyFailure, "the proxy refused the tunnel"});
        return std::unexpected(classify(result, osErrno));
    }
    if (!exchange.headDelivered && status >= 200) exchange.deliverHead();
    return HttpResponseHead{static_cast<int>(status), false, std::nullopt};
}

}  // namespace tavrin::platform
