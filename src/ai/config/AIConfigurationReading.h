#pragma once
// What the search model reads of the AI configuration and the one call it
// makes just before every request: the key for that request. The store
// (AIConfigurationStore) is the real one; tests pass fakes. Main thread only.

#include "ai/config/AIConfiguration.h"
#include "core/async/Task.h"
#include "core/base/Uuid.h"

#include <expected>
#include <optional>
#include <string>

namespace tavrin {

// Why no key could be handed out: the user-facing Chinese text (localised
// when shown), or nothing for a cancellation (the request belongs to a state
// that is gone; callers end silently).
struct AIKeyRequestFailure {
    std::optional<std::string> message;

    bool isCancellation() const { return !message.has_value(); }
    bool operator==(const AIKeyRequestFailure&) const = default;
};

class AIConfigurationReading {
public:
    virtual ~AIConfigurationReading() = default;

    virtual bool isCloudSemanticEnabled() const = 0;
    virtual bool isIntentV2Enabled() const = 0;
    virtual Uuid activeProfileID() const = 0;
    virtual std::string profileName() const = 0;
    virtual AIConfiguration configuration() const = 0;
    // The provider needs no key, a key is known to be stored, or one is typed.
    virtual bool hasUsableCredential() const = 0;
    // A key for the active profile is known to be in the keyring, as last
    // read (the diagnostic report tells only this, never the key).
    virtual bool hasStoredAPIKey() const = 0;

    // The key to send with a request about to be built: nothing for a
    // provider that needs none. Refuses unsaved configuration changes and
    // runs while no other keyring operation does; never blocks the caller.
    virtual Task<std::expected<std::optional<std::string>, AIKeyRequestFailure>> loadAPIKeyForRequest() = 0;
};

}  // namespace tavrin
