/*
 * Runs one HTTP exchange per perform() call and blocks until it ends. The request is checked by
 * refusal() before libcurl is loaded, then an easy handle is set up and driven through a multi
 * handle, whose wait another thread can interrupt to cancel. The callbacks share one Exchange on
 * perform()'s stack: through it they give the receiver the head once and then body bytes up to the
 * cap, and note why they ended the transfer. perform() reads those notes before libcurl's own
 * result code, since a deliberate stop also looks like an error there. loadedCurl() must have
 * succeeded before curl() or a deleter is used.
 */
#include "platform/linux/curl/CurlHttpClient.h"

#include "core/url/Url.h"
#include "platform/linux/dl/LoadedLibrary.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace tavrin::platform {

namespace {

using Kind = HttpError::Kind;

// The libcurl functions this client calls. libcurl and the libraries it
// brings are loaded on the first exchange, not at start (see LoadedLibrary).
struct Curl {
    decltype(&::curl_global_init) globalInit = nullptr;
    decltype(&::curl_easy_init) easyInit = nullptr;
    decltype(&::curl_easy_cleanup) easyCleanup = nullptr;
    // Variadic, so nothing converts the arguments of a call through this pointer: numeric options
    // need a real long (hence 1L and the casts) and the _LARGE ones a curl_off_t.
    decltype(&::curl_easy_setopt) easySetopt = nullptr;
    decltype(&::curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&::curl_easy_strerror) easyStrerror = nullptr;
    decltype(&::curl_multi_init) multiInit = nullptr;
    decltype(&::curl_multi_cleanup) multiCleanup = nullptr;
    decltype(&::curl_multi_add_handle) multiAddHandle = nullptr;
    decltype(&::curl_multi_remove_handle) multiRemoveHandle = nullptr;
    decltype(&::curl_multi_perform) multiPerform = nullptr;
    decltype(&::curl_multi_poll) multiPoll = nullptr;
    // The one multi function that may be called from another thread while the handle is in use;
    // cancelling depends on it.
    decltype(&::curl_multi_wakeup) multiWakeup = nullptr;
    decltype(&::curl_multi_info_read) multiInfoRead = nullptr;
    decltype(&::curl_slist_append) slistAppend = nullptr;
    decltype(&::curl_slist_free_all) slistFreeAll = nullptr;
};

// Loads libcurl and runs its global set-up once per process; later calls
// return the first outcome.
const std::expected<Curl, std::string>& loadedCurl() {
    // Initialising a function-local static is thread-safe, so simultaneous first exchanges still
    // run the global set-up once. A failure is kept as well and is returned to every later
    // exchange.
    static const std::expected<Curl, std::string> loaded = []() -> std::expected<Curl, std::string> {
        auto library = LoadedLibrary::open("libcurl.so.4");
        if (!library) return std::unexpected(library.error());
        Curl curl;
        std::string error;
        const bool bound = library->bind(curl.globalInit, "curl_global_init", error) &&
                           library->bind(curl.easyInit, "curl_easy_init", error) &&
                           library->bind(curl.easyCleanup, "curl_easy_cleanup", error) &&
                           library->bind(curl.easySetopt, "curl_easy_setopt", error) &&
                           library->bind(curl.easyGetinfo, "curl_easy_getinfo", error) &&
                           library->bind(curl.easyStrerror, "curl_easy_strerror", error) &&
                           library->bind(curl.multiInit, "curl_multi_init", error) &&
                           library->bind(curl.multiCleanup, "curl_multi_cleanup", error) &&
                           library->bind(curl.multiAddHandle, "curl_multi_add_handle", error) &&
                           library->bind(curl.multiRemoveHandle, "curl_multi_remove_handle", error) &&
                           library->bind(curl.multiPerform, "curl_multi_perform", error) &&
                           library->bind(curl.multiPoll, "curl_multi_poll", error) &&
                           library->bind(curl.multiWakeup, "curl_multi_wakeup", error) &&
                           library->bind(curl.multiInfoRead, "curl_multi_info_read", error) &&
                           library->bind(curl.slistAppend, "curl_slist_append", error) &&
                           library->bind(curl.slistFreeAll, "curl_slist_free_all", error);
        if (!bound) return std::unexpected("libcurl: " + error);
        if (curl.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) return std::unexpected(std::string("libcurl could not start"));
        return curl;
    }();
    return loaded;
}

// Only reached once loadedCurl() has succeeded.
const Curl& curl() { return *loadedCurl(); }

struct EasyDeleter {
    void operator()(CURL* easy) const { curl().easyCleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl().multiCleanup(multi); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl().slistFreeAll(list); }
};

bool isLoopbackHost(std::string host) {
    std::ranges::transform(host, host.begin(),
                           [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return host == "localhost" || host == "127.0.0.1" || host == "[::1]";
}

// Accepts "GET" but not "get" or "M-SEARCH". The emptiness test is needed because all_of is true
// for an empty string.
bool isToken(std::string_view method) {
    return !method.empty() && std::ranges::all_of(method, [](char c) { return c >= 'A' && c <= 'Z'; });
}

// Returns nothing when the request may be sent, otherwise the first reason against it. A URL that
// carries a user name or password is refused as malformed.
std::optional<HttpError> refusal(const HttpRequest& request) {
    const auto url = Url::parse(request.url);
    if (!url || !url->host() || url->host()->empty() || url->user() || url->password()) {
        return HttpError{Kind::invalidRequest, "malformed URL"};
    }
    std::string scheme = url->scheme();
    std::ranges::transform(scheme, scheme.begin(),
                           [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    // Both conditions are needed: plain http to another host is blocked even with the flag set,
    // and plain http to localhost is blocked without it.
    const bool plainAllowed = request.allowsPlainLoopback && isLoopbackHost(*url->host());
    if (scheme != "https" && !(scheme == "http" && plainAllowed)) {
        return HttpError{Kind::insecureConnectionBlocked, "scheme not allowed for this host"};
    }
    if (!isToken(request.method)) return HttpError{Kind::invalidRequest, "malformed method"};
    // Each header is later joined as name, colon, value, so a colon inside the name would move the
    // boundary: "a:b" with value "c" would be sent as header "a".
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
    // Set when the receiver declines more. perform() reports this as a successful, stopped reply,
    // whereas `tooLarge` becomes an error.
    bool stopped = false;
    bool tooLarge = false;

    // Reached from the blank line after the headers, from the first body bytes and from the end of
    // perform(); `headDelivered` keeps the receiver from getting the head twice. False means the
    // transfer should be ended.
    bool deliverHead() {
        if (headDelivered) return true;
        long status = 0;
        curl().easyGetinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        if (status < 200 && status >= 100) return true;  // an interim reply; the real one follows
        headDelivered = true;
        // libcurl gives -1 when the length is unknown, and contentLength then stays absent. Zero
        // is a real length and is passed on.
        curl_off_t length = -1;
        curl().easyGetinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        HttpResponseHead head{static_cast<int>(status), false, std::nullopt};
        if (length >= 0) head.contentLength = static_cast<std::int64_t>(length);
        if (!receiver.onResponse(head)) stopped = true;
        return !stopped;
    }
};

// libcurl calls this for one header line at a time, and the blank line closes a block. Returning
// anything but the full size makes libcurl abort the transfer.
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
    // With a limit of 1000, 900 bytes received and a block of 300, the sum 1200 is over: the
    // receiver gets the 100 that fit and the transfer ends as too large. A body of exactly 1000
    // passes. `received` never exceeds `limit`, so the subtraction cannot wrap.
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

// A non-zero answer makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK.
int onProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Exchange*>(context)->token.isCancelled() ? 1 : 0;
}

HttpError classify(CURLcode code, long osErrno) {
    const std::string detail = curl().easyStrerror(code);
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST: return {Kind::cannotResolveHost, detail};
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_PROXY: return {Kind::proxyFailure, detail};
    // The system's error number separates a machine without a network from a server that cannot be
    // reached.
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

// Rounds up, since the libcurl option takes whole seconds: 1500 ms gives 2499 / 1000 = 2. Zero
// would give 0, which switches the idle check off, so the result is at least 1.
long wholeSecondsAtLeastOne(std::chrono::milliseconds duration) {
    return std::max<long>(1, static_cast<long>((duration.count() + 999) / 1000));
}

}  // namespace

CurlHttpClient::CurlHttpClient() : CurlHttpClient(Options{}) {}

CurlHttpClient::CurlHttpClient(Options options) : options_(std::move(options)) {}

// The receiver is called on the calling thread, from inside multiPerform. A reply with an error
// status such as 404 is still a returned head; the error side is for exchanges that were refused,
// cancelled, cut off or failed.
std::expected<HttpResponseHead, HttpError> CurlHttpClient::perform(const HttpRequest& request,
                                                                   HttpReceiver& receiver,
                                                                   CancellationToken token) {
    if (auto refused = refusal(request)) return std::unexpected(*refused);
    if (token.isCancelled()) return std::unexpected(HttpError{Kind::cancelled, "cancelled before sending"});

    if (const auto& loaded = loadedCurl(); !loaded) return std::unexpected(HttpError{Kind::other, loaded.error()});
    const Curl& api = curl();
    std::unique_ptr<CURL, EasyDeleter> easy(api.easyInit());
    std::unique_ptr<CURLM, MultiDeleter> multi(api.multiInit());
    if (!easy || !multi) return std::unexpected(HttpError{Kind::other, "libcurl could not start"});
    CURL* handle = easy.get();
    // Filled by position, so this must follow the order of Exchange's fields. The three flags keep
    // their defaults.
    Exchange exchange{receiver, token, request.maximumResponseBytes, 0, handle};

    std::unique_ptr<curl_slist, ListDeleter> headers;
    auto append = [&](const std::string& line) {
        // Appending to a non-empty list returns the same head pointer. The unique_ptr therefore
        // has to release it before the reset, or the reset would free the list just extended. On
        // failure the result is null and the old list stays owned.
        curl_slist* next = api.slistAppend(headers.get(), line.c_str());
        if (next) {
            (void)headers.release();
            headers.reset(next);
        }
    };
    for (const auto& [name, value] : request.headers) append(name + ": " + value);
    append("Expect:");  // no 100-continue round trip

    api.easySetopt(handle, CURLOPT_URL, request.url.c_str());
    api.easySetopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect is handed to the receiver like any other reply. Following it here would reach a
    // URL that refusal() has not checked.
    api.easySetopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its timeouts, which is unsuitable in a program with
    // several threads.
    api.easySetopt(handle, CURLOPT_NOSIGNAL, 1L);
    // Loopback hosts are contacted directly even when the environment names a proxy; for other
    // hosts libcurl's usual proxy variables apply.
    api.easySetopt(handle, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    api.easySetopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 requires the certificate to name the host being contacted.
    api.easySetopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (options_.certificateAuthorityFile) {
        api.easySetopt(handle, CURLOPT_CAINFO, options_.certificateAuthorityFile->c_str());
        // Clears libcurl's default certificate directory, so it does not add authorities to those
        // in the given file.
        api.easySetopt(handle, CURLOPT_CAPATH, nullptr);
    }
    // libcurl keeps the pointer and does not copy the list, so `headers` has to live until the
    // transfer is over.
    api.easySetopt(handle, CURLOPT_HTTPHEADER, headers.get());
    if (request.method == "POST") {
        api.easySetopt(handle, CURLOPT_POST, 1L);
        // Without an explicit size libcurl would measure the body with strlen and cut it at the
        // first zero byte. The body itself is not copied, so it must stay unchanged until
        // perform() returns.
        api.easySetopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        api.easySetopt(handle, CURLOPT_POSTFIELDS, request.body.data());
    } else if (request.method != "GET") {
        // Replaces only the verb; the body is attached in the POST branch alone. GET is libcurl's
        // default and needs no option.
        api.easySetopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    api.easySetopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeout.count()));
    // Together with the next option: a transfer slower than 1 byte per second for the whole idle
    // time ends as timed out.
    api.easySetopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    api.easySetopt(handle, CURLOPT_LOW_SPEED_TIME, wholeSecondsAtLeastOne(request.idleTimeout));
    if (request.totalTimeout) {
        api.easySetopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.totalTimeout->count()));
    }
    api.easySetopt(handle, CURLOPT_HEADERFUNCTION, &onHeader);
    api.easySetopt(handle, CURLOPT_HEADERDATA, &exchange);
    api.easySetopt(handle, CURLOPT_WRITEFUNCTION, &onBody);
    api.easySetopt(handle, CURLOPT_WRITEDATA, &exchange);
    // Progress reports are off by default, and onProgress would not be called without this.
    api.easySetopt(handle, CURLOPT_NOPROGRESS, 0L);
    api.easySetopt(handle, CURLOPT_XFERINFOFUNCTION, &onProgress);
    api.easySetopt(handle, CURLOPT_XFERINFODATA, &exchange);

    api.multiAddHandle(multi.get(), handle);
    CURLcode result = CURLE_OK;
    bool cancelled = false;
    {
        CURLM* waker = multi.get();
        // The callback holds the raw multi pointer, so the registration is confined to this block,
        // which ends before `multi` is destroyed.
        const auto registration = token.onCancel([waker, &api] { api.multiWakeup(waker); });
        int running = 1;
        while (running > 0) {
            if (api.multiPerform(multi.get(), &running) != CURLM_OK) {
                result = CURLE_FAILED_INIT;
                break;
            }
            // Tested before the finished check, so a cancellation that arrives as the transfer
            // completes still counts as cancelled.
            if (token.isCancelled()) {
                cancelled = true;
                break;
            }
            if (running == 0) break;
            // Sleeps until there is socket activity, a wakeup or one second has passed. libcurl
            // remembers a wakeup sent before the wait begins, so a cancellation between the test
            // above and this call is not missed.
            api.multiPoll(multi.get(), nullptr, 0, 1000, nullptr);
        }
        int queued = 0;
        // Only one transfer was added, so at most one finished message is expected; it carries the
        // real result code.
        while (CURLMsg* message = api.multiInfoRead(multi.get(), &queued)) {
            if (message->msg == CURLMSG_DONE) result = message->data.result;
        }
    }
    long osErrno = 0;
    api.easyGetinfo(handle, CURLINFO_OS_ERRNO, &osErrno);
    long status = 0;
    api.easyGetinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    // Status of the proxy's answer to CONNECT; it stays 0 when no tunnel was asked for.
    long proxyStatus = 0;
    api.easyGetinfo(handle, CURLINFO_HTTP_CONNECTCODE, &proxyStatus);
    api.multiRemoveHandle(multi.get(), handle);

    if (cancelled) return std::unexpected(HttpError{Kind::cancelled, "cancelled"});
    // Comes before the result check because a callback that returned 0 leaves an error code in
    // `result`, although the receiver simply had enough.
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
    // Covers a finished transfer whose head no callback delivered. The receiver's answer changes
    // nothing here, as there is no transfer left to stop.
    if (!exchange.headDelivered && status >= 200) exchange.deliverHead();
    return HttpResponseHead{static_cast<int>(status), false, std::nullopt};
}

}  // namespace tavrin::platform
