/*
 * Tests a one-shot: a producer end that delivers a value and a waiter end that a task awaits,
 * optionally with a time limit. The first of value, time-out, cancellation or loss of the producer
 * settles the wait, and resume() returns whether its value was the one taken. Most checks run on a
 * virtual clock and a pumped executor so that the order of events is exact. The last one repeats
 * the race between value and timer on real threads.
 */
#include "core/async/ManualExecutor.h"
#include "core/async/OneShot.h"
#include "core/async/SerialExecutor.h"
#include "core/async/Spawn.h"
#include "core/async/SteadyClock.h"
#include "core/async/VirtualClock.h"

#include "PumpUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using Result = std::expected<int, OneShotEnd>;

// Runs one wait on a one-shot gate with a 2.5 s limit on a virtual clock.
struct GateFixture {
    // Declared before `clock`, which is built on it; members are destroyed in reverse, so the
    // clock also goes before the executor it pumps.
    ManualExecutor main;
    VirtualClock clock{main};
    std::optional<Result> result;
    TaskHandle handle;

    // Spawns the waiting task, pumps until it is suspended in wait(), and returns the producer
    // end. The task writes to `result` through `this`, so the fixture must stay in place while the
    // task lives.
    OneShot<int> start() {
        auto [continuation, waiter] = makeOneShot<int>();
        handle = spawn(main, [this, waiter = std::move(waiter)]() mutable -> Task<> {
            result = co_await waiter.wait(clock, 2500ms);
        });
        main.runUntilIdle();
        return continuation;
    }
};

TEST(OneShotTest, FirstOutcomeWinsAndLaterResumesAreIgnored) {
    struct Case {
        const char* name;
        void (*act)(GateFixture&, OneShot<int>&);
        Result expected;
    };
    const Case cases[] = {
        {"value", [](GateFixture&, OneShot<int>& c) { EXPECT_TRUE(c.resume(7)); }, 7},
        {"double resume", [](GateFixture&, OneShot<int>& c) {
             EXPECT_TRUE(c.resume(1));
             EXPECT_FALSE(c.resume(2));
         }, 1},
        {"value just before the limit", [](GateFixture& f, OneShot<int>& c) {
             // One millisecond short of the 2500 ms limit, so the value is in time. The further
             // second moves past the limit and must not turn the result into a time-out.
             f.clock.advance(2499ms);
             EXPECT_TRUE(c.resume(3));
             f.clock.advance(1s);
         }, 3},
        {"time-out drops the late value", [](GateFixture& f, OneShot<int>& c) {
             // Exactly at the limit counts as timed out, and the producer is told so by the false
             // from resume().
             f.clock.advance(2500ms);
             EXPECT_FALSE(c.resume(4));
         }, std::unexpected(OneShotEnd::timedOut)},
        {"cancellation", [](GateFixture& f, OneShot<int>& c) {
             // The cancel settles the wait at once: the resume on the next line is refused
             // although the executor has not been pumped in between.
             f.handle.cancel();
             EXPECT_FALSE(c.resume(5));
         }, std::unexpected(OneShotEnd::cancelled)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GateFixture fixture;
        OneShot<int> continuation = fixture.start();
        EXPECT_FALSE(fixture.result);
        c.act(fixture, continuation);
        fixture.main.runUntilIdle();
        ASSERT_TRUE(fixture.result);
        EXPECT_EQ(*fixture.result, c.expected);
        EXPECT_TRUE(fixture.handle.isDone());
        EXPECT_EQ(fixture.clock.pendingTimerCount(), 0u);
    }
}

TEST(OneShotTest, ProducerGoneWithoutResumingEndsTheWaitAsAbandoned) {
    GateFixture fixture;
    {
        OneShot<int> continuation = fixture.start();
        // Both copies are gone at the end of this scope, with neither resumed, and that ends the
        // wait.
        OneShot<int> copy = continuation;
    }
    fixture.main.runUntilIdle();
    EXPECT_EQ(*fixture.result, std::unexpected(OneShotEnd::abandoned));
}

TEST(OneShotTest, ValueDeliveredBeforeTheWaitIsTakenWithoutSuspending) {
    ManualExecutor main;
    auto [continuation, waiter] = makeOneShot<void>();
    // Nobody is waiting yet, so the outcome is stored in the one-shot and found later by wait().
    EXPECT_TRUE(continuation.resume());
    EXPECT_TRUE(continuation.isCompleted());
    bool delivered = false;
    spawn(main, [&, waiter = std::move(waiter)]() mutable -> Task<> {
        auto result = co_await waiter.wait();
        delivered = result.has_value();
    });
    main.runUntilIdle();
    EXPECT_TRUE(delivered);
}

TEST(OneShotTest, RacingValueAndTimerOnRealThreadsResolveExactlyOnce) {
    // Producer thread, timer thread and the waiting task's serial executor
    // all race; the outcome must be exactly one of value or time-out, and the
    // producer learns whether its value was taken.
    SteadyClock clock;
    SerialExecutor serial;
    ManualExecutor main;
    int values = 0;
    int timeouts = 0;
    for (int round = 0; round < 200; ++round) {
        auto [continuation, waiter] = makeOneShot<int>();
        std::optional<Result> result;
        auto handle = spawn(serial, [&, waiter = std::move(waiter)]() mutable -> Task<> {
            // Limits cycle from 0 to 49 microseconds, to let either side win in different rounds.
            result = co_await waiter.wait(clock, std::chrono::microseconds(round % 50));
        });
        bool delivered = false;
        std::thread producer([&, continuation = std::move(continuation)] { delivered = continuation.resume(round); });
        // After the join `delivered` can be read without a race. `result` in turn is read only
        // once the handle is done.
        producer.join();
        // The task runs on `serial`, so `main` has no jobs here and the pump merely yields until
        // the task ends.
        testing::pumpUntil(main, [&] { return handle.isDone(); });
        ASSERT_TRUE(result);
        // Producer and waiter must agree: a value on one side needs true on the other, and a
        // time-out needs false. If both or neither won, one of these checks would fail.
        if (result->has_value()) {
            EXPECT_TRUE(delivered);
            EXPECT_EQ(**result, round);
            ++values;
        } else {
            EXPECT_FALSE(delivered);
            EXPECT_EQ(result->error(), OneShotEnd::timedOut);
            ++timeouts;
        }
    }
    EXPECT_EQ(values + timeouts, 200);
}

}  // namespace
}  // namespace tavrin
