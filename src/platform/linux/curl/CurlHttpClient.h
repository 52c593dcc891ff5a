#pragma once
// The HTTP client over libcurl (see platform/http/HttpClient.h for the
// contract).
//
// Each exchange gets its own easy handle inside its own multi handle, so the
// calling thread can sleep in curl_multi_poll and a cancellation wakes it at
// once (curl_multi_wakeup from the token's callback) instead of waiting for
// libcurl's next progress tick. The idle time-out is libcurl's low-speed
// limit of one byte per `idleTimeout`. Proxies come from the environment as
// libcurl reads them, except for loopback addresses, which are always
// reached directly.
//
// `certificateAuthorityFile`, when given, replaces the system's trust store
// (tests that run a TLS peer of their own); the application never sets it.
// Thread-safe; construct anywhere. libcurl is loaded, and its global set-up
// run, on the first exchange; when it cannot be loaded, every exchange fails
// with `HttpError::Kind::other` saying why.

#include "platform/http/HttpClient.h"

#include <filesystem>
#include <optional>

namespace tavrin::platform {

class CurlHttpClient final : public HttpClient {
public:
    struct Options {
        std::optional<std::filesystem::path> certificateAuthorityFile;
    };

    CurlHttpClient();
    explicit CurlHttpClient(Options options);

    std::expected<HttpResponseHead, HttpError> perform(const HttpRequest& request, HttpReceiver& receiver,
                                                       CancellationToken token) override;

private:
    Options options_;
};

}  // namespace tavrin::platform
