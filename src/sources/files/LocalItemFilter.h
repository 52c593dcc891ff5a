#pragma once
// The conditions of a file query: which kinds, extensions, names, sizes,
// dates, places and tags an item must have. Filled by the file-query parser
// and by the AI paths; read by the name searches and the search model.
// A plain value; the operations are pure and may run on any thread.

#include "core/results/IndexedItem.h"
#include "core/results/SearchResultKind.h"
#include "core/text/MatchScore.h"
#include "core/text/SearchTextProfile.h"
#include "core/url/Url.h"
#include "sources/files/LocalSearchScopeRoot.h"
#include "sources/files/ModifiedDateRange.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

struct LocalItemFilter {
    std::set<SearchResultKind> allowedKinds;
    // Lower-case extensions without the dot; none means any extension. A
    // present but empty set is still an extension condition (nothing passes).
    std::optional<std::set<std::string>> allowedFileExtensions;
    std::vector<std::string> requiredNameTerms;
    // Each group is satisfied by any one of its terms; replaces the required
    // terms when present.
    std::optional<std::vector<std::vector<std::string>>> alternativeNameTermGroups;
    std::string typeDescription;
    std::optional<std::int64_t> minimumFileSizeExclusive;
    std::optional<std::int64_t> maximumFileSizeExclusive;
    std::optional<std::string> sizeDescription;
    std::optional<ModifiedDateRange> modifiedDateRange;
    std::vector<LocalSearchScopeRoot> scopeRoots;
    std::set<std::string> requiredFinderTags;
    bool requiresLastUsedDate = false;

    bool operator==(const LocalItemFilter&) const = default;

    // A copy without the extension condition and without scope roots; every
    // other condition stays.
    LocalItemFilter relaxed() const;
    // Every name term (the alternative groups, or each required term),
    // flattened, duplicates removed, in first-occurrence order.
    std::vector<std::string> distinctNameTerms() const;
    // Matches the name against every term group, plus `searchText` as one
    // more group when given. Direct (reason "名称含「…」") only when every
    // group matches; a suggestion when some do; none when none do.
    std::optional<MatchScore> matchNameTerms(const SearchTextProfile& profile,
                                             std::optional<std::string_view> searchText) const;
    // Why an item of `kind` at `url` misses the extension and location
    // conditions, joined by "；"; none when it misses neither.
    std::optional<std::string> mismatchReasons(SearchResultKind kind, const Url& url) const;
    // Whether the item meets every condition except the name terms.
    bool admits(const IndexedItem& item) const;
    bool admitsExtension(SearchResultKind kind, const Url& url) const;
    bool admitsLocation(const Url& url) const;

private:
    std::vector<std::vector<std::string>> nameTermGroups() const;
};

}  // namespace tavrin
