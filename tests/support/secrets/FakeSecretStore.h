#pragma once
// An in-memory SecretStoring for tests, with scripted failures and delays.
//
// Failures: `failNext(op, error, times)` makes the next `times` calls of
// `op` fail with `error` without touching the items; `failAlways` until
// `clearFailures()`.
// Delays, without sleeping: `hold(op)` makes later calls of `op` block until
// `release(op)`; `waitUntilHeld(op)` returns once a call is blocked there,
// so a test can act while a call is "still running".
// A locked store (`setLocked(true)`) is read only by `read`, as if through an
// unlock prompt (hold `read` to leave that prompt unanswered);
// `readWithoutPrompt` then fails with kInteractionNotAllowed. Unlocked,
// `readWithoutPrompt` is `read`.
// Thread-safe.

#include "core/secrets/SecretStoring.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace tavrin::testing {

class FakeSecretStore : public platform::SecretStoring {
public:
    enum class Operation { save, read, contains, remove };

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

    void failNext(Operation op, platform::SecretStoreError error, int times = 1);
    void failAlways(Operation op, platform::SecretStoreError error);
    void clearFailures();
    void setLocked(bool locked);

    void hold(Operation op);
    void release(Operation op);
    void waitUntilHeld(Operation op);

    void put(std::string_view service, std::string_view account, std::string_view secret);
    std::optional<std::string> item(std::string_view service, std::string_view account) const;
    int calls(Operation op) const;

private:
    struct Script {
        std::optional<platform::SecretStoreError> error;
        int remaining = 0;  // < 0: always
        bool held = false;
        int waiting = 0;
        int calls = 0;
    };
    // Counts the call, blocks while held, then gives the scripted error.
    std::optional<platform::SecretStoreError> enter(Operation op);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<Operation, Script> scripts_;
    std::map<std::pair<std::string, std::string>, std::string> items_;
    bool locked_ = false;
};

}  // namespace tavrin::testing
