#pragma once
// A SecretStoring that never keeps a reader waiting longer than `timeout`.
//
// A read or a presence check runs on the store's private worker thread; the
// caller waits on a condition variable for at most `timeout` and then gives
// up with readTimedOut / containsTimedOut. The abandoned call may still be
// running (a keyring waiting for the user to unlock it), so the store stays
// busy until it really returns: meanwhile every save, read, contains and
// remove fails at once with `operationPending`, and the late result is
// dropped. Save and remove run on the caller's thread, unbounded, and also
// hold the store busy while they run. One operation at a time, across all
// threads.
//
// `waitUntilIdle()` blocks until the store is idle (at once when it is);
// `whenIdle(callback)` calls back when it is (at once, on the caller's
// thread, when idle; else on the thread that ends the busy operation, in
// order of arrival). Errors of the wrapped store pass through unchanged.
//
// Create it with std::make_shared; it is shared by its owner and the owner's
// tasks. Destroying it while an abandoned call is still running does not
// wait for that call: the worker finishes it in the background.

#include "core/secrets/SecretStoring.h"

#include <chrono>
#include <functional>
#include <memory>

namespace tavrin {

class BoundedSecretStore final : public platform::SecretStoring {
public:
    BoundedSecretStore(std::shared_ptr<platform::SecretStoring> base, std::chrono::duration<double> timeout);
    ~BoundedSecretStore() override;
    BoundedSecretStore(const BoundedSecretStore&) = delete;
    BoundedSecretStore& operator=(const BoundedSecretStore&) = delete;

    std::expected<void, platform::SecretStoreError> save(std::string_view secret, std::string_view service,
                                                         std::string_view account) override;
    std::expected<std::optional<std::string>, platform::SecretStoreError> read(std::string_view service,
                                                                               std::string_view account) override;
    std::expected<std::optional<std::string>, platform::SecretStoreError> readWithoutPrompt(
        std::string_view service, std::string_view account) override;
    std::expected<bool, platform::SecretStoreError> contains(std::string_view service,
                                                             std::string_view account) override;
    std::expected<void, platform::SecretStoreError> remove(std::string_view service,
                                                           std::string_view account) override;

    bool isBusy() const;
    void waitUntilIdle() const;
    void whenIdle(std::function<void()> callback) const;
    std::chrono::duration<double> timeout() const { return timeout_; }

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::chrono::duration<double> timeout_;
};

}  // namespace tavrin
