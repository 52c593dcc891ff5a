#include "platform/linux/libsecret/SecretServiceModule.h"

#include "core/secrets/SecretStatus.h"
#include "platform/linux/dl/LoadedLibrary.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace tavrin::platform {
namespace {

// Set once the module is loaded.
std::atomic<const SecretServiceFunctions*> loadedFunctions{nullptr};
// Waiting was given up before the module was loaded: it is given up there
// too as soon as it is.
std::atomic<bool> abandonedEarly{false};
// Where a test loads the module from instead; empty for the program's own.
std::string& moduleFileForTesting() {
    static std::string file;
    return file;
}

// The module's functions, loaded by the first call; null when it cannot be
// loaded (said once on standard error).
const SecretServiceFunctions* secretService() {
    static const SecretServiceFunctions* const functions = []() -> const SecretServiceFunctions* {
        std::string failure;
        const std::string& testFile = moduleFileForTesting();
        auto module = testFile.empty() ? LoadedLibrary::openModule(kSecretServiceModule)
                                       : LoadedLibrary::open(testFile.c_str());
        const SecretServiceFunctions* (*entry)() = nullptr;
        if (!module) {
            failure = module.error();
        } else if (module->bind(entry, kSecretServiceEntry, failure)) {
            const SecretServiceFunctions* loaded = entry();
            loadedFunctions.store(loaded);
            if (abandonedEarly.load()) loaded->abandon();
            return loaded;
        }
        std::fprintf(stderr, "lomantis: the keyring module cannot be loaded: %s\n", failure.c_str());
        return nullptr;
    }();
    return functions;
}

}  // namespace

std::expected<std::unique_ptr<SecretEngine>, KeychainStoreError> makeSecretServiceEngine(SecretServiceLimits limits) {
    const SecretServiceFunctions* functions = secretService();
    if (!functions) return std::unexpected(KeychainStoreError::unexpectedStatus(secret_status::kNotAvailable));
    return functions->make(limits);
}

SecretServiceState probeSecretService(SecretServiceLimits limits) {
    const SecretServiceFunctions* functions = secretService();
    return functions ? functions->probe(limits) : SecretServiceState::moduleUnavailable;
}

void loadSecretServiceModuleFromForTesting(std::string file) { moduleFileForTesting() = std::move(file); }

void abandonSecretServiceWaits() {
    // Never loads the module: with it not loaded, nothing waits on the keyring.
    abandonedEarly.store(true);
    if (const SecretServiceFunctions* functions = loadedFunctions.load()) functions->abandon();
}

}  // namespace tavrin::platform
