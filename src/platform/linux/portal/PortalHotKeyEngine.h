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
// answered through org.freedesktop.portal.Request::Response. Desktops differ
// in where they take the set from: some (Plasma 5.27) register the
// "shortcuts" option of CreateSession and answer BindShortcuts only with
// what the session already has, others bind what BindShortcuts lists. The
// set goes into both; after CreateSession, ListShortcuts tells which kind
// of desktop this is: when it lists shortcuts of the set, that list is the
// answer and BindShortcuts is not sent (on such a desktop it opens the
// shortcut settings). Such a desktop keeps the shortcuts of a session under
// its token, so every session there uses one token, and the previous one is
// closed before the next is created. Elsewhere the previous session is
// closed only when the desktop has bound the new set, so a refused change
// keeps the keys that worked. Plasma 5.27 reports the preferred trigger
// even for a key another component holds (its runner has Alt+Space), so
// there the shortcut registry (org.kde.kglobalaccel, the component named
// after the token) is asked which of them are left without a key. A combination registered under a second
// identifier (a manager re-registering) needs no new binding; unregistering
// only forgets the identifier, and the session is closed when no identifier
// is left.
//
// The answer. The desktop may ask the user first (a dialog), so an answer
// can take as long as a person does. registerHotKey waits at most
// `Options::answerWait` for it:
//   - the desktop bound the shortcut (it is listed in the answer, with a
//     trigger when the desktop describes one): success;
//   - the user cancelled, the desktop declined, or left the shortcut out
//     (or listed it without a trigger): kNotBound; nothing new stays bound;
//   - the portal cannot be reached or fails the call: kNoDisplay;
//   - no answer yet: the key is accepted provisionally and the call
//     succeeds. Registrations made while such an answer is outstanding are
//     accepted provisionally too and bound together once it has come. A
//     provisional key that the late answer refuses is dropped, and its
//     identifier is passed to the late-refusal handler on the main thread
//     (the shell reports it as the refused registration it is).
// No call blocks longer than its bounds: `callTimeout` per D-Bus call and
// for the answer to CreateSession (no person is asked for a session),
// `answerWait` for the answer to BindShortcuts; ListShortcuts, asked by
// the program alone, gets a call's bound too.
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
        // KDE's shortcut registry, asked whether a shortcut the portal
        // reports really has its key.
        std::string keyRegistryName = "org.kde.kglobalaccel";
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
    // The keys registered in a batch are bound in one session at its end;
    // refusals go to the late-refusal handler before endBatch returns.
    void beginBatch() override;
    void endBatch() override;

    struct State;

private:
    explicit PortalHotKeyEngine(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

}  // namespace tavrin::platform
