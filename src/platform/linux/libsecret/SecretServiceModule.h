#pragma once
// What the keyring module ("lomantis-secret-service.so") hands the program:
// the functions of SecretServiceEngine.h, implemented over libsecret there.
// libsecret and its libraries are loaded with the module, when the keyring
// is first used (after the palette's first frame), not at start.

#include "platform/linux/libsecret/SecretServiceEngine.h"

namespace tavrin::platform {

struct SecretServiceFunctions {
    std::expected<std::unique_ptr<SecretEngine>, KeychainStoreError> (*make)(SecretServiceLimits);
    SecretServiceState (*probe)(SecretServiceLimits);
    void (*abandon)();
};

inline constexpr const char* kSecretServiceModule = "lomantis-secret-service.so";
// extern "C" const SecretServiceFunctions* lomantis_secret_service();
inline constexpr const char* kSecretServiceEntry = "lomantis_secret_service";

}  // namespace tavrin::platform
