/*
 * Orders local rows by a date picked for the chosen sort, which serves as the middle key between
 * pin state and score.
 */
#include "model/LocalResultOrdering.h"

#include "core/stores/StandardResultOrder.h"

namespace tavrin {

std::chrono::system_clock::time_point localSortDate(const SearchResultItem& row, LocalResultSort sort) {
    // The smallest time point, so the newest-first comparison puts undated rows last.
    const auto distantPast = std::chrono::system_clock::time_point::min();
    switch (sort) {
    case LocalResultSort::relevance: return distantPast;
    case LocalResultSort::modificationDate: return row.contentModificationDate.value_or(distantPast);
    case LocalResultSort::lastUsedDate: return row.lastUsedDate.value_or(distantPast);
    }
    return distantPast;
}

void sortLocalResults(std::vector<SearchResultItem>& rows, LocalResultSort sort) {
    // Without this return every date would tie at the distant past, and score would reorder the
    // ranked list.
    if (sort == LocalResultSort::relevance) return;
    struct Rank {
        bool isPinned;
        std::chrono::system_clock::time_point date;
        std::int64_t score;
    };
    rows = stableSortedWithTitleLast(
        std::move(rows),
        [sort](const SearchResultItem& row) { return Rank{row.isPinned, localSortDate(row, sort), row.score}; },
        [](const Rank& a, const Rank& b) {
            if (a.isPinned != b.isPinned) return a.isPinned;
            // Two undated rows tie here and fall through to the score, so 80 precedes 50.
            if (a.date != b.date) return a.date > b.date;
            return a.score > b.score;
        });
}

}  // namespace tavrin
