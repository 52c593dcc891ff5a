#include "sources/files/SearchLocations.h"

#include "sources/files/StandardizedPath.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unordered_set>

namespace tavrin {

namespace {

// `path` standardised, with symbolic links followed as far as it exists.
std::string normalPath(std::string_view path) {
    std::string standardized = standardizedPath(path);
    std::error_code error;
    const auto resolved = std::filesystem::weakly_canonical(std::filesystem::path(standardized), error);
    if (error || resolved.empty()) return standardized;
    return standardizedPath(resolved.native());
}

}  // namespace

std::string normalSearchPath(const Url& url) {
    return url.isFileURL() ? normalPath(url.path()) : url.path();
}

std::vector<Url> uniqueStandardizedURLs(const std::vector<Url>& urls) {
    std::vector<Url> unique;
    std::unordered_set<std::string> seen;
    for (const Url& url : urls) {
        std::string path = normalSearchPath(url);
        if (!seen.insert(path).second) continue;
        unique.push_back(url.isFileURL() ? Url::fromFilePath(path) : url);
    }
    return unique;
}

bool isWithinSearchScopes(const Url& url, const std::vector<Url>& defaultLocations,
                          const std::vector<Url>& additionalScopes) {
    if (!url.isFileURL()) return false;
    const std::string path = normalSearchPath(url);
    std::vector<Url> roots = uniqueStandardizedURLs(defaultLocations);
    roots.insert(roots.end(), additionalScopes.begin(), additionalScopes.end());
    return std::any_of(roots.begin(), roots.end(), [&](const Url& root) {
        return root.isFileURL() && isPathWithin(path, normalSearchPath(root));
    });
}

bool isExcludedFromSearch(const Url& url, const std::vector<std::string>& excludedPaths) {
    const std::string path = normalSearchPath(url);
    for (const std::string& excluded : excludedPaths) {
        if (excluded.starts_with('/') && isPathWithin(path, normalPath(excluded))) return true;
    }
    std::size_t begin = 0;
    while (begin <= path.size()) {
        std::size_t end = path.find('/', begin);
        if (end == std::string::npos) end = path.size();
        const std::string_view component = std::string_view(path).substr(begin, end - begin);
        if (std::find(excludedPathComponentNames.begin(), excludedPathComponentNames.end(), component) !=
            excludedPathComponentNames.end()) {
            return true;
        }
        begin = end + 1;
    }
    return false;
}

}  // namespace tavrin
