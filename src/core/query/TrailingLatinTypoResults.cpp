/*
 * Turns indexed items into suggestion rows for a query whose trailing letters look mistyped. Each
 * item passes a chain of filters: kind, path not seen before, letters absent from its name, and a
 * direct name match on the core. Survivors are held as candidates with their match value, sorted,
 * and cut to the limit. Query-side folding and preparation happen once, before the loop.
 */
#include "core/query/TrailingLatinTypoResults.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <unordered_set>

#include "core/text/Matcher.h"
#include "core/text/NaturalOrder.h"
#include "core/text/PathExtension.h"
#include "core/text/SearchFolding.h"

namespace tavrin {
namespace {

// Only matches of the name text itself show that the Chinese part is there.
constexpr std::array<std::string_view, 3> kNameTextReasons = {"名称完全匹配", "名称前缀匹配",
                                                              "名称包含关键词"};

// "/a/./b/../c//d/" -> "/a/c/d": "." and empty components dropped, ".."
// removes the component before it (never above the root).
std::string standardizedPath(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // The bound is inclusive so that an empty last component is handled too; without a further
    // slash, `start` becomes size + 1 and the loop ends.
    while (start <= path.size()) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        const std::string_view part = path.substr(start, slash - start);
        if (part == "..") {
            // A relative path keeps the ".." it cannot resolve: "a/../../b" becomes "../b", while
            // "/../a" becomes "/a".
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (!path.starts_with('/')) {
                parts.push_back(part);
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = slash + 1;
    }
    std::string out = path.starts_with('/') ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out.push_back('/');
        out.append(parts[i]);
    }
    return out;
}

// The folder that holds the item: "/a/b/c.docx" -> "/a/b", "/a/b/" -> "/a", "/c" -> "/".
std::string parentFolderPath(std::string_view path) {
    while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    // A bare name has no folder part, so the row's subtitle is empty.
    if (slash == std::string_view::npos) return {};
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

bool isFileOrFolder(SearchResultKind kind) {
    return kind == SearchResultKind::file || kind == SearchResultKind::folder;
}

std::string typoReason(const TrailingLatinTypoSplit& split) {
    return "末尾的“" + split.latinSuffix + "”可能是误输入 · 名称里有“" + split.core + "”";
}

SearchResultItem makeRow(const IndexedItem& item, const std::string& reason) {
    return SearchResultItem{
        .id = item.id,
        .title = item.title,
        .subtitle = parentFolderPath(item.url.path()),
        .kind = item.kind,
        .reason = reason,
        .url = item.url,
        .score = trailingLatinTypoScore,
        .confidence = SearchMatchConfidence::suggestion,
        .contentModificationDate = item.contentModificationDate,
        .lastUsedDate = item.lastUsedDate,
    };
}

// Keeps the match value beside the row, because all rows carry the same fixed score and could not
// be ordered by it.
struct Candidate {
    int matchValue;
    SearchResultItem row;
};

}  // namespace

std::vector<SearchResultItem> trailingLatinTypoResults(const TrailingLatinTypoSplit& split,
                                                       std::span<const IndexedItem> items) {
    const PreparedSearchQuery core = PreparedSearchQuery::make(split.core);
    const std::string foldedQuery = searchFold(split.trimmedQuery);
    const std::string foldedSuffix = searchFold(split.latinSuffix);
    const std::string reason = typoReason(split);

    std::unordered_set<std::string> seenPaths;
    std::vector<Candidate> kept;
    for (const IndexedItem& item : items) {
        if (!isFileOrFolder(item.kind)) continue;
        // The path is claimed before the later filters run, so a second item with the same path is
        // skipped even if the first is then rejected.
        if (!seenPaths.insert(standardizedPath(item.url.path())).second) continue;

        const std::string stem = searchFold(removingPathExtension(item.title));
        // For the letters "v", a file "合同v2.docx" has the stem "合同v2" and is skipped. The empty
        // checks matter because find() locates an empty string in every stem, which would reject
        // all items.
        const bool lettersBelongToName =
            (!foldedQuery.empty() && stem.find(foldedQuery) != std::string::npos) ||
            (!foldedSuffix.empty() && stem.find(foldedSuffix) != std::string::npos);
        if (lettersBelongToName) continue;

        const auto match = matchScore(core, item.searchProfile);
        if (!match || match->confidence != SearchMatchConfidence::direct) continue;
        // Compares the reason text itself, so kNameTextReasons must stay identical to the strings
        // matchScore() produces; a changed wording there would silently drop those matches.
        if (std::ranges::find(kNameTextReasons, match->reason) == kNameTextReasons.end()) continue;
        kept.push_back(Candidate{match->value, makeRow(item, reason)});
    }

    const NaturalOrder titleOrder;
    // Higher match values come first, then titles in natural order; stable sorting leaves
    // remaining ties in the order of `items`.
    std::ranges::stable_sort(kept, [&titleOrder](const Candidate& a, const Candidate& b) {
        if (a.matchValue != b.matchValue) return a.matchValue > b.matchValue;
        return titleOrder(a.row.title, b.row.title);
    });

    std::vector<SearchResultItem> rows;
    // The cut comes after sorting, so a strong match late in `items` still gets a place.
    for (std::size_t i = 0; i < kept.size() && i < trailingLatinTypoLimit; ++i)
        rows.push_back(std::move(kept[i].row));
    return rows;
}

}  // namespace tavrin
