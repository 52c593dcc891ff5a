/*
 * Ties one key grab to one closure. Registration records the identifier given to the engine, a
 * press is matched against it, and the closure is looked up only when the posted job runs. A press
 * still queued at unregister() therefore does nothing, and one queued across a change of key runs
 * the newer closure.
 */
#include "platform/hotkeys/GlobalHotKeyManager.h"

#include <utility>

namespace tavrin::platform {

namespace {
// Touched on the main thread only.
std::uint32_t gIdentifierCounter = 0;
}  // namespace

GlobalHotKeyManager::GlobalHotKeyManager(HotKeyEngine& engine, Executor& mainExecutor)
    : engine_(engine), mainExecutor_(mainExecutor), alive_(std::make_shared<GlobalHotKeyManager*>(this)) {}

GlobalHotKeyManager::~GlobalHotKeyManager() { unregister(); }

std::uint32_t GlobalHotKeyManager::identifierCounter() { return gIdentifierCounter; }
void GlobalHotKeyManager::setIdentifierCounterForTesting(std::uint32_t value) { gIdentifierCounter = value; }

std::uint32_t GlobalHotKeyManager::nextIdentifier() {
    std::uint32_t next = gIdentifierCounter + 1;
    // After 0xFFFFFFFF the unsigned sum wraps to 0, so counting restarts at 1.
    if (next == 0) next = 1;
    gIdentifierCounter = next;
    return next;
}

std::expected<void, HotKeyRegistrationError> GlobalHotKeyManager::registerHotKey(
    const HotKeyConfiguration& configuration, std::function<void()> onPress) {
    if (currentIdentifier_ && currentConfiguration_ == configuration) {
        onPress_ = std::move(onPress);
        return {};
    }
    onPress_ = std::move(onPress);
    // The handler stays installed when the grab below fails, so a retry does not install a second
    // one.
    if (!handler_) {
        auto installed = engine_.installHandler([this](std::uint32_t identifier) { return handlePress(identifier); });
        if (!installed) return std::unexpected(installed.error());
        handler_ = *installed;
    }
    const std::uint32_t identifier = nextIdentifier();
    if (auto registered = engine_.registerHotKey(configuration, identifier); !registered) {
        return std::unexpected(registered.error());
    }
    // This must come before the assignments below: currentIdentifier_ still names the old key
    // here.
    if (currentIdentifier_) engine_.unregisterHotKey(currentIdentifier_->identifier);
    currentConfiguration_ = configuration;
    currentIdentifier_ = HotKeyId{kSignature, identifier};
    return {};
}

void GlobalHotKeyManager::unregister() {
    if (currentIdentifier_) engine_.unregisterHotKey(currentIdentifier_->identifier);
    if (handler_) engine_.removeHandler(*handler_);
    handler_.reset();
    onPress_ = nullptr;
    currentConfiguration_.reset();
    currentIdentifier_.reset();
}

bool GlobalHotKeyManager::handlePress(std::uint32_t identifier) {
    if (!currentIdentifier_ || currentIdentifier_->identifier != identifier) return false;
    // The job holds only a weak pointer, so a queued press does not keep alive_ going; once the
    // manager is destroyed, lock() gives null and the job returns before touching it.
    std::weak_ptr<GlobalHotKeyManager*> weak = alive_;
    mainExecutor_.post([weak] {
        auto alive = weak.lock();
        if (!alive) return;
        GlobalHotKeyManager& self = **alive;
        if (self.onPress_) {
            auto action = self.onPress_;  // the action may re-register and replace onPress_
            action();
        }
    });
    // True means the press was taken, even if the job later finds no closure to run.
    return true;
}

}  // namespace tavrin::platform
