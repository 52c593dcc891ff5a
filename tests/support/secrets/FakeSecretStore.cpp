/*
 * Keeps secrets in a map keyed by service and account, and lets a test script how each kind of
 * call behaves. Calls of save, read, contains and remove first pass through enter, which counts
 * them, may block them and may hand back an error; the map is touched only after that. One mutex
 * guards the items, the scripts and the locked flag, and one condition variable serves both
 * blocked calls and tests waiting for them. The mutex is not recursive, so it must be free
 * whenever enter or item is called.
 */
#include "support/secrets/FakeSecretStore.h"

#include "core/secrets/SecretStatus.h"

namespace tavrin::testing {

using platform::SecretStoreError;

namespace {
std::pair<std::string, std::string> keyOf(std::string_view service, std::string_view account) {
    return {std::string(service), std::string(account)};
}
}  // namespace

std::optional<SecretStoreError> FakeSecretStore::enter(Operation op) {
    std::unique_lock lock(mutex_);
    Script& script = scripts_[op];
    // Counted before any blocking, so calls() already includes a call that is still held.
    ++script.calls;
    if (script.held) {
        ++script.waiting;
        changed_.notify_all();
        // The wait gives up the mutex, so a test can still change scripts and items while the call
        // is blocked.
        changed_.wait(lock, [&] { return !scripts_[op].held; });
        --scripts_[op].waiting;
    }
    // The error is looked up after the wait, so a failure scripted while the call was held applies
    // to that same call.
    Script& now = scripts_[op];
    if (!now.error || now.remaining == 0) return std::nullopt;
    // After failNext with times 2, remaining goes 2, 1, 0 and the third call passes; -1 is never
    // decremented, so it fails until cleared.
    if (now.remaining > 0) --now.remaining;
    return now.error;
}

std::expected<void, SecretStoreError> FakeSecretStore::save(std::string_view secret, std::string_view service,
                                                            std::string_view account) {
    if (auto error = enter(Operation::save)) return std::unexpected(*error);
    std::lock_guard lock(mutex_);
    items_[keyOf(service, account)] = std::string(secret);
    return {};
}

std::expected<std::optional<std::string>, SecretStoreError> FakeSecretStore::read(std::string_view service,
                                                                                  std::string_view account) {
    if (auto error = enter(Operation::read)) return std::unexpected(*error);
    return item(service, account);
}

std::expected<std::optional<std::string>, SecretStoreError> FakeSecretStore::readWithoutPrompt(
    std::string_view service, std::string_view account) {
    {
        // The inner scope frees the mutex before read, which locks it again. A locked store
        // returns here, so the call is not counted as a read and cannot be held.
        std::lock_guard lock(mutex_);
        if (locked_) {
            return std::unexpected(SecretStoreError(
                platform::KeychainStoreError::unexpectedStatus(platform::secret_status::kInteractionNotAllowed)));
        }
    }
    return read(service, account);
}

void FakeSecretStore::setLocked(bool locked) {
    std::lock_guard lock(mutex_);
    locked_ = locked;
}

std::expected<bool, SecretStoreError> FakeSecretStore::contains(std::string_view service, std::string_view account) {
    if (auto error = enter(Operation::contains)) return std::unexpected(*error);
    return item(service, account).has_value();
}

std::expected<void, SecretStoreError> FakeSecretStore::remove(std::string_view service, std::string_view account) {
    if (auto error = enter(Operation::remove)) return std::unexpected(*error);
    std::lock_guard lock(mutex_);
    // Erasing a missing key does nothing, so removing an absent item succeeds.
    items_.erase(keyOf(service, account));
    return {};
}

void FakeSecretStore::failNext(Operation op, SecretStoreError error, int times) {
    std::lock_guard lock(mutex_);
    scripts_[op].error = error;
    scripts_[op].remaining = times;
}

void FakeSecretStore::failAlways(Operation op, SecretStoreError error) {
    std::lock_guard lock(mutex_);
    scripts_[op].error = error;
    scripts_[op].remaining = -1;
}

void FakeSecretStore::clearFailures() {
    std::lock_guard lock(mutex_);
    for (auto& [op, script] : scripts_) {
        script.error.reset();
        script.remaining = 0;
    }
}

void FakeSecretStore::hold(Operation op) {
    std::lock_guard lock(mutex_);
    scripts_[op].held = true;
}

void FakeSecretStore::release(Operation op) {
    {
        std::lock_guard lock(mutex_);
        scripts_[op].held = false;
    }
    // Waiters for different operations share the condition variable, so all are woken and each
    // rechecks its own condition.
    changed_.notify_all();
}

void FakeSecretStore::waitUntilHeld(Operation op) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return scripts_[op].waiting > 0; });
}

void FakeSecretStore::put(std::string_view service, std::string_view account, std::string_view secret) {
    std::lock_guard lock(mutex_);
    items_[keyOf(service, account)] = std::string(secret);
}

std::optional<std::string> FakeSecretStore::item(std::string_view service, std::string_view account) const {
    std::lock_guard lock(mutex_);
    auto it = items_.find(keyOf(service, account));
    if (it == items_.end()) return std::nullopt;
    return it->second;
}

int FakeSecretStore::calls(Operation op) const {
    std::lock_guard lock(mutex_);
    auto it = scripts_.find(op);
    return it == scripts_.end() ? 0 : it->second.calls;
}

}  // namespace tavrin::testing
