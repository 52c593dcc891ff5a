/*
 * Covers the life of a coroutine task: lazy start, awaiting children, moving between executors,
 * cancellation and destruction. spawn() takes a factory, queues the task on an executor and
 * returns a handle, so nothing happens until that executor is pumped. A child may finish on
 * another thread, but its parent resumes on the executor it was spawned on. Cancelling only sets
 * the token, which the body has to read, whereas destroying an executor or clock destroys the
 * frames still waiting in it. Tests that involve a second thread use pumpUntil(), as one pump
 * could run before the continuation has come back.
 */
#include "core/async/CurrentTask.h"
#include "core/async/Hop.h"
#include "core/async/LockOrFinish.h"
#include "core/async/ManualExecutor.h"
#include "core/async/SerialExecutor.h"
#include "core/async/Spawn.h"
#include "core/async/Task.h"
#include "core/async/VirtualClock.h"

#include "PumpUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tavrin {
namespace {

using namespace std::chrono_literals;

// Sets a flag when the frame holding it is destroyed.
struct FrameGuard {
    bool* destroyed;
    ~FrameGuard() { *destroyed = true; }
};

Task<int> answer(int value) { co_return value * 2; }

Task<std::unique_ptr<std::string>> boxed(std::string text) {
    co_return std::make_unique<std::string>(std::move(text));
}

Task<int> failing() {
    throw std::runtime_error("broken");
    // Not reached, but the co_return makes this function a coroutine, so the exception surfaces at
    // the co_await and not at the call.
    co_return 0;
}

TEST(TaskTest, SpawnedTaskStartsOnlyWhenItsExecutorRunsAndAwaitsChildren) {
    ManualExecutor main;
    std::vector<std::string> log;
    auto handle = spawn(main, [&]() -> Task<> {
        log.push_back("start");
        int doubled = co_await answer(21);
        auto text = co_await boxed("move-only");
        log.push_back(std::to_string(doubled) + " " + *text);
    });
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(handle.isDone());
    main.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"start", "42 move-only"}));
    EXPECT_TRUE(handle.isDone());
}

TEST(TaskTest, ChildExceptionIsRethrownInTheAwaitingParent) {
    ManualExecutor main;
    std::string caught;
    spawn(main, [&]() -> Task<> {
        try {
            co_await failing();
        } catch (const std::runtime_error& error) {
            caught = error.what();
        }
    });
    main.runUntilIdle();
    EXPECT_EQ(caught, "broken");
}

TEST(TaskTest, ManySynchronousChildrenDoNotGrowTheStack) {
    ManualExecutor main;
    long total = 0;
    spawn(main, [&]() -> Task<> {
        // Each child finishes without suspending. If every one resumed its parent by a nested
        // call, 50,000 rounds would pile up on the stack. Each adds 1 * 2, hence 100,000.
        for (int i = 0; i < 50000; ++i) total += co_await answer(1);
    });
    main.runUntilIdle();
    EXPECT_EQ(total, 100000);
}

// Ends on the serial thread and returns that thread's id, leaving the way back to the awaiting
// parent.
Task<std::thread::id> workOn(SerialExecutor& serial) {
    co_await hop(serial);
    co_return std::this_thread::get_id();
}

TEST(TaskTest, ParentContinuesOnItsOwnExecutorAfterAChildHopsAway) {
    ManualExecutor main;
    SerialExecutor serial;
    std::thread::id childThread;
    std::thread::id parentThread;
    auto handle = spawn(main, [&]() -> Task<> {
        childThread = co_await workOn(serial);
        parentThread = std::this_thread::get_id();
        Executor& here = co_await currentExecutor();
        EXPECT_EQ(&here, &main);
    });
    testing::pumpUntil(main, [&] { return handle.isDone(); });
    EXPECT_NE(childThread, std::this_thread::get_id());
    EXPECT_EQ(parentThread, std::this_thread::get_id());
}

TEST(TaskTest, HopMovesTheTaskAndRunsThereInOrder) {
    ManualExecutor main;
    std::vector<std::string> log;
    std::thread::id onSerial;
    auto handle = spawn(main, [&]() -> Task<> {
        // Lives in the coroutine frame, so the hop back to `main` has to come before the end of
        // the body. Otherwise the executor would be destroyed from within one of its own jobs.
        SerialExecutor serial;
        co_await hop(serial);
        onSerial = std::this_thread::get_id();
        co_await hop(main);
        log.push_back("back");
    });
    testing::pumpUntil(main, [&] { return handle.isDone(); });
    EXPECT_NE(onSerial, std::this_thread::get_id());
    EXPECT_EQ(log, (std::vector<std::string>{"back"}));
}

TEST(TaskTest, CancellationIsCooperativeAndVisibleThroughTheTaskToken) {
    ManualExecutor main;
    std::vector<bool> seen;
    auto handle = spawn(main, [&](CancellationToken token) -> Task<> {
        seen.push_back(token.isCancelled());
        co_await hop(main);
        CancellationToken current = co_await currentToken();
        seen.push_back(current.isCancelled());
    });
    // Runs just the first part, up to the hop, which queues the rest on `main` even though the
    // task is already there. The cancel thus falls between the two readings of the token.
    main.runOne();
    // Does not stop the task: the second half still runs and sees the token as cancelled.
    handle.cancel();
    EXPECT_TRUE(handle.isCancelled());
    main.runUntilIdle();
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
}

TEST(TaskTest, HandlesCompareByIdentity) {
    ManualExecutor main;
    auto first = spawn(main, []() -> Task<> { co_return; });
    auto second = spawn(main, []() -> Task<> { co_return; });
    TaskHandle copy = first;
    EXPECT_EQ(copy, first);
    EXPECT_NE(first, second);
    // A handle without a task counts as done, so code may test it before anything has been
    // spawned.
    EXPECT_TRUE(TaskHandle().isDone());
    main.runUntilIdle();
}

TEST(TaskTest, FactoryCapturesLiveUntilTheTaskEnds) {
    ManualExecutor main;
    std::string result;
    {
        // Goes out of scope before the executor is pumped, so by then the string is kept alive by
        // the factory's capture alone.
        auto text = std::make_shared<std::string>("kept");
        spawn(main, [text, &result]() -> Task<> {
            // Suspends once, so the captures are read after a resumption and must have outlived
            // the first run of the body.
            co_await hop(co_await currentExecutor());
            result = *text;
        });
    }
    main.runUntilIdle();
    EXPECT_EQ(result, "kept");
}

TEST(TaskTest, TasksLeftWaitingAreDestroyedWithTheirExecutorOrClock) {
    bool queuedDestroyed = false;
    bool sleepingDestroyed = false;
    bool resumed = false;
    // Declared outside the scope so that the handles outlive the executors and the clock and can
    // still be asked about their tasks.
    TaskHandle queued;
    TaskHandle sleeping;
    {
        ManualExecutor main;
        ManualExecutor parked;  // never pumped
        VirtualClock clock;
        queued = spawn(main, [&]() -> Task<> {
            FrameGuard guard{&queuedDestroyed};
            co_await hop(parked);
            resumed = true;
        });
        sleeping = spawn(main, [&]() -> Task<> {
            FrameGuard guard{&sleepingDestroyed};
            co_await clock.sleep(1h);
            resumed = true;
        });
        main.runUntilIdle();
        EXPECT_EQ(parked.pendingCount(), 1u);
        // The clock goes first, then the executor with the hop still queued.
    }
    EXPECT_FALSE(resumed);
    EXPECT_TRUE(queuedDestroyed);
    EXPECT_TRUE(sleepingDestroyed);
    // A task that was destroyed while waiting also reports done, though its body never reached the
    // end.
    EXPECT_TRUE(queued.isDone());
    EXPECT_TRUE(sleeping.isDone());
}

TEST(TaskTest, UnstartedTaskIsDestroyedWithoutRunning) {
    bool ran = false;
    {
        // Calling the lambda only creates the frame. The closure is named and declared before the
        // task because the frame refers to its captures and must not outlive it.
        auto task = [&]() -> Task<> {
            ran = true;
            co_return;
        };
        Task<> unstarted = task();
    }
    EXPECT_FALSE(ran);
}

struct Owner {
    int visits = 0;
};

TEST(TaskTest, WeaklyHeldOwnerGoneEndsTheTaskQuietly) {
    ManualExecutor main;
    VirtualClock clock(main);
    auto owner = std::make_shared<Owner>();
    bool destroyed = false;
    bool reachedEnd = false;
    auto handle = spawn(main, [weak = std::weak_ptr<Owner>(owner), &clock, &destroyed, &reachedEnd]() -> Task<> {
        FrameGuard guard{&destroyed};
        for (;;) {
            {
                // Yields a strong reference while the owner lives. Once it is gone the task ends
                // right here: its frame is destroyed, which sets the guard's flag, and the code
                // after the loop is not run.
                auto self = co_await lockOrFinish(weak);
                ++self->visits;
            }
            // `self` went out of scope with the inner block. Held across the sleep, it would keep
            // the owner alive and the task would never end.
            co_await clock.sleep(1s);
        }
        reachedEnd = true;
    });
    main.runUntilIdle();
    clock.advance(2s);
    // Visits at 0, 1 and 2 s make three. The wake at 3 s then finds no owner.
    EXPECT_EQ(owner->visits, 3);
    owner.reset();
    clock.advance(1s);
    EXPECT_TRUE(handle.isDone());
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(reachedEnd);
}

}  // namespace
}  // namespace tavrin
