/*
 * Checks a secret engine that puts off making its real connection until the first call needs it.
 * The connection comes from a function given to the constructor, which returns either an engine or
 * an error, and the tests count how often it runs. In the first test it returns an engine in
 * memory and eight threads call at once; in the second it fails. Either way the outcome of the
 * single attempt has to serve the calls that follow.
 */
#include "platform/secrets/ConnectOnFirstUseSecretEngine.h"

#include "core/secrets/SecretStatus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

namespace tavrin::platform {
namespace {

// Items in memory, keyed by service and account.
class MemoryEngine final : public SecretEngine {
public:
    std::expected<void, KeychainStoreError> store(std::string_view service, std::string_view account,
                                                  std::span<const std::uint8_t> secret) override {
        // The racing test calls store from eight threads on one engine, and a std::map must not be
        // changed by several threads at once.
        std::lock_guard guard(lock_);
        items_[{std::string(service), std::string(account)}] = Bytes(secret.begin(), secret.end());
        return {};
    }
    std::expected<std::optional<Bytes>, KeychainStoreError> lookup(std::string_view service,
                                                                   std::string_view account) override {
        std::lock_guard guard(lock_);
        const auto found = items_.find({std::string(service), std::string(account)});
        // A missing item is a success holding an empty optional, not an error, so callers test two
        // levels, as in "found && *found" below.
        if (found == items_.end()) return std::optional<Bytes>();
        return std::optional<Bytes>(found->second);
    }
    std::expected<bool, KeychainStoreError> exists(std::string_view service, std::string_view account) override {
        std::lock_guard guard(lock_);
        return items_.contains({std::string(service), std::string(account)});
    }
    std::expected<void, KeychainStoreError> erase(std::string_view service, std::string_view account) override {
        std::lock_guard guard(lock_);
        // Erasing an item that is not there also succeeds.
        items_.erase({std::string(service), std::string(account)});
        return {};
    }

private:
    std::mutex lock_;
    std::map<std::pair<std::string, std::string>, Bytes> items_;
};

TEST(ConnectOnFirstUseSecretEngine, ConnectsOnceOnTheFirstCallEvenWhenCallsRace) {
    // Atomic because a second connection attempt, the very thing this test looks for, could run on
    // another thread at the same time.
    std::atomic<int> connections = 0;
    ConnectOnFirstUseSecretEngine engine([&]() -> std::expected<std::unique_ptr<SecretEngine>, KeychainStoreError> {
        ++connections;
        // Gives the other threads a chance to arrive while the connection is still being made.
        std::this_thread::yield();
        return std::make_unique<MemoryEngine>();
    });
    EXPECT_EQ(connections, 0);

    std::vector<std::thread> callers;
    for (int i = 0; i < 8; ++i) {
        callers.emplace_back([&engine, i] {
            const Bytes secret{static_cast<std::uint8_t>(i)};
            ASSERT_TRUE(engine.store("service", "account-" + std::to_string(i), secret));
        });
    }
    for (auto& caller : callers) caller.join();

    EXPECT_EQ(connections, 1);
    const auto found = engine.lookup("service", "account-3");
    ASSERT_TRUE(found && *found);
    EXPECT_EQ(**found, Bytes{3});
    EXPECT_TRUE(engine.exists("service", "account-7").value_or(false));
    ASSERT_TRUE(engine.erase("service", "account-7"));
    // The fallback is the value that fails the check, so an error cannot pass for "absent"; the
    // exists check above uses false for the same reason.
    EXPECT_FALSE(engine.exists("service", "account-7").value_or(true));
    EXPECT_EQ(connections, 1);
}

TEST(ConnectOnFirstUseSecretEngine, AFailedConnectionFailsEveryCallWithItsErrorAndIsNotRetried) {
    int connections = 0;
    const auto absent = KeychainStoreError::unexpectedStatus(secret_status::kNotAvailable);
    ConnectOnFirstUseSecretEngine engine([&]() -> std::expected<std::unique_ptr<SecretEngine>, KeychainStoreError> {
        ++connections;
        return std::unexpected(absent);
    });
    const Bytes secret{1, 2};
    const auto lookedUp = engine.lookup("service", "account");
    const auto stored = engine.store("service", "account", secret);
    const auto present = engine.exists("service", "account");
    const auto erased = engine.erase("service", "account");
    // Each of these converts to true when it holds a value, even a false one. The check must come
    // before the loop, since error() may not be called on a result that has a value.
    ASSERT_FALSE(lookedUp || stored || present || erased);
    for (const auto& error : {lookedUp.error(), stored.error(), present.error(), erased.error()}) {
        EXPECT_EQ(error, absent);
    }
    EXPECT_EQ(connections, 1);
}

}  // namespace
}  // namespace tavrin::platform
