#pragma once
// The program's own name index of the folders the user chose (and of the
// default locations, once the palette has drawn).
//
// An actor: every operation hops onto the index's own serial executor, so
// configuring, invalidating, preparing and searching never overlap; a
// preparation joins a scan that is already running. A scan stops at
// `itemLimit` items and then reports scanWasTruncated().

#include "core/async/Task.h"
#include "core/results/SearchResultItem.h"
#include "core/url/Url.h"

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

struct LocalItemFilter;

class DirectoryNameIndex {
public:
    using AliasesByID = std::map<std::string, std::vector<std::string>>;
    static constexpr std::size_t itemLimit = 250000;
    // Ends the reason of every row: the row is listed by our own index. The
    // search model keeps it only for rows in a folder the user chose.
    static constexpr std::string_view chosenFolderReasonSuffix = " · 自选位置";

    virtual ~DirectoryNameIndex() = default;

    // Cancels a running scan and forgets it; the next prepareIfNeeded()
    // scans again. Searches answer from the cached items (now possibly
    // stale) until that scan replaces them.
    virtual Task<void> invalidate() = 0;
    // Does nothing when both lists equal the current ones; otherwise cancels
    // the scan, stores the lists and empties the cache.
    virtual Task<void> configureRoots(std::vector<Url> roots, std::vector<std::string> excludedPaths) = 0;
    // Returns at once when prepared; else starts or joins the scan.
    virtual Task<void> prepareIfNeeded() = 0;
    virtual Task<bool> scanWasTruncated() = 0;
    // Brings the installed list up to date with what is now at
    // `changedPaths` (entries created, deleted, moved or written; a folder
    // that appeared brings its contents), reading nothing else. False when
    // only a rescan can: nothing installed for the current folders, a scan
    // under way, no paths (an unknown change), a path outside the folders,
    // more new entries than the item limit (at the limit, the last entries
    // in list order make room for the new ones).
    virtual Task<bool> applyChanges(std::vector<std::string> changedPaths) {
        (void)changedPaths;
        co_return false;
    }
    // At most `limit` rows for indexed items that meet `filter` (may be null)
    // and whose names match `query` or `nameTerms`, or whose persistence key
    // has an alias answering the query.
    virtual Task<std::vector<SearchResultItem>> searchNames(std::string query, const LocalItemFilter* filter,
                                                            AliasesByID aliases, std::vector<std::string> nameTerms,
                                                            std::size_t limit) = 0;
};

}  // namespace tavrin
