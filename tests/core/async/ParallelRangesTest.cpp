/*
 * Tests splitting a list into ranges that the calling thread and pool helpers claim between them.
 * The caller works through ranges itself and does not depend on a helper ever starting, which is
 * what allows the call from inside a pool job. A ManualExecutor that is not pumped stands in for a
 * fully busy pool and makes the order of ranges predictable, while a real ThreadPool checks that
 * concurrent claims neither repeat nor miss an item. The return value says whether all ranges ran
 * or a cancel cut the work short.
 */
#include "core/async/CancellationSource.h"
#include "core/async/ManualExecutor.h"
#include "core/async/ParallelRanges.h"
#include "core/async/ThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace tavrin {
namespace {

// One call of the range callback, with the thread it ran on. The defaulted comparison lets whole
// lists of calls be compared, thread included.
struct RangeRun {
    std::size_t part, first, last;
    std::thread::id thread;
    bool operator==(const RangeRun&) const = default;
};

TEST(ParallelRangesTest, WithAPoolNobodyRunsTheCallerRunsEveryRangeInOrderAndCoversTheListOnce) {
    struct Case {
        std::size_t count, parts;
        std::vector<std::pair<std::size_t, std::size_t>> ranges;
    };
    // Ranges are half-open and lengths differ by at most one, the longer ones first: 10 items in 3
    // parts give 4, 3 and 3.
    const Case cases[] = {
        {10, 3, {{0, 4}, {4, 7}, {7, 10}}},
        {9, 3, {{0, 3}, {3, 6}, {6, 9}}},
        {2, 5, {{0, 1}, {1, 2}}},  // never more ranges than items
        {7, 1, {{0, 7}}},
        {0, 4, {{0, 0}}},  // an empty list is still one (empty) range
    };
    for (const auto& c : cases) {
        ManualExecutor pool;
        std::vector<RangeRun> runs;
        EXPECT_TRUE(runRangesOnPool(pool, 8, c.count, c.parts,
                                    [&](std::size_t part, std::size_t first, std::size_t last) {
                                        runs.push_back({part, first, last, std::this_thread::get_id()});
                                    }));
        std::vector<RangeRun> expected;
        for (std::size_t part = 0; part < c.ranges.size(); ++part) {
            expected.push_back(
                {part, c.ranges[part].first, c.ranges[part].second, std::this_thread::get_id()});
        }
        EXPECT_EQ(runs, expected) << c.count << " items in " << c.parts;
        // The helpers run later, find nothing left and touch nothing.
        pool.runUntilIdle();
        EXPECT_EQ(runs.size(), expected.size());
    }
}

TEST(ParallelRangesTest, OnARealPoolEveryRangeRunsExactlyOnceWhoeverClaimsIt) {
    ThreadPool pool(3, "test-ranges");
    for (int round = 0; round < 200; ++round) {
        constexpr std::size_t count = 1000, parts = 16;
        // Counts visits per item; atomic so that an item wrongly handed to two threads is counted
        // as 2 rather than lost in a data race.
        std::vector<std::atomic<int>> seen(count);
        std::vector<long> partSums(parts, 0);  // one writer per part
        ASSERT_TRUE(runRangesOnPool(pool, pool.threadCount(), count, parts,
                                    [&](std::size_t part, std::size_t first, std::size_t last) {
                                        for (std::size_t i = first; i < last; ++i) {
                                            seen[i].fetch_add(1);
                                            partSums[part] += static_cast<long>(i);
                                        }
                                    }));
        long total = 0;
        for (long sum : partSums) total += sum;
        // The sum of 0 to 999 is 499500. Adding up the per-part sums after the call also shows
        // that all writes of the helpers are visible to the caller by then.
        EXPECT_EQ(total, static_cast<long>(count * (count - 1) / 2));
        for (const auto& once : seen) ASSERT_EQ(once.load(), 1);
    }
}

TEST(ParallelRangesTest, ACancelledSearchSkipsTheRangesNotYetStartedAndSaysSo) {
    ManualExecutor pool;
    CancellationSource source;
    std::vector<std::size_t> ran;
    const bool complete = runRangesOnPool(
        pool, 3, 40, 4,
        [&](std::size_t part, std::size_t, std::size_t) {
            ran.push_back(part);
            // The token is looked at between ranges, not within one: range 1 still finishes, and 2
            // and 3 are not started.
            if (part == 1) source.cancel();  // the next keystroke arrives during the second range
        },
        source.token());
    EXPECT_FALSE(complete);
    EXPECT_EQ(ran, (std::vector<std::size_t>{0, 1}));

    std::size_t calls = 0;
    // The source is still cancelled from above, so even a single range is skipped.
    EXPECT_FALSE(runRangesOnPool(
        pool, 3, 40, 1, [&](std::size_t, std::size_t, std::size_t) { ++calls; }, source.token()));
    EXPECT_EQ(calls, 0u);
}

TEST(ParallelRangesTest, CalledOnTheOnlyWorkerOfABusyPoolTheCallerDoesTheWorkInsteadOfWaiting) {
    ThreadPool pool(1, "test-ranges");
    std::promise<std::size_t> covered;
    // This job occupies the only worker, so helpers posted from inside it cannot start before it
    // returns. Waiting for them would deadlock. It also means `items` is touched by one thread and
    // can be a plain integer.
    pool.post([&] {
        std::size_t items = 0;
        runRangesOnPool(pool, pool.threadCount(), 100, 8,
                        [&](std::size_t, std::size_t first, std::size_t last) { items += last - first; });
        covered.set_value(items);
    });
    EXPECT_EQ(covered.get_future().get(), 100u);
}

TEST(ParallelRangesTest, PartsStayOneBelowTheMinimumAndAFewPerThreadAbove) {
    struct Case {
        std::size_t count, threads, minimum, perPart, parts;
    };
    // Below the minimum of 16,384 items, or with one thread, there is one part. Otherwise the
    // count divided by 4,096 is rounded down and capped at four per thread: 20,000 gives 4, while
    // 1,000,000 would give 244 and is capped at 8 times 4, or 32.
    const Case cases[] = {
        {10'000, 8, 16'384, 4'096, 1},      // a short list: one range
        {1'000'000, 1, 16'384, 4'096, 1},   // one thread
        {20'000, 8, 16'384, 4'096, 4},      // no range under the minimum length
        {1'000'000, 8, 16'384, 4'096, 32},  // four per thread
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parallelPartsFor(c.count, c.threads, c.minimum, c.perPart), c.parts)
            << c.count << " on " << c.threads;
    }
}

}  // namespace
}  // namespace tavrin
