/*
 * Reduces the transport's errors to the kinds the AI clients choose their texts by. Only the kind
 * of the error is read, so further detail in it is lost here.
 */
#include "ai/chat/AINetworkFailureKind.h"

namespace tavrin {

AINetworkFailureKind classifyAINetworkFailure(const platform::HttpError& error) {
    using Kind = platform::HttpError::Kind;
    // There is no default case, so a compiler that checks enum switches can point out a new
    // transport kind. Until it is given a case, such a kind falls through to other.
    switch (error.kind) {
    case Kind::notConnected: return AINetworkFailureKind::notConnected;
    case Kind::timedOut: return AINetworkFailureKind::timedOut;
    case Kind::cannotResolveHost: return AINetworkFailureKind::cannotResolveHost;
    case Kind::proxyFailure: return AINetworkFailureKind::proxyFailure;
    case Kind::cannotConnect: return AINetworkFailureKind::cannotConnect;
    case Kind::connectionLost: return AINetworkFailureKind::connectionLost;
    case Kind::certificateUntrusted: return AINetworkFailureKind::certificateUntrusted;
    case Kind::insecureConnectionBlocked: return AINetworkFailureKind::insecureConnectionBlocked;
    case Kind::cancelled: return AINetworkFailureKind::cancelled;
    case Kind::tooManyRedirects: return AINetworkFailureKind::redirected;
    case Kind::invalidRequest:
    case Kind::responseTooLarge:
    case Kind::other: return AINetworkFailureKind::other;
    }
    return AINetworkFailureKind::other;
}

}  // namespace tavrin
