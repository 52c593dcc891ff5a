#include "model/ResultIdentity.h"

#include "model/RowPredicates_p.h"
#include "sources/files/StandardizedPath.h"

#include <string_view>
#include <unordered_set>

namespace tavrin {

namespace {

// True when standardizedPath would give `path` back unchanged: an absolute
// path other than the root, without empty, "." or ".." segments (and so
// without repeated or trailing separators).
bool isStandardizedPath(std::string_view path) {
    if (path.size() < 2 || path.front() != '/') return false;
    for (std::size_t begin = 1; begin <= path.size();) {
        const std::size_t slash = path.find('/', begin);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        const std::string_view segment = path.substr(begin, end - begin);
        if (segment.empty() || segment == "." || segment == "..") return false;
        begin = end + 1;
    }
    return true;
}

// "file:" and the standardized path. Nearly every path a source reports is
// standard already; standardizing it again anyway was half the cost of an
// identity, and de-duplication computes one for every row of every
// presentation.
std::string fileIdentity(const Url& url) {
    std::string path = url.path();
    if (!isStandardizedPath(path)) path = standardizedPath(path);
    return "file:" + path;
}

}  // namespace

std::string resultIdentity(const SearchResultItem& row) {
    if (model_detail::isBookmarkRow(row) || !row.url) return row.id;
    if (row.url->isFileURL()) return fileIdentity(*row.url);
    return "url:" + row.url->text();
}

namespace {

// The identities met so far in one de-duplication.
class SeenIdentities {
public:
    explicit SeenIdentities(std::size_t expected) { seen_.reserve(expected); }
    // True the first time a row of this identity comes by.
    bool firstSighting(const SearchResultItem& row) { return seen_.insert(resultIdentity(row)).second; }

private:
    std::unordered_set<std::string> seen_;
};

}  // namespace

std::vector<SearchResultItem> deduplicatedByIdentity(std::vector<SearchResultItem> rows) {
    SeenIdentities seen(rows.size());
    std::vector<SearchResultItem> kept;
    kept.reserve(rows.size());
    for (auto& row : rows) {
        if (seen.firstSighting(row)) kept.push_back(std::move(row));
    }
    return kept;
}

std::vector<SearchResultItem> deduplicatedByIdentity(std::span<const std::vector<SearchResultItem>* const> lists) {
    std::size_t total = 0;
    for (const auto* list : lists) total += list->size();
    SeenIdentities seen(total);
    std::vector<SearchResultItem> kept;
    kept.reserve(total);
    for (const auto* list : lists) {
        for (const auto& row : *list) {
            if (seen.firstSighting(row)) kept.push_back(row);
        }
    }
    return kept;
}

}  // namespace tavrin
