#include "core/stores/StandardResultOrder.h"

#include "core/text/NaturalOrder.h"

#include <algorithm>

namespace tavrin {

int resultKindRank(SearchResultKind kind) {
    switch (kind) {
        case SearchResultKind::systemSetting: return 6;
        case SearchResultKind::application: return 5;
        case SearchResultKind::folder: return 4;
        case SearchResultKind::file: return 3;
        case SearchResultKind::browserBookmark:
        case SearchResultKind::webAction:
        case SearchResultKind::action: return 2;
        case SearchResultKind::information: return 1;
    }
    return 0;
}

bool precedesInStandardOrder(const SearchResultItem& a, const SearchResultItem& b) {
    if (a.score != b.score) return a.score > b.score;
    const int rankA = resultKindRank(a.kind);
    const int rankB = resultKindRank(b.kind);
    if (rankA != rankB) return rankA > rankB;
    return localizedStandardCompare(a.title, b.title) < 0;
}

std::vector<SearchResultItem> sortByScoreKindAndTitle(std::vector<SearchResultItem> items) {
    std::stable_sort(items.begin(), items.end(), precedesInStandardOrder);
    return items;
}

}  // namespace tavrin
