#include "core/stores/StandardResultOrder.h"

#include "core/text/NaturalOrder.h"

#include <algorithm>
#include <numeric>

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
    // Rows are large; sorting their positions and then moving each row
    // once, instead of moving rows through every merge of the sort, took a
    // 5,000-row presentation from 22.5 to 17.9 ms (bench/model,
    // BM_Presentation/5000). Ties keep their input order, as before.
    std::vector<std::size_t> order(items.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&items](std::size_t a, std::size_t b) {
        return precedesInStandardOrder(items[a], items[b]);
    });
    if (std::ranges::is_sorted(order)) return items;
    std::vector<SearchResultItem> sorted;
    sorted.reserve(items.size());
    for (std::size_t index : order) sorted.push_back(std::move(items[index]));
    return sorted;
}

}  // namespace tavrin
