/*
 * Keeps hot key registrations in memory and lets a test choose which ones fail and simulate
 * presses. A configuration in taken is refused at once by registerHotKey(), while one in notBound
 * is accepted and only dropped by endBatch(), which reports it through lateRefusal. Presses go
 * through the installed handlers.
 */
#include "support/hotkeys/FakeHotKeyEngine.h"

#include <algorithm>

namespace tavrin::testing {

using platform::HotKeyRegistrationError;

std::expected<platform::HotKeyEngine::HandlerId, HotKeyRegistrationError> FakeHotKeyEngine::installHandler(
    Handler handler) {
    // Counted before the failure check, so refused attempts count too.
    ++installCalls;
    if (failInstall) return std::unexpected(*failInstall);
    return handlers.add(std::move(handler));
}

void FakeHotKeyEngine::removeHandler(HandlerId handler) { handlers.remove(handler); }

std::expected<void, HotKeyRegistrationError> FakeHotKeyEngine::registerHotKey(const HotKeyConfiguration& configuration,
                                                                              std::uint32_t identifier) {
    ++registerCalls;
    if (std::ranges::find(taken, configuration) != taken.end()) {
        return std::unexpected(HotKeyRegistrationError{HotKeyRegistrationError::kHotKeyExists});
    }
    registered[identifier] = configuration;
    return {};
}

void FakeHotKeyEngine::unregisterHotKey(std::uint32_t identifier) { registered.erase(identifier); }

void FakeHotKeyEngine::beginBatch() { batching = true; }

void FakeHotKeyEngine::endBatch() {
    batching = false;
    ++batches;
    // Collected first, because erasing inside the loop would invalidate its iterator.
    std::vector<std::uint32_t> refused;
    for (const auto& [identifier, configuration] : registered) {
        if (std::ranges::find(notBound, configuration) != notBound.end()) refused.push_back(identifier);
    }
    for (std::uint32_t identifier : refused) {
        // Erased before the callback runs, so the callback already finds the registration gone.
        registered.erase(identifier);
        if (lateRefusal) lateRefusal(identifier);
    }
}

bool FakeHotKeyEngine::press(const HotKeyConfiguration& configuration) {
    // Only the first identifier holding the configuration is dispatched; false also results when
    // none holds it.
    for (const auto& [identifier, held] : registered) {
        if (held == configuration) return pressIdentifier(identifier);
    }
    return false;
}

// Does not consult registered, so an identifier that was never registered is dispatched as well.
bool FakeHotKeyEngine::pressIdentifier(std::uint32_t identifier) { return handlers.dispatch(identifier); }

}  // namespace tavrin::testing
