#pragma once
// The backend under KeychainStore: raw item storage in the desktop keyring.
// One engine per backend lives under platform/linux/ (libsecret: the Secret
// Service over D-Bus); tests use fakes.
//
// Items are keyed by (service, account) and hold bytes. Semantics:
//   store     creates or replaces the item in the default collection; may
//             prompt the user to unlock it;
//   lookup    the item's bytes or nothing; may prompt to unlock;
//   lookupWithoutPrompt
//             the same, but an item that only a prompt could unlock fails
//             with kInteractionNotAllowed (the default asks lookup, for
//             engines that never prompt);
//   exists    never prompts and never reads the secret: an item in a locked
//             collection counts as present;
//   erase     removes every matching item; none is no failure.
// Failures are KeychainStoreError::unexpectedStatus with a code from
// SecretStatus.h. Thread-safe, blocking.

#include "core/base/Bytes.h"
#include "core/secrets/KeychainStoreError.h"

#include <expected>
#include <optional>
#include <string_view>

namespace tavrin::platform {

class SecretEngine {
public:
    virtual ~SecretEngine() = default;

    virtual std::expected<void, KeychainStoreError> store(std::string_view service, std::string_view account,
                                                          std::span<const std::uint8_t> secret) = 0;
    virtual std::expected<std::optional<Bytes>, KeychainStoreError> lookup(std::string_view service,
                                                                           std::string_view account) = 0;
    virtual std::expected<std::optional<Bytes>, KeychainStoreError> lookupWithoutPrompt(std::string_view service,
                                                                                        std::string_view account) {
        return lookup(service, account);
    }
    virtual std::expected<bool, KeychainStoreError> exists(std::string_view service, std::string_view account) = 0;
    virtual std::expected<void, KeychainStoreError> erase(std::string_view service, std::string_view account) = 0;
};

}  // namespace tavrin::platform
