/*
 * Exercises sleeps and timers on two clocks: a virtual one moved by advance(), and a steady one
 * that follows real time and fires from its own thread. Tasks are spawned on a ManualExecutor,
 * which has to be pumped once before time moves or a cancel arrives, because a task has no timer
 * until its body reaches the sleep. A VirtualClock built without an executor leaves woken tasks
 * queued for the next pump, while one built with an executor pumps it during advance(). A
 * cancelled sleep returns normally, so a task that cares must look at its token.
 */
#include "core/async/CancellationSource.h"
#include "core/async/ManualExecutor.h"
#include "core/async/Spawn.h"
#include "core/async/SteadyClock.h"
#include "core/async/VirtualClock.h"

#include "PumpUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <thread>
#include <string>
#include <vector>

namespace tavrin {
namespace {

using namespace std::chrono_literals;

TEST(VirtualClockTest, SleepersWakeInDueOrderThenSchedulingOrder) {
    struct Sleeper {
        std::string name;
        Clock::Duration duration;
    };
    const std::vector<Sleeper> sleepers = {{"c", 30ms}, {"a1", 10ms}, {"b", 20ms}, {"a2", 10ms}};

    ManualExecutor main;
    VirtualClock clock;
    const auto start = clock.now();
    std::vector<std::string> woke;
    std::vector<Clock::Duration> at;
    for (const auto& sleeper : sleepers) {
        // `sleeper` is captured by copy because the task runs after the loop has ended, when a
        // reference to the loop variable would dangle.
        spawn(main, [&, sleeper]() -> Task<> {
            co_await clock.sleep(sleeper.duration);
            woke.push_back(sleeper.name);
            at.push_back(clock.now() - start);
        });
    }
    main.runUntilIdle();
    EXPECT_EQ(clock.pendingTimerCount(), 4u);

    clock.advance(9ms);
    main.runUntilIdle();
    EXPECT_TRUE(woke.empty());

    clock.advance(21ms);  // to 30 ms: everyone is due; resumed on the main executor
    EXPECT_TRUE(woke.empty());
    main.runUntilIdle();
    // The two 10 ms sleepers are due together, so their spawn order decides: "a1" before "a2". "c"
    // was spawned first but is due last.
    EXPECT_EQ(woke, (std::vector<std::string>{"a1", "a2", "b", "c"}));
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

TEST(VirtualClockTest, PumpedClockWakesChainedSleepsWithinOneAdvance) {
    ManualExecutor main;
    VirtualClock clock(main);
    const auto start = clock.now();
    std::vector<Clock::Duration> wakes;
    spawn(main, [&]() -> Task<> {
        for (int i = 0; i < 3; ++i) {
            co_await clock.sleep(100ms);
            wakes.push_back(clock.now() - start);
        }
    });
    main.runUntilIdle();
    // Each sleep starts when the previous one wakes, so the clock has to stop at 100 ms and 200 ms
    // on the way to let the task queue its next timer. Jumping straight to 250 ms would record the
    // wrong wake times. The third sleep is due at 300 ms, which the later 50 ms step reaches.
    clock.advance(250ms);
    EXPECT_EQ(wakes, (std::vector<Clock::Duration>{100ms, 200ms}));
    EXPECT_EQ(clock.now() - start, 250ms);
    clock.advance(50ms);
    EXPECT_EQ(wakes.size(), 3u);
}

TEST(VirtualClockTest, CancelledSleepResumesAtOnceWithoutTheClockMoving) {
    ManualExecutor main;
    VirtualClock clock;
    bool woke = false;
    auto handle = spawn(main, [&]() -> Task<> {
        co_await clock.sleep(4s);
        woke = true;
    });
    main.runUntilIdle();
    handle.cancel();
    main.runUntilIdle();
    EXPECT_TRUE(woke);
    EXPECT_TRUE(handle.isDone());
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

TEST(VirtualClockTest, SleepsThatNeedNotWaitDoNotSuspend) {
    ManualExecutor main;
    VirtualClock clock;
    CancellationSource cancelled;
    cancelled.cancel();
    int finished = 0;
    // Three waits that are over before they begin: zero length, negative length, and a 10 s sleep
    // whose token is already cancelled. The clock is never advanced, so a task that did suspend
    // would leave `finished` below 3.
    for (auto [duration, token] : {std::pair{0s, CancellationToken()}, std::pair{-1s, CancellationToken()},
                                   std::pair{10s, cancelled.token()}}) {
        spawn(main, [&, duration, token]() -> Task<> {
            co_await clock.sleep(duration, token);
            ++finished;
        });
    }
    main.runUntilIdle();
    EXPECT_EQ(finished, 3);
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

TEST(VirtualClockTest, ReplacingATimerTaskNeverLetsTheOldOneAct) {
    // A newer notice cancels the old timer task; the old one must not clear it.
    ManualExecutor main;
    VirtualClock clock(main);
    std::string notice;
    TaskHandle timer;
    auto show = [&](std::string text) {
        notice = text;
        // On the first call the handle is still a default one. Later calls wake the previous task,
        // which then runs in the pump below.
        timer.cancel();
        timer = spawn(main, [&](CancellationToken token) -> Task<> {
            co_await clock.sleep(4s, token);
            // The cancelled task also comes back from its sleep, so without this test it would
            // clear the newer notice.
            if (token.isCancelled()) co_return;
            notice.clear();
        });
        main.runUntilIdle();
    };
    show("first");
    clock.advance(3s);
    show("second");
    // Now at 6 s: past the 4 s when the first timer would have ended, but short of the second one,
    // which began at 3 s and ends at 7 s.
    clock.advance(3s);
    EXPECT_EQ(notice, "second");
    clock.advance(1s);
    EXPECT_EQ(notice, "");
}

TEST(SteadyClockTest, CancellationFromAnotherThreadEndsALongSleep) {
    ManualExecutor main;
    SteadyClock clock;
    bool woke = false;
    auto handle = spawn(main, [&]() -> Task<> {
        co_await clock.sleep(1h);
        woke = true;
    });
    main.runUntilIdle();
    std::thread canceller([&] { handle.cancel(); });
    testing::pumpUntil(main, [&] { return handle.isDone(); });
    canceller.join();
    EXPECT_TRUE(woke);
}

TEST(SteadyClockTest, SleepEndsExactlyOnceWhenTimerAndCancellationRace) {
    SteadyClock clock;
    ManualExecutor main;
    int resumed = 0;
    for (int round = 0; round < 200; ++round) {
        auto handle = spawn(main, [&clock, &resumed, round]() -> Task<> {
            // Lengths cycle from 0 to 39 microseconds, so over the rounds the timer may expire
            // before, during or after the cancel from the other thread.
            co_await clock.sleep(std::chrono::microseconds(round % 40));
            ++resumed;
        });
        main.runUntilIdle();
        std::thread canceller([handle] { handle.cancel(); });
        testing::pumpUntil(main, [&] { return handle.isDone(); });
        canceller.join();
        main.runUntilIdle();  // a second resumption would run (and crash) here
    }
    EXPECT_EQ(resumed, 200);
}

TEST(SteadyClockTest, DueTimersFireInDueOrderAndCancelledOnesNever) {
    SteadyClock clock;
    std::latch scheduled(1);
    std::vector<int> order;  // written by the timer thread, read once `fired` says so
    std::atomic<int> fired{0};
    const auto now = clock.now();
    // Holds the timer thread until every timer below is in its queue.
    auto hold = clock.schedule(now - 100s, [&] { scheduled.wait(); });
    std::vector<Timer> timers;
    for (int i : {3, 1, 2}) {
        // The due times are 7, 9 and 8 s in the past for 3, 1 and 2, so due order is 1, 2, 3 and
        // differs from the order of scheduling.
        timers.push_back(clock.schedule(now - std::chrono::seconds(10 - i), [&, i] {
            order.push_back(i);
            fired.fetch_add(1, std::memory_order_release);
        }));
    }
    // Due 20 s ago, ahead of the three above; had the cancel not worked, 0 would come first in
    // `order`.
    auto cancelled = clock.schedule(now - 20s, [&] { order.push_back(0); });
    cancelled.cancel();
    scheduled.count_down();
    while (fired.load(std::memory_order_acquire) < 3) std::this_thread::yield();
    EXPECT_FALSE(timers.back().isPending());
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

}  // namespace
}  // namespace tavrin
