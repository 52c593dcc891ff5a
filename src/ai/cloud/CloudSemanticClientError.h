#pragma once
// What the version-1 transport reports, and everything an understanding
// request can fail with on its way (the assets, the configuration checks,
// the request checks, the transport). `describe` gives the user-facing
// Chinese text, localised when shown; a service's own error message is
// carried in `server` but never shown.

#include "ai/cloud/CloudSemanticRequest.h"
#include "ai/cloud/CloudSemanticResponse.h"
#include "ai/config/AIClientError.h"

#include <optional>
#include <string>
#include <variant>

namespace tavrin {

struct CloudSemanticClientError {
    enum class Kind {
        server,                    // status, message
        network,                   // text
        rejectedSemanticResponse,  // reason
        invalidResponse,
        responseTooLarge,
        unauthorized,
        forbidden,
        modelNotFound,
        rateLimited,
        serviceUnavailable,
        redirected,
    };
    Kind kind = Kind::invalidResponse;
    int status = 0;
    std::optional<std::string> message;  // server's message, or network's text
    CloudSemanticRejectionReason reason = CloudSemanticRejectionReason::localSafetyValidation;

    static CloudSemanticClientError of(Kind kind) { return {.kind = kind}; }
    static CloudSemanticClientError network(std::string text) { return {.kind = Kind::network, .message = std::move(text)}; }
    static CloudSemanticClientError rejected(CloudSemanticRejectionReason reason) {
        return {.kind = Kind::rejectedSemanticResponse, .reason = reason};
    }

    bool operator==(const CloudSemanticClientError&) const = default;
};

std::string describe(const CloudSemanticClientError& error);
// A request error has no text of its own: a missing key says so, anything
// else is one generic sentence.
std::string describe(const CloudSemanticRequestError& error);

// Any failure of one understanding request. `cancelled`: the calling task
// was cancelled; nothing is to be shown.
struct CloudSemanticFailure {
    struct Cancelled {
        bool operator==(const Cancelled&) const = default;
    };
    std::variant<CloudSemanticClientError, CloudSemanticProtocolAssetError, AIClientError, CloudSemanticRequestError,
                 Cancelled>
        value;

    bool isCancelled() const { return std::holds_alternative<Cancelled>(value); }
    bool operator==(const CloudSemanticFailure&) const = default;
};

std::string describe(const CloudSemanticFailure& failure);

}  // namespace tavrin
