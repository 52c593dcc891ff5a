#pragma once
// The standard order of result rows, used after the usage bonus, by the pin
// step, by the catalogs and indexes and by the merge of local results:
//
//   1. score, highest first;
//   2. kind rank, highest first: system setting 6, application 5, folder 4,
//      file 3, bookmark / web action / command 2, information 1;
//   3. title in natural (Finder-like) order of the user's locale, ascending.
//
// The sort is stable: rows equal in all three keep their incoming order.
//
// How it is sorted (stableSortedWithTitleLast, shared with the other
// orders of local rows whose last rule is the title): each row's rank under
// the rules before the title (integers, dates, flags) is copied into a
// compact array, which is sorted stably; titles are then collated only
// inside each run of rows those rules leave tied, each title checked once
// per run rather than copied for every comparison. A run is ordered by the
// titles' collation keys, compared as bytes, which the collation remembers
// for the titles it has keyed lately (NaturalCollation::rememberedSortKeys):
// a keystroke presents its rows several times (after the fast sources, the
// bookmarks, every file-search batch) and the next keystroke mostly shows
// titles of the last, so nearly every title is keyed once and then looked
// up. Last, every row that changes place is moved once. Measured on
// BM_Presentation/5000 (bench/model) with callgrind, per presentation: the
// title step takes 1.8 million instructions with the keys remembered, 5
// million when pairs of titles were compared directly, and 19 million when
// every key must be made (5,000 titles never seen, about 3,900
// instructions a title): from the second presentation of a title on, keys
// are ahead.
//
// Pure; any thread; allocates a collator and its memory of keys per thread
// on first use.

#include "core/results/SearchResultItem.h"
#include "core/results/SearchResultKind.h"

#include <algorithm>
#include <cstddef>
#include <span>
#include <type_traits>
#include <vector>

namespace tavrin {

int resultKindRank(SearchResultKind kind);

// True when `a` comes before `b` in the standard order.
bool precedesInStandardOrder(const SearchResultItem& a, const SearchResultItem& b);

// The first two rules of the standard order: score, then kind rank.
bool precedesByScoreAndKind(const SearchResultItem& a, const SearchResultItem& b);

std::vector<SearchResultItem> sortByScoreKindAndTitle(std::vector<SearchResultItem> items);

namespace stores_detail {

// Orders `run`, positions into `rows` that every earlier rule leaves tied,
// by title in natural order, stably.
void orderTiedRunByTitle(const std::vector<SearchResultItem>& rows, std::span<std::size_t> run);

// `rows` rearranged so that row `order[i]` stands at i (`order` is a
// permutation); rows that change place move once, the others stay.
std::vector<SearchResultItem> rearranged(std::vector<SearchResultItem> rows, std::vector<std::size_t> order);

}  // namespace stores_detail

// Stable sort by the rank `rankOf` gives each row, `before` ordering two
// ranks, then by title in natural order among the rows whose ranks tie.
// `before` must be a strict weak order; the rank must not depend on the
// title and should be small and cheap to copy.
template <class RankOf, class Before>
std::vector<SearchResultItem> stableSortedWithTitleLast(std::vector<SearchResultItem> rows, RankOf rankOf,
                                                        Before before) {
    using Rank = std::invoke_result_t<RankOf&, const SearchResultItem&>;
    struct Ranked {
        Rank rank;
        std::size_t row;
    };
    std::vector<Ranked> ranked;
    ranked.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) ranked.push_back({rankOf(rows[i]), i});
    std::stable_sort(ranked.begin(), ranked.end(),
                     [&before](const Ranked& a, const Ranked& b) { return before(a.rank, b.rank); });

    std::vector<std::size_t> order(rows.size());
    for (std::size_t i = 0; i < ranked.size(); ++i) order[i] = ranked[i].row;
    // In sorted order, neighbours tie exactly when the first is not before
    // the second.
    for (std::size_t start = 0; start < ranked.size();) {
        std::size_t end = start + 1;
        while (end < ranked.size() && !before(ranked[end - 1].rank, ranked[end].rank)) ++end;
        if (end - start > 1) stores_detail::orderTiedRunByTitle(rows, std::span(order).subspan(start, end - start));
        start = end;
    }
    return stores_detail::rearranged(std::move(rows), std::move(order));
}

}  // namespace tavrin
