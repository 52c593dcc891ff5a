#pragma once
// Global hot keys through the desktop portal's GlobalShortcuts interface
// ("org.freedesktop.portal.GlobalShortcuts" on "org.freedesktop.portal.Desktop"),
// the way a Wayland desktop lets a program have keys that work in every
// window.
//
// How keys reach the desktop. The portal binds a set of shortcuts to a
// session once (desktops refuse a second BindShortcuts on one session), so
// every new combination binds the whole set of combinations in use, each
// under its shortcut id (PortalShortcutTrigger.h) with its trigger as the
// preferred one, in a fresh session: CreateSession, then BindShortcuts, each
// answered through org.freedesktop.portal.Request::Response. Only when the
// desktop has bound the new set is the previous session closed, so a refused
// change keeps the keys that worked. A combination registered under a second
// identifier (a manager re-registering) needs no new binding; unregistering
// only forgets the identifier, and the session is closed when no identifier
// is left.
//
// The answer. The desktop may ask the user first (a dialog), so an answer
// can take as long as a person does. registerHotKey waits at most
// `Options::answerWait` for it:
//   - the desktop bound the shortcut (it is listed in the answer, with a
//     trigger when the desktop describes one): success;
//   - the user cancelled, the desktop declined, or left the shortcut out:
//     kHotKeyExists, as for a combination another program holds; nothing
//     new stays bound;
//   - the portal cannot be reached or fails the call: kNoDisplay;
//   - no answer yet: the key is accepted provisionally and the call
//     succeeds. Registrations made while such an answer is outstanding are
//     accepted provisionally too and bound together once it has come. A
//     provisional key that the late answer refuses is dropped, and its
//     identifier is passed to the late-refusal handler on the main thread
//     (the shell reports it as the refused registration it is).
// No call blocks longer than its bounds: `callTimeout` per D-Bus call and
// for the answer to CreateSession (no person is asked for a session),
// `answerWait` for the answer to BindShortcuts.
//
// Presses: the portal's Activated signal for one of our sessions calls the
// handlers on the main thread, in installation order, with each identifier
// registered for that shortcut until a handler answers true. The same press
// reported by two of our sessions (while a change is being bound) counts
// once.
//
// Every public member is for the main thread; the engine must outlive the
// managers that use it.

#include "core/async/Executor.h"
#include "platform/hotkeys/HotKeyEngine.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace tavrin::platform {

class PortalHotKeyEngine final : public HotKeyEngine {
public:
    static constexpr const char* kInterface = "org.freedesktop.portal.GlobalShortcuts";

    struct Options {
        std::string portalName = "org.freedesktop.portal.Desktop";
        // Bound of each D-Bus call, the availability probe included.
        std::chrono::milliseconds callTimeout{3000};
        // How long a registration waits for the desktop's answer to a bind.
        std::chrono::milliseconds answerWait{1500};
    };

    // Connects and probes the interface: an error (a readable sentence) when
    // the desktop offers no GlobalShortcuts portal. A desktop without a
    // portal answers at once; only a portal that does not answer makes the
    // probe wait its full `callTimeout`.
    static std::expected<std::unique_ptr<PortalHotKeyEngine>, std::string> make(Executor& mainExecutor,
                                                                                 Options options);
    static std::expected<std::unique_ptr<PortalHotKeyEngine>, std::string> make(Executor& mainExecutor);
    ~PortalHotKeyEngine() override;

    // The interface version the portal reported.
    std::uint32_t interfaceVersion() const;

    // Called on the main thread with the identifier of a provisionally
    // accepted key that the desktop refused afterwards.
    void setLateRefusalHandler(std::function<void(std::uint32_t identifier)> handler);

    std::expected<HandlerId, HotKeyRegistrationError> installHandler(Handler handler) override;
    void removeHandler(HandlerId handler) override;
    std::expected<void, HotKeyRegistrationError> registerHotKey(const HotKeyConfiguration& configuration,
                                                                std::uint32_t identifier) override;
    void unregisterHotKey(std::uint32_t identifier) override;

    struct State;

private:
    explicit PortalHotKeyEngine(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

}  // namespace tavrin::platform
