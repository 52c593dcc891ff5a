#pragma once
// Suggestion rows for a query with stray trailing letters (see
// TrailingLatinTypoSplit): indexed files and folders whose own name text
// contains the Chinese part.
//
// trailingLatinTypoResults(split, items), over the candidates in the order
// the lookup found them:
//   - only files and folders; the first item of each standardised path wins;
//   - an item whose name without extension contains the whole query or the
//     letters (folded comparison) is skipped: the letters belong to the name;
//   - the Chinese part must match the item's profile as exact, prefix or
//     contained name text; pinyin, initials and letters-in-order do not count.
// Kept rows are ordered by that match (exact, prefix, contained), then by
// title in natural order; at most 3 are returned. Every row has score 420,
// confidence `suggestion` and the reason
// "末尾的“<letters>”可能是误输入 · 名称里有“<Chinese part>”".
//
// Pure, any thread. Cost per candidate: two folded substring searches and
// one match against its prepared profile; the query side is prepared once.

#include <span>
#include <vector>

#include "core/query/TrailingLatinTypoSplit.h"
#include "core/results/IndexedItem.h"
#include "core/results/SearchResultItem.h"

namespace tavrin {

inline constexpr std::int64_t trailingLatinTypoScore = 420;
inline constexpr std::size_t trailingLatinTypoLimit = 3;

std::vector<SearchResultItem> trailingLatinTypoResults(const TrailingLatinTypoSplit& split,
                                                       std::span<const IndexedItem> items);

}  // namespace tavrin
