#pragma once
// The kinds of transport failure into which every AI client sorts an HTTP
// error before choosing its own text. Engines already report redirects as
// a 3xx status (they never follow one); `redirected` stays for an engine
// that gave up on a redirect loop. A reply over the byte cap and a request
// the engine refused to send are `other` here: each caller handles the cap
// itself. Pure; any thread.

#include "platform/http/HttpClient.h"

namespace tavrin {

enum class AINetworkFailureKind {
    notConnected,
    timedOut,
    cannotResolveHost,
    proxyFailure,
    cannotConnect,
    connectionLost,
    certificateUntrusted,
    insecureConnectionBlocked,
    cancelled,
    redirected,
    other,
};

AINetworkFailureKind classifyAINetworkFailure(const platform::HttpError& error);

}  // namespace tavrin
