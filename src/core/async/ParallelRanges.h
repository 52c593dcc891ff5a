#pragma once
// Splitting one bulk loop (scoring a long list, preparing many names) over a
// pool while the calling thread works too.
//
// runRangesOnPool(pool, helpers, count, parts, body) cuts [0, count) into
// `parts` consecutive ranges of nearly equal size and runs
// body(part, first, last) exactly once for each, unless cancelled. Ranges
// are claimed one at a time, in order, by the calling thread and by up to
// `helpers` jobs posted to `pool` (at most parts - 1; the pool's thread
// count is the natural choice); the call returns once every claimed range
// has returned.
//
// The caller never idles while a range is unclaimed: it runs ranges itself
// until none is left, and only then waits for the ones helpers have started.
// A busy pool therefore costs no more than running every range in order on
// the calling thread, and a pool nobody runs (a ManualExecutor in headless
// tests) means exactly that: the same ranges, in order, on one thread, the
// helpers later finding nothing to do. Results a caller keeps per part and
// merges in part order are the same whoever ran which range.
//
// Cancellation: a range not yet claimed when `token` is cancelled is skipped,
// and the call answers false; a running range should check the token itself
// (the call waits for it). Helpers hold only shared bookkeeping, never
// `body`, so one that starts after the call returned ends at once.
//
// Blocking, any thread (also one of `pool`'s own workers: the caller does
// every range nobody else started). `body` runs on several threads at once
// for different parts. Allocates the bookkeeping and the helper jobs.

#include <cstddef>
#include <functional>

#include "core/async/CancellationToken.h"
#include "core/async/Executor.h"

namespace tavrin {

// The body of one range: the part's number and its half-open range.
using RangeBody = std::function<void(std::size_t part, std::size_t first, std::size_t last)>;

bool runRangesOnPool(Executor& pool, std::size_t helpers, std::size_t count, std::size_t parts,
                     const RangeBody& body, const CancellationToken& token = {});

// How many ranges a list of `count` items is worth cutting into for `threads`
// threads (the caller among them): none shorter than `minimumPerPart`, and a
// few per thread so that a thread the system holds back delays only a small
// range; 1 below `parallelMinimum` or with one thread.
std::size_t parallelPartsFor(std::size_t count, std::size_t threads, std::size_t parallelMinimum,
                             std::size_t minimumPerPart);

// The half-open range of part `part` of `parts` over [0, count): the first
// count % parts ranges are one item longer.
struct IndexRange {
    std::size_t first = 0;
    std::size_t last = 0;
};
IndexRange rangeOfPart(std::size_t count, std::size_t parts, std::size_t part);

}  // namespace tavrin
