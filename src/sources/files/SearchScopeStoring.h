#pragma once
// What the search model reads of the user's search scope: the folders
// included in and excluded from the search, the locations the file-query
// parser can name, and the "include recently used items" switch.
// Implemented by SearchScopeStore; main thread only.

#include "core/url/Url.h"
#include "sources/files/LocalSearchScopeRoot.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavrin {

class SearchScopeStoring {
public:
    virtual ~SearchScopeStoring() = default;

    // The included folders (cached by the store).
    virtual std::vector<Url> includedURLs() const = 0;
    // Standardised paths of the excluded folders (cached by the store).
    virtual std::vector<std::string> excludedPaths() const = 0;
    // The built-in locations, then the included folders (cached by the store).
    virtual std::vector<LocalSearchScopeRoot> scopeRoots() const = 0;
    virtual bool includeRecentlyUsedItems() const = 0;
    // Called after the scopes changed; replaces any earlier callback.
    virtual void setOnChange(std::function<void()> callback) = 0;

    // How many folders the user added and excluded.
    virtual std::size_t includedFolderCount() const = 0;
    virtual std::size_t excludedFolderCount() const = 0;
    // Opens the folder chooser for folders to add (or to exclude), starting
    // in `startFolder` when given; the outcome lands in the lists.
    virtual void chooseFolder(bool excluded, std::optional<std::filesystem::path> startFolder) = 0;
    // Whether each of the user's usual folders that exists can be listed.
    // Reads the disk.
    virtual bool canReadProtectedUserFolders() const = 0;
};

}  // namespace tavrin
