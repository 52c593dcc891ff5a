/*
 * Answers folder lookups from a map and a list moved in at construction, and hands accessibility
 * questions to a replaceable check.
 */
#include "sources/files/StandardDirectoryLocations.h"

#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace tavrin {

StandardDirectoryLocations::StandardDirectoryLocations(std::map<StandardDirectory, Url> locations,
                                                       std::vector<Url> defaultSearchLocations,
                                                       AccessibilityCheck isAccessible)
    : locations_(std::move(locations)),
      defaultSearchLocations_(std::move(defaultSearchLocations)),
      isAccessible_(std::move(isAccessible)) {}

bool StandardDirectoryLocations::defaultIsAccessibleDirectory(const Url& url) {
    if (!url.isFileURL()) return false;
    const std::string path = url.path();
    // Without this test, c_str() would end at the NUL and stat would judge the shorter path before
    // it.
    if (path.find('\0') != std::string::npos) return false;  // no Linux path holds a NUL byte
    struct stat status{};
    if (::stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return false;
    // Listing a directory needs read permission and reaching its entries needs search permission,
    // so both are asked for.
    return ::access(path.c_str(), R_OK | X_OK) == 0;
}

std::optional<Url> StandardDirectoryLocations::location(StandardDirectory directory) const {
    const auto it = locations_.find(directory);
    if (it == locations_.end()) return std::nullopt;
    return it->second;
}

bool StandardDirectoryLocations::isAccessibleDirectory(const Url& url) const {
    // Calling an empty std::function throws, so an empty check answers false instead.
    return isAccessible_ && isAccessible_(url);
}

}  // namespace tavrin
