#pragma once
// The folders the user includes in and excludes from the search, and the
// "include recently used items" switch. Observable store; main thread only.

#include "core/url/Url.h"

#include <functional>
#include <string>
#include <vector>

namespace tavrin {

class SearchScopeStore {
public:
    virtual ~SearchScopeStore() = default;

    // The included folders (cached by the store).
    virtual std::vector<Url> includedURLs() const = 0;
    // Standardised paths of the excluded folders (cached by the store).
    virtual std::vector<std::string> excludedPaths() const = 0;
    virtual bool includeRecentlyUsedItems() const = 0;
    // Called after the scopes changed; replaces any earlier callback.
    virtual void setOnChange(std::function<void()> callback) = 0;
};

}  // namespace tavrin
