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
#include "core/text/PreparedNameList.h"

namespace tavrin {

struct NameMatch {
    std::uint32_t position = 0;  // in the list
    MatchVerdict verdict;
};

// Best first; nothing (not an empty list) when `token` was cancelled.
std::optional<std::vector<NameMatch>> bestNameMatches(const PreparedSearchQuery& query,
                                                      std::span<const SearchTextProfile> profiles,
                                                      std::size_t limit, const CancellationToken& token = {},
                                                      const NameListScoring& scoring = {});
// The same over a list laid out for scanning: a name is first judged by its
// 8 leading bytes (PreparedNameList::Lead) against the value it must beat:
// once the kept rows are all prefixes (above 800) only a title beginning
// with the query's first bytes can enter, above 750 only a name holding the
// query's bytes, above 700 also one whose pinyin key begins right; the rest
// are never read.
std::optional<std::vector<NameMatch>> bestNameMatches(const PreparedSearchQuery& query,
                                                      const PreparedNameList& list, std::size_t limit,
                                                      const CancellationToken& token = {},
                                                      const NameListScoring& scoring = {});

}  // namespace tavrin
