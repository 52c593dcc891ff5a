/*
 * Checks cancellation callbacks and generation numbers. A source hands out tokens, and a callback
 * registered on a token runs inside cancel(), on the cancelling thread, or straight away if the
 * cancel came first. The registration returned by onCancel() is kept in a local because resetting
 * it withdraws the callback.
 */
#include "core/async/CancellationSource.h"
#include "core/async/Generation.h"

#include <gtest/gtest.h>

#include <thread>

namespace tavrin {
namespace {

TEST(CancellationTest, CallbacksRunOnceWhetherRegisteredBeforeOrAfterCancel) {
    CancellationSource source;
    CancellationToken token = source.token();
    int before = 0;
    int after = 0;
    int removed = 0;
    auto first = token.onCancel([&] { ++before; });
    auto dropped = token.onCancel([&] { ++removed; });
    // Withdrawn before the cancel, so `removed` must still be 0 at the end.
    dropped.reset();

    EXPECT_FALSE(token.isCancelled());
    EXPECT_TRUE(source.cancel());
    EXPECT_FALSE(source.cancel());
    EXPECT_TRUE(token.isCancelled());

    auto late = token.onCancel([&] { ++after; });  // runs at once
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);
    EXPECT_EQ(removed, 0);
}

TEST(CancellationTest, DefaultTokenNeverCancels) {
    CancellationToken token;
    int calls = 0;
    auto registration = token.onCancel([&] { ++calls; });
    EXPECT_FALSE(token.isCancelled());
    EXPECT_FALSE(token.canBeCancelled());
    EXPECT_EQ(calls, 0);
}

TEST(CancellationTest, CancelFromAnotherThreadRunsCallbackThere) {
    CancellationSource source;
    std::thread::id ranOn;
    auto registration = source.token().onCancel([&] { ranOn = std::this_thread::get_id(); });
    std::thread canceller([&] { source.cancel(); });
    // Read before the join: a joined thread reports the default id, which is also what `ranOn`
    // holds if the callback never ran.
    std::thread::id cancellerId = canceller.get_id();
    canceller.join();
    EXPECT_EQ(ranOn, cancellerId);
}

TEST(GenerationTest, OnlyTheLatestGenerationIsCurrent) {
    Generation generation;
    const auto first = generation.next();
    EXPECT_TRUE(generation.isCurrent(first));
    const auto second = generation.next();
    EXPECT_NE(first, second);
    EXPECT_FALSE(generation.isCurrent(first));
    EXPECT_TRUE(generation.isCurrent(second));
    EXPECT_EQ(generation.current(), second);
}

}  // namespace
}  // namespace tavrin
