#pragma once
// Secrets (encryption keys, API keys) kept as items identified by a service
// and an account text, such as service "com.kordel.tavrin.persistence" and
// account "result-hmac-v1". The secret is UTF-8 text.
//
// Contract for every implementation:
//   save      stores the text, replacing an earlier value of the same item;
//   read      gives the text, or nothing when there is no such item;
//   readWithoutPrompt
//             the same, but fails (kInteractionNotAllowed) where only an
//             unlock prompt could give the text; by default it is read, for
//             stores that never prompt;
//   contains  tells whether the item exists without reading its data and
//             without ever asking the user anything (no unlock prompt);
//   remove    deletes the item; an item that does not exist is no failure.
// Every operation may block its thread (on the keyring daemon, possibly on a
// prompt the user answers for save, read and remove); callers that must not
// wait long use BoundedSecretStore. Implementations are safe to call from any
// thread. There is never a fallback to a plain file.

#include "core/secrets/SecretStoreError.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin::platform {

class SecretStoring {
public:
    virtual ~SecretStoring() = default;

    virtual std::expected<void, SecretStoreError> save(std::string_view secret, std::string_view service,
                                                       std::string_view account) = 0;
    virtual std::expected<std::optional<std::string>, SecretStoreError> read(std::string_view service,
                                                                             std::string_view account) = 0;
    virtual std::expected<std::optional<std::string>, SecretStoreError> readWithoutPrompt(std::string_view service,
                                                                                          std::string_view account) {
        return read(service, account);
    }
    virtual std::expected<bool, SecretStoreError> contains(std::string_view service, std::string_view account) = 0;
    virtual std::expected<void, SecretStoreError> remove(std::string_view service, std::string_view account) = 0;
};

}  // namespace tavrin::platform
