#pragma once
// The failures of the AI paths: configuration checks, key checks and the
// chat client. `describe` gives the user-facing simplified-Chinese text,
// localised when shown (the `server` and `network` texts are composed: the
// English table translates them as patterns).
//
// `message` is the text of `invalidConfiguration` and `network`, and the
// service's own message of `server`, which is carried but never shown.
// Equal when the kind, status and message are equal. Pure; any thread.

#include <optional>
#include <string>

namespace tavrin {

struct AIClientError {
    enum class Kind {
        invalidConfiguration,
        server,
        network,
        missingAPIKey,
        invalidResponse,
        unauthorized,
        forbidden,
        modelNotFound,
        rateLimited,
        serviceUnavailable,
        redirected,
        emptyResponse,
        responseTooLarge,
    };

    Kind kind = Kind::invalidResponse;
    int status = 0;                      // `server` only
    std::optional<std::string> message;  // see above

    static AIClientError invalidConfiguration(std::string text) { return {Kind::invalidConfiguration, 0, std::move(text)}; }
    static AIClientError server(int status, std::optional<std::string> message) {
        return {Kind::server, status, std::move(message)};
    }
    static AIClientError network(std::string text) { return {Kind::network, 0, std::move(text)}; }
    static AIClientError of(Kind kind) { return {kind, 0, std::nullopt}; }

    bool operator==(const AIClientError&) const = default;
};

std::string describe(const AIClientError& error);

}  // namespace tavrin
