#pragma once
// The conditions of a file query: which kinds, extensions, names, sizes,
// dates, places, tags and last use an item must have. Filled by the
// file-query parser and by the AI paths; applied by every file engine (the
// own directory index, the desktop file search) and by the search model.
//
// Engines test an item in two steps: `matchesAttributes` with what they
// already hold (cheap, no text work), then `matchNameTerms` with the item's
// name profile. `relaxed()` and `mismatchReasons` serve the near-miss
// suggestions: an item that passes the relaxed filter but not this one
// differs only in extension or location, and the reasons say which.
//
// Tags are compared through `finderTagKey` (first line, trimmed, case- and
// width-folded). On Linux an item's tags are its "user.xdg.tags" extended
// attribute, split at commas, as the file managers write them.
//
// A plain value; every operation is pure and may run on any thread.
// `matchNameTerms` folds and prepares its terms on every call (a few
// microseconds per term); everything else allocates nothing on success.

#include "core/results/IndexedItem.h"
#include "core/results/SearchResultKind.h"
#include "core/text/MatchScore.h"
#include "core/text/SearchTextProfile.h"
#include "core/url/Url.h"
#include "sources/files/ItemTypeDescriptor.h"
#include "sources/files/LocalSearchScopeRoot.h"
#include "sources/files/ModifiedDateRange.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

// The comparison form of one tag: the first non-empty line, trimmed, folded
// for case and width (not diacritics). Empty keys are dropped wherever keys
// are collected.
std::string finderTagKey(std::string_view tag);

struct LocalItemFilter {
    // An empty set admits nothing.
    std::set<SearchResultKind> allowedKinds;
    // Lower-case extensions without the dot; none means any extension.
    // Present: only files whose lower-cased extension is a member pass.
    std::optional<std::set<std::string>> allowedFileExtensions;
    // Every term must match the item's name.
    std::vector<std::string> requiredNameTerms;
    // When present, replaces the required terms: the name matches when every
    // term of at least one group matches.
    std::optional<std::vector<std::vector<std::string>>> alternativeNameTermGroups;
    std::string typeDescription;
    // Bytes; only files of known size strictly beyond the bound pass.
    std::optional<std::int64_t> minimumFileSizeExclusive;
    std::optional<std::int64_t> maximumFileSizeExclusive;
    std::optional<std::string> sizeDescription;
    // Only files and folders with a known modification date in [start, end).
    std::optional<ModifiedDateRange> modifiedDateRange;
    // Empty: anywhere; else the item is one of these folders or inside one.
    std::vector<LocalSearchScopeRoot> scopeRoots;
    // Tag keys; each must be among the keys of the item's tags.
    std::set<std::string> requiredFinderTags;
    bool requiresLastUsedDate = false;

    bool operator==(const LocalItemFilter&) const = default;

    // The kinds, extensions and noun of the descriptor; nothing else.
    static LocalItemFilter withTypeDescriptor(const ItemTypeDescriptor& descriptor);
    // A copy with the tags (made keys) and the last-use requirement replaced
    // where a value is given.
    LocalItemFilter replacing(std::optional<std::set<std::string>> finderTags,
                              std::optional<bool> lastUsedDate) const;

    // Every condition but the names, tested in this order: kind, location,
    // extension, size bounds, date range, tags, last use.
    bool matchesAttributes(SearchResultKind kind, const Url* url, std::optional<std::int64_t> fileSize,
                           std::optional<std::chrono::system_clock::time_point> contentModificationDate,
                           const std::set<std::string>& finderTags,
                           std::optional<std::chrono::system_clock::time_point> lastUsedDate) const;
    bool matchesAttributes(const IndexedItem& item) const;

    // The name conditions against a name's profile, with `searchText` (when
    // given and not empty) as one more required group in front. Direct when
    // every group matches (or, with alternative groups, when one does); a
    // suggestion scored best - 250 (at least 200) when some required group
    // misses; none when no group matches.
    std::optional<MatchScore> matchNameTerms(const SearchTextProfile& profile,
                                             std::optional<std::string_view> searchText) const;

    // Without the extension set and the locations, the tags made keys;
    // every other condition stays.
    LocalItemFilter relaxed() const;
    // Why an item that passes `relaxed()` misses this filter: its extension,
    // its location, joined by "；"; none when it misses neither.
    std::optional<std::string> mismatchReasons(SearchResultKind kind, const Url* url) const;
    // The conditions as one line: location, tags, last use, date, type, size,
    // joined by " · ".
    std::string interpretationText() const;

    // The alternative groups, or each required term as a group of its own.
    std::vector<std::vector<std::string>> nameTermGroups() const;
    // The groups flattened, first occurrence of each term kept.
    std::vector<std::string> distinctNameTerms() const;
    // A date range, an extension set, a size bound or a type other than "文件".
    bool hasAttributeConstraint() const;
    // The item's standardised path is a root's path or lies below it.
    bool isWithinScopeRoots(const Url& url) const;
    bool allowsExtension(const Url* url, SearchResultKind kind) const;
};

}  // namespace tavrin
