/*
 * Pins down how three executors run posted jobs. ManualExecutor runs them on the thread that pumps
 * it, SerialExecutor one at a time in posting order, and ThreadPool on several workers that start
 * with the first job. They differ at the end of life: destroying a ManualExecutor drops its queue,
 * while shutting down the other two first runs what was queued. Several tests put a shared_ptr
 * inside a job and use its count to see whether the job object itself was released.
 */
#include "core/async/ManualExecutor.h"
#include "core/async/SerialExecutor.h"
#include "core/async/ThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tavrin {
namespace {

TEST(ManualExecutorTest, RunsNothingUntilPumpedThenRunsInPostingOrderIncludingNestedPosts) {
    ManualExecutor executor;
    std::vector<int> order;
    executor.post([&] {
        order.push_back(1);
        executor.post([&] { order.push_back(3); });
    });
    executor.post([&] { order.push_back(2); });
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(executor.pendingCount(), 2u);

    // Runs job 1 alone, which queues 3 behind the waiting 2. The two jobs then left explain the
    // count of 2 from runUntilIdle().
    EXPECT_TRUE(executor.runOne());
    EXPECT_EQ(order, (std::vector<int>{1}));
    EXPECT_EQ(executor.runUntilIdle(), 2u);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(executor.runOne());
}

TEST(ManualExecutorTest, DestructionDiscardsQueuedJobsWithoutRunningThem) {
    auto witness = std::make_shared<int>(0);
    bool ran = false;
    {
        ManualExecutor executor;
        executor.post([witness, &ran] { ran = true; });
    }
    EXPECT_FALSE(ran);
    // Back to one owner, so the queued job and the copy it captured were destroyed, not just
    // skipped.
    EXPECT_EQ(witness.use_count(), 1);
}

TEST(SerialExecutorTest, RunsJobsOneAtATimeInPostingOrderPerPoster) {
    constexpr int posters = 4;
    constexpr int perPoster = 500;
    std::vector<std::vector<int>> seen(posters);
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    {
        SerialExecutor serial("test-serial");
        std::vector<std::thread> threads;
        for (int p = 0; p < posters; ++p) {
            threads.emplace_back([&, p] {
                for (int i = 0; i < perPoster; ++i) {
                    serial.post([&, p, i] {
                        // A non-zero previous value means another job is between its add and its
                        // sub, so two jobs overlap.
                        if (running.fetch_add(1) != 0) overlapped = true;
                        EXPECT_TRUE(serial.isCurrent());
                        seen[p].push_back(i);  // unsynchronised on purpose: one job at a time
                        running.fetch_sub(1);
                    });
                }
            });
        }
        // All posting has to finish before the scope ends, since a post after shutdown is
        // discarded and the lists would come out short.
        for (auto& thread : threads) thread.join();
        EXPECT_FALSE(serial.isCurrent());
    }  // shutdown drains the queue
    EXPECT_FALSE(overlapped);
    for (const auto& list : seen) {
        ASSERT_EQ(list.size(), static_cast<std::size_t>(perPoster));
        // Posts from different threads may interleave, so order is checked per poster: each list
        // must read 0 to 499.
        for (int i = 0; i < perPoster; ++i) EXPECT_EQ(list[i], i);
    }
}

TEST(SerialExecutorTest, PostAfterShutdownIsDiscarded) {
    SerialExecutor serial;
    serial.shutdown();
    serial.shutdown();  // idempotent
    auto witness = std::make_shared<int>(0);
    bool ran = false;
    serial.post([witness, &ran] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_EQ(witness.use_count(), 1);
}

TEST(ThreadPoolTest, RunsEveryQueuedJobBeforeShutdownReturns) {
    std::atomic<int> count{0};
    ThreadPool pool(3);
    EXPECT_EQ(pool.threadCount(), 3u);
    for (int i = 0; i < 1000; ++i) pool.post([&] { count.fetch_add(1); });
    pool.shutdown();
    EXPECT_EQ(count.load(), 1000);
}

// Counts the entries of /proc/self/task, which has one directory per live thread, so this works on
// Linux only.
std::size_t threadsOfThisProcess() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

// Threads are made when work comes: a pool nobody posts to costs none, and
// the first job starts them all.
TEST(ThreadPoolTest, StartsItsWorkersWithTheFirstJob) {
    // Taken as a baseline because the process may already have threads other than this one.
    const std::size_t before = threadsOfThisProcess();
    {
        ThreadPool unused(4);
        SerialExecutor serial;
        EXPECT_EQ(threadsOfThisProcess(), before);
        EXPECT_EQ(unused.threadCount(), 4u);
    }
    ThreadPool pool(3);
    EXPECT_FALSE(pool.isWorkerThread());
    std::promise<bool> onWorker;
    pool.post([&] { onWorker.set_value(pool.isWorkerThread()); });
    // Blocks until the job has run, so the workers are started before the next count. One post
    // brings up all three.
    EXPECT_TRUE(onWorker.get_future().get());
    EXPECT_EQ(threadsOfThisProcess(), before + 3);
    EXPECT_FALSE(pool.isWorkerThread());
    pool.shutdown();
    EXPECT_EQ(threadsOfThisProcess(), before);
}

}  // namespace
}  // namespace tavrin
