#pragma once
// AI profiles, their switches and the active target, as the search model
// reads them. Values are read as they are at the moment of use.
// Main thread only.

#include "ai/config/AIConfiguration.h"
#include "core/async/Task.h"
#include "core/base/Uuid.h"

#include <optional>

#include <string>

namespace tavrin {

class AIConfigurationStore {
public:
    virtual ~AIConfigurationStore() = default;

    // The stored cloud-semantic enablement is bound to the active profile and
    // its current configuration, and a usable API key exists.
    virtual bool isCloudSemanticEnabled() const = 0;
    virtual bool isIntentV2Enabled() const = 0;
    virtual Uuid activeProfileID() const = 0;
    virtual std::string profileName() const = 0;
    virtual AIConfiguration configuration() const = 0;
    // The API key of the profile, read from the secret store without
    // blocking the caller; nothing when none is stored (a local service
    // needs none).
    virtual Task<std::optional<std::string>> readAPIKey(Uuid profileID) {
        (void)profileID;
        co_return std::nullopt;
    }
};

}  // namespace tavrin
