/*
 * Orders result rows by score, then kind rank, then title, either by comparing two rows or by
 * sorting a whole list. The list sort gives stableSortedWithTitleLast a small rank for each row;
 * that template calls back into orderTiedRunByTitle for runs of tied rows and into rearranged at
 * the end. Until that last step only positions are sorted, while the rows stay where they are.
 */
#include "core/stores/StandardResultOrder.h"

#include "core/text/NaturalOrder.h"

#include <numeric>
#include <string>
#include <string_view>

namespace tavrin {

int resultKindRank(SearchResultKind kind) {
    switch (kind) {
        case SearchResultKind::systemSetting: return 6;
        case SearchResultKind::application: return 5;
        case SearchResultKind::folder: return 4;
        case SearchResultKind::file: return 3;
        // The three kinds tie, so at equal score a bookmark and a web action are ordered by title
        // alone.
        case SearchResultKind::browserBookmark:
        case SearchResultKind::webAction:
        case SearchResultKind::action: return 2;
        case SearchResultKind::information: return 1;
    }
    // A value that matches no case ranks below information.
    return 0;
}

bool precedesByScoreAndKind(const SearchResultItem& a, const SearchResultItem& b) {
    if (a.score != b.score) return a.score > b.score;
    return resultKindRank(a.kind) > resultKindRank(b.kind);
}

bool precedesInStandardOrder(const SearchResultItem& a, const SearchResultItem& b) {
    if (precedesByScoreAndKind(a, b)) return true;
    // Without this check a row with score 10 and title "A" would precede one with score 30 and
    // title "B" by title, while the score puts them the other way round.
    if (precedesByScoreAndKind(b, a)) return false;
    return localizedStandardCompare(a.title, b.title) < 0;
}

std::vector<SearchResultItem> sortByScoreKindAndTitle(std::vector<SearchResultItem> items) {
    struct ScoreAndKind {
        std::int64_t score;
        int kindRank;
    };
    return stableSortedWithTitleLast(
        std::move(items), [](const SearchResultItem& row) { return ScoreAndKind{row.score, resultKindRank(row.kind)}; },
        [](const ScoreAndKind& a, const ScoreAndKind& b) {
            // Has to agree with precedesByScoreAndKind, because the pin step checks and merges
            // already sorted rows with that function.
            if (a.score != b.score) return a.score > b.score;
            return a.kindRank > b.kindRank;
        });
}

namespace stores_detail {

void orderTiedRunByTitle(const std::vector<SearchResultItem>& rows, std::span<std::size_t> run) {
    const NaturalCollation collation;
    std::vector<NaturalCollation::Text> titles;
    titles.reserve(run.size());
    for (std::size_t row : run) titles.emplace_back(rows[row].title);
    const std::vector<std::string_view> keys = collation.rememberedSortKeys(titles);
    // Places within the run, ordered, then mapped back to rows. Equal keys
    // mean titles that collate equal: their bytes decide, as in the
    // comparison.
    std::vector<std::size_t> places(run.size());
    std::iota(places.begin(), places.end(), std::size_t{0});
    std::stable_sort(places.begin(), places.end(), [&](std::size_t a, std::size_t b) {
        if (const int byKey = keys[a].compare(keys[b]); byKey != 0) return byKey < 0;
        return titles[a].bytes() < titles[b].bytes();
    });
    std::vector<std::size_t> ordered;
    ordered.reserve(run.size());
    // For run {7, 2, 9} with titles "c", "a", "b", places is {1, 2, 0} and ordered becomes {2, 9,
    // 7}.
    for (std::size_t place : places) ordered.push_back(run[place]);
    std::ranges::copy(ordered, run.begin());
}

std::vector<SearchResultItem> rearranged(std::vector<SearchResultItem> rows, std::vector<std::size_t> order) {
    // Follows each cycle of the permutation with one row in hand, so every
    // row that changes place moves once and rows already in place stay.
    for (std::size_t start = 0; start < order.size(); ++start) {
        // With order {2, 0, 1}, row 0 is held, row 2 moves to 0, row 1 moves to 2, and the held
        // row lands at 1.
        if (order[start] == start) continue;
        SearchResultItem held = std::move(rows[start]);
        std::size_t place = start;
        while (order[place] != start) {
            const std::size_t from = order[place];
            rows[place] = std::move(rows[from]);
            // Marks the place as settled, so the outer loop skips it later instead of moving its
            // row again.
            order[place] = place;
            place = from;
        }
        rows[place] = std::move(held);
        order[place] = place;
    }
    return rows;
}

}  // namespace stores_detail

}  // namespace tavrin
