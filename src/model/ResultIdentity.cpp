#include "model/ResultIdentity.h"

#include "core/url/PercentEncoding.h"
#include "model/RowPredicates_p.h"
#include "sources/files/StandardizedPath.h"

#include <cstring>
#include <memory_resource>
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

// Writes the row's identity into `out`, replacing what it held: a caller
// that names many rows reuses one buffer. Nearly every path a source
// reports is standard already; standardizing it again anyway was half the
// cost of an identity.
void writeIdentity(const SearchResultItem& row, std::string& out) {
    if (model_detail::isBookmarkRow(row) || !row.url) {
        out.assign(row.id);
    } else if (row.url->isFileURL()) {
        constexpr std::string_view prefix = "file:";
        out.assign(prefix);
        // The parser checked every escape, so decoding cannot fail.
        appendPercentDecoded(row.url->percentEncodedPath(), out);
        const std::string_view path = std::string_view(out).substr(prefix.size());
        if (!isStandardizedPath(path)) out = std::string(prefix) + standardizedPath(path);
    } else {
        out.assign("url:").append(row.url->text());
    }
}

// The identities met so far in one de-duplication. Their text lives in one
// arena that goes away with the pass, so remembering an identity costs no
// allocation of its own.
class SeenIdentities {
public:
    explicit SeenIdentities(std::size_t expected) : seen_(&arena_) { seen_.reserve(expected); }
    // True the first time a row of this identity comes by.
    bool firstSighting(const SearchResultItem& row) {
        writeIdentity(row, buffer_);
        if (seen_.contains(std::string_view(buffer_))) return false;
        char* text = static_cast<char*>(arena_.allocate(buffer_.size(), 1));
        std::memcpy(text, buffer_.data(), buffer_.size());
        seen_.emplace(text, buffer_.size());
        return true;
    }

private:
    std::pmr::monotonic_buffer_resource arena_;
    std::pmr::unordered_set<std::string_view> seen_;
    std::string buffer_;
};

}  // namespace

std::string resultIdentity(const SearchResultItem& row) {
    std::string identity;
    writeIdentity(row, identity);
    return identity;
}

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
