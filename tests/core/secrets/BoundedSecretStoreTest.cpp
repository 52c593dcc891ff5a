/*
 * Checks a wrapper that puts a time limit on calls to a secret store and lets one call through at
 * a time. A fake store that can hold a call back stands in for the slow keyring. When the limit
 * passes, the caller gets a timeout error, but the wrapped call goes on and the wrapper stays
 * busy, refusing further calls until it returns. The tests steer this by holding an operation,
 * making the call, checking the busy state, then releasing it.
 */
#include "core/secrets/BoundedSecretStore.h"

#include "core/secrets/SecretStatus.h"
#include "support/secrets/FakeSecretStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace tavrin {
namespace {

using ReadResult = std::expected<std::optional<std::string>, platform::SecretStoreError>;

using platform::BoundedSecretStoreError;
using platform::KeychainStoreError;
using platform::SecretStoreError;
using testing::FakeSecretStore;
using Op = FakeSecretStore::Operation;
using namespace std::chrono_literals;

const SecretStoreError kPending(BoundedSecretStoreError::operationPending());

// Long enough never to expire in a test that expects an answer.
constexpr std::chrono::duration<double> kPatient = 60s;
// Expires at once for a call the fake holds back; nothing else waits on it.
constexpr std::chrono::duration<double> kImpatient = 1ms;

TEST(BoundedSecretStore, AnswersWithinTheTimeOutAndIsIdleAfterwards) {
    auto base = std::make_shared<FakeSecretStore>();
    base->put("svc", "acc", "value");
    BoundedSecretStore store(base, kPatient);

    EXPECT_EQ(store.read("svc", "acc"), ReadResult("value"));
    EXPECT_FALSE(store.isBusy());
    // A missing item is a successful read with no value, not an error.
    EXPECT_EQ(store.read("svc", "none"), ReadResult(std::nullopt));
    EXPECT_EQ(store.contains("svc", "acc"), true);
    ASSERT_TRUE(store.save("new", "svc", "acc"));
    EXPECT_EQ(base->item("svc", "acc"), "new");
    ASSERT_TRUE(store.remove("svc", "acc"));
    EXPECT_FALSE(base->item("svc", "acc"));
    EXPECT_FALSE(store.isBusy());
}

TEST(BoundedSecretStore, ErrorsOfTheWrappedStorePassThroughUnchanged) {
    auto base = std::make_shared<FakeSecretStore>();
    BoundedSecretStore store(base, kPatient);
    const SecretStoreError failure(KeychainStoreError::unexpectedStatus(platform::secret_status::kAuthFailed));
    // Queues one failure for each operation, so every call below uses up its own.
    for (Op op : {Op::save, Op::read, Op::contains, Op::remove}) base->failNext(op, failure);

    EXPECT_EQ(store.read("s", "a").error(), failure);
    EXPECT_EQ(store.contains("s", "a").error(), failure);
    EXPECT_EQ(store.save("v", "s", "a").error(), failure);
    EXPECT_EQ(store.remove("s", "a").error(), failure);
    // A failed call has still returned, so it must not leave the store busy.
    EXPECT_FALSE(store.isBusy());
}

TEST(BoundedSecretStore, TimedOutCallKeepsTheStoreBusyUntilItReallyReturns) {
    for (Op slow : {Op::read, Op::contains}) {
        auto base = std::make_shared<FakeSecretStore>();
        base->put("svc", "acc", "late value");
        BoundedSecretStore store(base, kImpatient);
        base->hold(slow);

        if (slow == Op::read) {
            // The error carries the limit in seconds as a double: 1ms becomes 0.001.
            EXPECT_EQ(store.read("svc", "acc").error(),
                      SecretStoreError(BoundedSecretStoreError::readTimedOut(kImpatient.count())));
        } else {
            EXPECT_EQ(store.contains("svc", "acc").error(),
                      SecretStoreError(BoundedSecretStoreError::containsTimedOut(kImpatient.count())));
        }
        // The time limit can pass before the worker has entered the fake, so wait for it to arrive
        // there before checking the busy state.
        base->waitUntilHeld(slow);
        EXPECT_TRUE(store.isBusy());

        // Every operation is refused at once, and none reaches the keyring.
        EXPECT_EQ(store.read("svc", "acc").error(), kPending);
        EXPECT_EQ(store.contains("svc", "acc").error(), kPending);
        EXPECT_EQ(store.save("other", "svc", "acc").error(), kPending);
        EXPECT_EQ(store.remove("svc", "acc").error(), kPending);
        // Only save and remove are counted, because the slow read or contains did reach the fake
        // once.
        EXPECT_EQ(base->calls(Op::save) + base->calls(Op::remove), 0);
        EXPECT_EQ(base->item("svc", "acc"), "late value");

        base->release(slow);
        // Releasing merely lets the held call continue; the store turns idle when that call has
        // returned, so wait before checking.
        store.waitUntilIdle();
        EXPECT_FALSE(store.isBusy());
        EXPECT_TRUE(store.save("after", "svc", "acc"));  // usable again
    }
}

TEST(BoundedSecretStore, IdleWaitersResumeInOrderWhenTheBusyCallEnds) {
    auto base = std::make_shared<FakeSecretStore>();
    BoundedSecretStore store(base, kImpatient);

    // On an idle store the callback runs at once, on this thread.
    bool immediate = false;
    store.whenIdle([&] { immediate = true; });
    EXPECT_TRUE(immediate);

    base->hold(Op::read);
    // This read times out and leaves the store busy, so the callbacks below are queued instead of
    // run at once.
    EXPECT_FALSE(store.read("s", "a"));
    std::vector<int> order;
    // The callbacks may run on a thread other than this one, so the list needs a lock.
    std::mutex orderLock;
    for (int i = 0; i < 3; ++i) {
        store.whenIdle([&, i] {
            std::lock_guard guard(orderLock);
            order.push_back(i);
        });
    }
    auto blocked = std::async(std::launch::async, [&] { store.waitUntilIdle(); });
    // The read is still held, so no callback can have run yet.
    EXPECT_TRUE(order.empty());

    base->release(Op::read);
    blocked.get();
    store.waitUntilIdle();
    std::lock_guard guard(orderLock);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST(BoundedSecretStore, OneOperationAtATimeAcrossThreads) {
    auto base = std::make_shared<FakeSecretStore>();
    BoundedSecretStore store(base, kPatient);
    base->hold(Op::save);
    // The patient limit keeps this save waiting on its own thread for as long as the fake holds
    // it.
    auto saving = std::async(std::launch::async, [&] { return store.save("v", "s", "a"); });
    // Without this wait, the read below could get in before the save.
    base->waitUntilHeld(Op::save);

    EXPECT_TRUE(store.isBusy());
    EXPECT_EQ(store.read("s", "a").error(), kPending);
    // The refused read never reached the wrapped store.
    EXPECT_EQ(base->calls(Op::read), 0);

    base->release(Op::save);
    EXPECT_TRUE(saving.get());
    EXPECT_EQ(store.read("s", "a"), ReadResult("v"));
}

TEST(BoundedSecretStore, GoingAwayDoesNotWaitForAnAbandonedCall) {
    auto base = std::make_shared<FakeSecretStore>();
    {
        BoundedSecretStore store(base, kImpatient);
        base->hold(Op::contains);
        EXPECT_FALSE(store.contains("s", "a"));
        base->waitUntilHeld(Op::contains);
    }  // returns although the wrapped call is still held
    // The store is already gone here, so the worker must keep the wrapped store alive by itself.
    // Its share shows in use_count, which drops to 1 when only this test's pointer remains.
    base->release(Op::contains);
    // The detached worker finishes and lets go of the wrapped store.
    while (base.use_count() > 1) std::this_thread::yield();
}

}  // namespace
}  // namespace tavrin
