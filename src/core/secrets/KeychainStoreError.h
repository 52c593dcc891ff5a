#pragma once
// Failures of the keyring itself (see SecretStatus.h for the status codes).

#include <compare>
#include <cstdint>
#include <string>

namespace tavrin::platform {

struct KeychainStoreError {
    enum class Kind { unexpectedStatus, invalidData };
    Kind kind = Kind::unexpectedStatus;
    std::int32_t status = 0;  // meaningful for unexpectedStatus only

    static KeychainStoreError unexpectedStatus(std::int32_t status) { return {Kind::unexpectedStatus, status}; }
    static KeychainStoreError invalidData() { return {Kind::invalidData, 0}; }

    bool operator==(const KeychainStoreError&) const = default;
};

// The user-facing simplified-Chinese description, localised when shown.
std::string describe(const KeychainStoreError& error);

}  // namespace tavrin::platform
