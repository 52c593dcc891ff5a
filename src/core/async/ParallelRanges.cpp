/*
 * Cuts an index range into parts that threads claim by bumping a shared atomic counter. The caller
 * posts helper jobs, runs the same claim loop itself, then blocks until the number of returned
 * parts equals the total. Claiming needs no lock; the mutex covers the returned count and its
 * wake-up.
 */
#include "core/async/ParallelRanges.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace tavrin {
namespace {

// What the caller and its helpers share. `body` is only read by whoever
// claimed a range, which the caller waits for, so the pointer never dangles
// while it is used.
struct RangeClaims {
    std::size_t count = 0;
    std::size_t parts = 0;
    const RangeBody* body = nullptr;
    CancellationToken token;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> skipped{false};
    std::mutex mutex;
    std::condition_variable allReturned;
    std::size_t returned = 0;  // under `mutex`
};

// Claims and runs the next range; false when none was left.
bool runNextRange(RangeClaims& claims) {
    const std::size_t part = claims.next.fetch_add(1, std::memory_order_relaxed);
    if (part >= claims.parts) return false;
    if (claims.token.isCancelled()) {
        // A skipped part still counts as returned below, or the caller would wait forever. Relaxed
        // is enough, because the caller reads the flag only after seeing the final count under the
        // mutex.
        claims.skipped.store(true, std::memory_order_relaxed);
    } else {
        const IndexRange range = rangeOfPart(claims.count, claims.parts, part);
        (*claims.body)(part, range.first, range.last);
    }
    std::lock_guard lock(claims.mutex);
    if (++claims.returned == claims.parts) claims.allReturned.notify_all();
    return true;
}

}  // namespace

IndexRange rangeOfPart(std::size_t count, std::size_t parts, std::size_t part) {
    const std::size_t base = count / parts;
    const std::size_t longer = count % parts;
    // With count 10 and parts 4, base and longer are both 2, giving 0-3, 3-6, 6-8 and 8-10: each
    // longer part before this one shifts its start by one.
    const std::size_t first = part * base + std::min(part, longer);
    return {first, first + base + (part < longer ? 1 : 0)};
}

std::size_t parallelPartsFor(std::size_t count, std::size_t threads, std::size_t parallelMinimum,
                             std::size_t minimumPerPart) {
    constexpr std::size_t partsPerThread = 4;
    if (threads <= 1 || count < std::max<std::size_t>(parallelMinimum, 2)) return 1;
    const std::size_t longest = std::max<std::size_t>(minimumPerPart, 1);
    // With 4 threads and minimumPerPart 100, 1000 items give 10 parts, while 10000 would give 100
    // and are capped at 16.
    return std::clamp<std::size_t>(count / longest, 1, threads * partsPerThread);
}

bool runRangesOnPool(Executor& pool, std::size_t helpers, std::size_t count, std::size_t parts,
                     const RangeBody& body, const CancellationToken& token) {
    // An empty list becomes one part, so body still runs once, with the range 0 to 0, unless the
    // token is cancelled.
    parts = std::clamp<std::size_t>(parts, 1, std::max<std::size_t>(count, 1));
    if (parts == 1) {
        if (token.isCancelled()) return false;
        body(0, 0, count);
        return true;
    }
    auto claims = std::make_shared<RangeClaims>();
    claims->count = count;
    claims->parts = parts;
    claims->body = &body;
    claims->token = token;
    for (std::size_t helper = 0; helper < std::min(helpers, parts - 1); ++helper) {
        pool.post([claims] {
            while (runNextRange(*claims)) {
            }
        });
    }
    while (runNextRange(*claims)) {
    }
    std::unique_lock lock(claims->mutex);
    claims->allReturned.wait(lock, [&] { return claims->returned == claims->parts; });
    return !claims->skipped.load(std::memory_order_relaxed);
}

}  // namespace tavrin
