#include "model/LocalResultOrdering.h"

#include "core/text/NaturalOrder.h"

#include <algorithm>

namespace tavrin {

std::chrono::system_clock::time_point localSortDate(const SearchResultItem& row, LocalResultSort sort) {
    const auto distantPast = std::chrono::system_clock::time_point::min();
    switch (sort) {
    case LocalResultSort::relevance: return distantPast;
    case LocalResultSort::modificationDate: return row.contentModificationDate.value_or(distantPast);
    case LocalResultSort::lastUsedDate: return row.lastUsedDate.value_or(distantPast);
    }
    return distantPast;
}

void sortLocalResults(std::vector<SearchResultItem>& rows, LocalResultSort sort) {
    if (sort == LocalResultSort::relevance) return;
    std::stable_sort(rows.begin(), rows.end(), [sort](const SearchResultItem& a, const SearchResultItem& b) {
        if (a.isPinned != b.isPinned) return a.isPinned;
        const auto dateA = localSortDate(a, sort);
        const auto dateB = localSortDate(b, sort);
        if (dateA != dateB) return dateA > dateB;
        if (a.score != b.score) return a.score > b.score;
        return localizedStandardCompare(a.title, b.title) < 0;
    });
}

}  // namespace tavrin
