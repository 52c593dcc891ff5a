#include "model/ResultIdentity.h"

#include "model/RowPredicates_p.h"
#include "sources/files/StandardizedPath.h"

#include <unordered_set>

namespace tavrin {

std::string resultIdentity(const SearchResultItem& row) {
    if (model_detail::isBookmarkRow(row) || !row.url) return row.id;
    if (auto path = standardizedFilePath(*row.url)) return "file:" + *path;
    return "url:" + row.url->text();
}

std::vector<SearchResultItem> deduplicatedByIdentity(std::vector<SearchResultItem> rows) {
    std::unordered_set<std::string> seen;
    seen.reserve(rows.size());
    std::vector<SearchResultItem> kept;
    kept.reserve(rows.size());
    for (auto& row : rows) {
        if (seen.insert(resultIdentity(row)).second) kept.push_back(std::move(row));
    }
    return kept;
}

}  // namespace tavrin
