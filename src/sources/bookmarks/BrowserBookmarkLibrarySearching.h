#pragma once
// The imported browser bookmarks, as the search model searches them
// (BrowserBookmarkLibrarySearching is the one implementation). Main thread only.

#include "core/async/Task.h"
#include "core/results/SearchResultItem.h"
#include "sources/bookmarks/BrowserBookmarkSearchIndex.h"
#include "sources/bookmarks/BrowserBookmarkSearchPlan.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavrin {

class BrowserBookmarkLibrarySearching {
public:
    virtual ~BrowserBookmarkLibrarySearching() = default;

    // Waits until the library is loaded and indexed, then the matching rows
    // (kind browserBookmark, ids "browser-bookmark:" ...), in display order;
    // empty when nothing matches or nothing was imported. Never fails.
    virtual Task<std::vector<SearchResultItem>> search(std::string query) = 0;
    // The same for a parsed bookmark request: at most three rows, best
    // first; empty for a blank literal, when the library changed while the
    // search waited or the calling task was cancelled. Never fails.
    virtual Task<std::vector<SearchResultItem>> search(BrowserBookmarkSearchPlan plan) = 0;
    // The rows for a site name the AI understanding grounded in the query;
    // their reasons end in " · 联网 AI 理解后本机匹配". Never fails.
    virtual Task<std::vector<SearchResultItem>> searchCloudUnderstood(std::string text) = 0;
    // The bookmark's address, sanitised again, while the index still holds
    // the row's entry with the same address and title; else none.
    virtual std::optional<Url> currentURL(const SearchResultItem& row) const = 0;
    // The index the library holds now: none before the first search built
    // it and after every change of the imported bookmarks until the next.
    virtual const std::optional<BrowserBookmarkSearchIndex>& searchIndex() const = 0;
    // Called after the imported bookmarks changed; replaces any earlier one.
    virtual void setOnCatalogChange(std::function<void()> callback) = 0;
};

}  // namespace tavrin
