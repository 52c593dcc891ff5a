#pragma once
// One HTTP exchange with an untrusted service, as every AI and cloud caller
// of the program makes it.
//
// The contract every engine keeps:
//   - redirects are never followed: a 3xx reply is the final reply and its
//     status reaches the caller; nothing is sent to the redirect target;
//   - no cookies are sent or stored, no credentials are cached, no reply is
//     cached; TLS certificates and host names are verified;
//   - only "https" URLs, and "http" to localhost, 127.0.0.1 or ::1 when the
//     request allows plain loopback (a local model server); anything else is
//     refused before a connection is made (`insecureConnectionBlocked`);
//   - a header name or value holding CR, LF or NUL is refused before
//     anything is sent (`invalidRequest`);
//   - the connection must be made within `connectTimeout`; the exchange fails
//     with `timedOut` when no byte arrives for `idleTimeout`, or when it
//     lasts longer than `totalTimeout` (when one is given);
//   - at most `maximumResponseBytes` of body are accepted: one byte more ends
//     the exchange with `responseTooLarge`;
//   - cancelling `token` aborts the transfer at once (`cancelled`).
//
// `perform` blocks the calling thread for the whole exchange: call it from a
// worker, never from the main thread. The receiver's callbacks run on that
// thread, in order; returning false from one ends the exchange quietly: the
// result is then the reply head with `stoppedByReceiver` set. One client
// serves any number of concurrent exchanges from different threads.

#include "core/async/CancellationToken.h"
#include "core/base/Bytes.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrin::platform {

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    Bytes body;
    bool allowsPlainLoopback = false;
    std::chrono::milliseconds connectTimeout{std::chrono::seconds(30)};
    std::chrono::milliseconds idleTimeout{std::chrono::seconds(60)};
    std::optional<std::chrono::milliseconds> totalTimeout;
    std::size_t maximumResponseBytes = 4 * 1024 * 1024;
};

struct HttpResponseHead {
    int status = 0;
    bool stoppedByReceiver = false;
    // The announced "Content-Length", when the reply has a valid one.
    std::optional<std::int64_t> contentLength;

    bool operator==(const HttpResponseHead&) const = default;
};

struct HttpError {
    enum class Kind {
        invalidRequest,             // a malformed URL, method or header
        notConnected,               // no network route at all
        timedOut,                   // connect, idle or total time-out
        cannotResolveHost,
        proxyFailure,
        cannotConnect,
        connectionLost,             // the peer went away mid-exchange
        certificateUntrusted,       // any TLS handshake or verification failure
        insecureConnectionBlocked,  // a scheme or host the request does not allow
        cancelled,
        tooManyRedirects,
        responseTooLarge,
        other,
    };
    Kind kind = Kind::other;
    // The engine's own description, in English, for diagnostics; never a
    // header value or a body.
    std::string detail;

    bool operator==(const HttpError&) const = default;
};

class HttpReceiver {
public:
    virtual ~HttpReceiver() = default;
    // The status line has arrived; the body follows.
    virtual bool onResponse(const HttpResponseHead& head) = 0;
    virtual bool onData(std::span<const std::uint8_t> bytes) = 0;
};

class HttpClient {
public:
    virtual ~HttpClient() = default;

    virtual std::expected<HttpResponseHead, HttpError> perform(const HttpRequest& request, HttpReceiver& receiver,
                                                               CancellationToken token) = 0;
};

// True when `text` may be sent as a header name or value: no CR, LF or NUL.
bool isSafeHeaderText(std::string_view text);

}  // namespace tavrin::platform
