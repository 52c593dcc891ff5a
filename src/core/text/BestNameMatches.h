#pragma once
// The best rows of one query over a long list of prepared names, as a list
// shows them: the higher value first, then the earlier position in the list
// (the caller keeps its list in the order it breaks ties by, title order
// for a file list). The answer is that of one pass over the whole list.
//
// Each range of the list keeps its best `limit` rows in a bounded heap (a
// partial selection: nothing is sorted but the kept rows). Within a range,
// positions only grow, so once the heap is full a name must score above its
// worst row to enter: the matcher is asked for no verdict worth less, and
// skips every step that cannot reach it. Above `parallelMinimum` names the
// list is cut into ranges scored on the pool's threads and the caller's
// (see ParallelRanges.h); the ranges' rows are merged by the same order.
//
// Blocking, any thread; `profiles` must not change during the call. The
// cancellation is checked every few thousand names in every range: a
// cancelled search answers nothing. Allocates the kept rows per range.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/async/CancellationToken.h"
#include "core/text/Matcher.h"

namespace tavrin {

class Executor;

struct NameMatch {
    std::uint32_t position = 0;  // in the list
    MatchVerdict verdict;
};

struct NameListScoring {
    // Helpers' pool and how many of its threads may help; none: one thread.
    Executor* pool = nullptr;
    std::size_t poolThreads = 0;
    // A list at least this long is split over the pool.
    std::size_t parallelMinimum = 16384;
};

// Best first; nothing (not an empty list) when `token` was cancelled.
std::optional<std::vector<NameMatch>> bestNameMatches(const PreparedSearchQuery& query,
                                                      std::span<const SearchTextProfile> profiles,
                                                      std::size_t limit, const CancellationToken& token = {},
                                                      const NameListScoring& scoring = {});

}  // namespace tavrin
