#pragma once
// One global hot key's settings as the search model holds them: the key in
// use (stored under the store's defaults key, the default when nothing is
// stored or it cannot be decoded), the last status sentence and whether the
// last registration failed. The shell provides the implementation.
// Main thread only.

#include "core/config/HotKeyConfiguration.h"
#include "platform/hotkeys/HotKeyRegistrationError.h"

#include <optional>
#include <string>

namespace tavrin {

class HotKeySettingsStoring {
public:
    virtual ~HotKeySettingsStoring() = default;

    virtual HotKeyConfiguration configuration() const = 0;
    virtual std::optional<std::string> statusMessage() const = 0;
    virtual bool hasRegistrationError() const = 0;
    // Why the key is not in use, when the last attempt to register it
    // failed: every view words the same cause.
    virtual std::optional<platform::HotKeyRegistrationError> registrationError() const { return std::nullopt; }
};

}  // namespace tavrin
