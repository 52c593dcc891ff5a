#pragma once
// Any failure of a SecretStoring operation: the keyring's own, or the
// time-out and busy failures of a bounded store. Wrappers pass the errors of
// the store they wrap through unchanged.

#include "core/secrets/BoundedSecretStoreError.h"
#include "core/secrets/KeychainStoreError.h"

#include <string>
#include <variant>

namespace tavrin::platform {

using SecretStoreError = std::variant<KeychainStoreError, BoundedSecretStoreError>;

std::string describe(const SecretStoreError& error);

}  // namespace tavrin::platform
