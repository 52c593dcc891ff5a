#pragma once
// Builds the catalog's list from the platform's candidates, in order:
//   - a candidate with an expected identifier needs a bundle identifier equal
//     to it ignoring case; one that requires a new identifier is dropped when
//     the list already has an item with that identifier ignoring case;
//   - a resolved path already registered is not registered again;
//   - the identifier is the built-in one for a known desktop-file id,
//     otherwise the bundle's; the id is "app:" + identifier, or "app:" + the
//     resolved path without one;
//   - title: the trimmed override, else the localized display name, else the
//     localized name, else the file name without its extension;
//   - other names: the four bundle names, the file names of the path passed
//     and the resolved path without extension, the platform's further names,
//     the extra aliases and the built-in aliases; without empty texts and the
//     title, de-duplicated and sorted by code point.
// Candidates may be added in batches: takeBatch() hands over the items added
// since the last call, and the rules above still see every earlier item.
// Single-threaded helper of the catalog's scan.

#include "platform/apps/ApplicationCandidate.h"
#include "sources/apps/ApplicationItem.h"

#include <functional>
#include <memory>
#include <unordered_set>
#include <utility>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

class ApplicationRegistrar {
public:
    explicit ApplicationRegistrar(std::function<std::string(std::string_view)> persistenceKey)
        : persistenceKey_(std::move(persistenceKey)) {}

    void add(const platform::ApplicationCandidate& candidate);
    // The items added since the last call.
    std::vector<ApplicationItem> takeBatch() { return std::exchange(items_, {}); }

private:
    bool hasItemWithIdentifier(std::string_view identifier) const;
    std::shared_ptr<const std::string> sharedFolder(std::string folder);

    std::function<std::string(std::string_view)> persistenceKey_;
    std::set<std::string> registeredPaths_;
    std::unordered_set<std::string> lowercasedIds_;  // "app:" ids of every item so far
    std::shared_ptr<const std::string> lastFolder_;
    std::vector<ApplicationItem> items_;
};

}  // namespace tavrin
