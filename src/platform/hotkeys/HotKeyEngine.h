#pragma once
// The backend of global hot keys: grabs key combinations system-wide and
// reports their presses. One engine serves every GlobalHotKeyManager of the
// process; each manager installs a handler and recognises its own presses by
// the identifier it registered the key under.
//
// Contract for implementations:
//   - every member is called on the main thread;
//   - registerHotKey either grabs the combination completely (every variant
//     an engine needs, e.g. with and without the lock keys) or leaves nothing
//     grabbed and reports why; a combination held by another client is
//     HotKeyRegistrationError::kHotKeyExists;
//   - a press of a registered combination calls the installed handlers on the
//     main thread, in installation order, until one answers true;
//   - unregistering an unknown identifier or removing an unknown handler does
//     nothing.

#include "core/config/HotKeyConfiguration.h"
#include "platform/hotkeys/HotKeyRegistrationError.h"

#include <cstdint>
#include <expected>
#include <functional>

namespace tavrin::platform {

class HotKeyEngine {
public:
    using HandlerId = std::uint64_t;
    // Answers true when the press with this identifier was the handler's own.
    using Handler = std::function<bool(std::uint32_t identifier)>;

    virtual ~HotKeyEngine() = default;

    virtual std::expected<HandlerId, HotKeyRegistrationError> installHandler(Handler handler) = 0;
    virtual void removeHandler(HandlerId handler) = 0;

    virtual std::expected<void, HotKeyRegistrationError> registerHotKey(const HotKeyConfiguration& configuration,
                                                                        std::uint32_t identifier) = 0;
    virtual void unregisterHotKey(std::uint32_t identifier) = 0;

    // Registrations between these two may be accepted provisionally and
    // taken to the desktop together at the end (a desktop that binds a set
    // of keys at once binds them in one go); refusals found then go where
    // the engine reports late refusals. By default each registration is
    // decided at once.
    virtual void beginBatch() {}
    virtual void endBatch() {}
};

}  // namespace tavrin::platform
