#pragma once
// A StandardDirectoryProvider over locations fixed when it is built: the
// composition root reads them once from the desktop (see the XDG user
// folders) and hands them in; they never change afterwards.
//
// `defaultIsAccessibleDirectory` asks the file system each time: the item
// exists, is a directory (after symbolic links), and this process may read
// and search it. Main thread only; reads the disk in the accessibility check.

#include "sources/files/StandardDirectoryProvider.h"

#include <functional>
#include <map>
#include <vector>

namespace tavrin {

class StandardDirectoryLocations final : public StandardDirectoryProvider {
public:
    using AccessibilityCheck = std::function<bool(const Url&)>;

    StandardDirectoryLocations(std::map<StandardDirectory, Url> locations, std::vector<Url> defaultSearchLocations,
                               AccessibilityCheck isAccessible = defaultIsAccessibleDirectory);

    static bool defaultIsAccessibleDirectory(const Url& url);

    std::optional<Url> location(StandardDirectory directory) const override;
    bool isAccessibleDirectory(const Url& url) const override;
    std::vector<Url> defaultSearchLocations() const override { return defaultSearchLocations_; }

private:
    std::map<StandardDirectory, Url> locations_;
    std::vector<Url> defaultSearchLocations_;
    AccessibilityCheck isAccessible_;
};

}  // namespace tavrin
