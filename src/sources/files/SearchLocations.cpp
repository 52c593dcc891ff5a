/*
 * Decides by comparing normalised paths whether a location counts as a search hit.
 * isWithinSearchScopes and isExcludedFromSearch normalise the URL and the folder lists on each
 * call; for many hits, normalSearchScopes prepares the lists once and isShownInSearch then only
 * compares. Both routes share the same helpers, so their rules stay alike. Prepared scopes reflect
 * the links as they stood when built.
 */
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
    // When links cannot be followed, for example because they form a loop, the path standardised
    // as text still serves for comparison.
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

namespace {

bool isWithinNormalRoots(std::string_view path, const std::vector<std::string>& roots) {
    return std::any_of(roots.begin(), roots.end(), [&](const std::string& root) { return isPathWithin(path, root); });
}

// Only file URLs become roots. A user folder that repeats a default location stays in twice, which
// changes nothing because isWithinNormalRoots needs just one match.
std::vector<std::string> normalRoots(const std::vector<Url>& defaultLocations, const std::vector<Url>& additionalScopes) {
    std::vector<std::string> roots;
    for (const Url& root : uniqueStandardizedURLs(defaultLocations)) {
        if (root.isFileURL()) roots.push_back(normalSearchPath(root));
    }
    for (const Url& root : additionalScopes) {
        if (root.isFileURL()) roots.push_back(normalSearchPath(root));
    }
    return roots;
}

std::vector<std::string> normalExcludedFolders(const std::vector<std::string>& excludedPaths) {
    std::vector<std::string> folders;
    for (const std::string& excluded : excludedPaths) {
        // A relative or empty entry is passed over and excludes nothing.
        if (excluded.starts_with('/')) folders.push_back(normalPath(excluded));
    }
    return folders;
}

bool isExcludedNormalPath(std::string_view path, const std::vector<std::string>& excludedFolders) {
    for (const std::string& excluded : excludedFolders) {
        if (isPathWithin(path, excluded)) return true;
    }
    std::size_t begin = 0;
    // Each pass takes one whole component: /a/.git/x gives the empty text before the first slash,
    // then a, then .git, which matches; .github would not. After a trailing slash begin equals
    // size(), which substr accepts, and end + 1 then ends the loop.
    while (begin <= path.size()) {
        std::size_t end = path.find('/', begin);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view component = path.substr(begin, end - begin);
        if (std::find(excludedPathComponentNames.begin(), excludedPathComponentNames.end(), component) !=
            excludedPathComponentNames.end()) {
            return true;
        }
        begin = end + 1;
    }
    return false;
}

}  // namespace

bool isWithinSearchScopes(const Url& url, const std::vector<Url>& defaultLocations,
                          const std::vector<Url>& additionalScopes) {
    if (!url.isFileURL()) return false;
    return isWithinNormalRoots(normalSearchPath(url), normalRoots(defaultLocations, additionalScopes));
}

bool isExcludedFromSearch(const Url& url, const std::vector<std::string>& excludedPaths) {
    return isExcludedNormalPath(normalSearchPath(url), normalExcludedFolders(excludedPaths));
}

NormalSearchScopes normalSearchScopes(const std::vector<Url>& defaultLocations,
                                      const std::vector<Url>& additionalScopes,
                                      const std::vector<std::string>& excludedPaths) {
    return {.roots = normalRoots(defaultLocations, additionalScopes), .excluded = normalExcludedFolders(excludedPaths)};
}

// Exclusion wins over a root, and with no roots nothing is shown. `path` is not normalised here,
// so one that still goes through a link can miss its root.
bool isShownInSearch(std::string_view path, const NormalSearchScopes& scopes) {
    return isWithinNormalRoots(path, scopes.roots) && !isExcludedNormalPath(path, scopes.excluded);
}

}  // namespace tavrin
