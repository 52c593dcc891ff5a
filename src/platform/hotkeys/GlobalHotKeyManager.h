#pragma once
// One system-wide hot key: registers a combination through a HotKeyEngine and
// runs a closure on the main executor whenever it is pressed, in any
// application. Several managers share one engine and coexist: each installs
// its own handler and recognises its presses by an identifier no other
// manager uses (a process-wide counter; 0 is never handed out).
//
// register():
//   - the combination already registered: only the closure is swapped; the
//     engine is not called and no identifier is used;
//   - otherwise the closure is replaced at once, before anything can fail;
//     the handler is installed when missing; a new identifier is taken (a
//     failed attempt uses it up); the new combination is grabbed before the
//     old one is released, so a refused change keeps the old key working,
//     now with the new closure.
// A press is consumed by the handler and its action runs later, as a job on
// the main executor; a manager destroyed in between runs nothing.
//
// Main thread only. The destructor unregisters.

#include "core/async/Executor.h"
#include "core/config/HotKeyConfiguration.h"
#include "platform/hotkeys/HotKeyEngine.h"
#include "platform/hotkeys/HotKeyRegistrationError.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace tavrin::platform {

class GlobalHotKeyManager {
public:
    static constexpr std::uint32_t kSignature = 0x54415652;  // "TAVR"

    struct HotKeyId {
        std::uint32_t signature = kSignature;
        std::uint32_t identifier = 0;
        bool operator==(const HotKeyId&) const = default;
    };

    // `engine` and `mainExecutor` must outlive the manager.
    GlobalHotKeyManager(HotKeyEngine& engine, Executor& mainExecutor);
    ~GlobalHotKeyManager();
    GlobalHotKeyManager(const GlobalHotKeyManager&) = delete;
    GlobalHotKeyManager& operator=(const GlobalHotKeyManager&) = delete;

    std::expected<void, HotKeyRegistrationError> registerHotKey(const HotKeyConfiguration& configuration,
                                                                std::function<void()> onPress);
    // Releases the key and the handler; calling it again does nothing.
    void unregister();

    bool isRegistered() const { return currentIdentifier_.has_value(); }
    bool hasHandler() const { return handler_.has_value(); }
    const std::optional<HotKeyConfiguration>& currentConfiguration() const { return currentConfiguration_; }
    const std::optional<HotKeyId>& currentIdentifier() const { return currentIdentifier_; }

    // The process-wide counter behind identifiers (the last one handed out).
    static std::uint32_t identifierCounter();
    static void setIdentifierCounterForTesting(std::uint32_t value);

private:
    bool handlePress(std::uint32_t identifier);
    static std::uint32_t nextIdentifier();

    HotKeyEngine& engine_;
    Executor& mainExecutor_;
    std::optional<HotKeyEngine::HandlerId> handler_;
    std::function<void()> onPress_;
    std::optional<HotKeyConfiguration> currentConfiguration_;
    std::optional<HotKeyId> currentIdentifier_;
    std::shared_ptr<GlobalHotKeyManager*> alive_;
};

}  // namespace tavrin::platform
