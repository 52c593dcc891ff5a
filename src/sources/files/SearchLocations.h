#pragma once
// Where file searches look, and which hits they never show.
//
// Normal form of a location: its path with "." and ".." resolved and
// symbolic links followed as far as the path exists (a root given through a
// link matches hits reported under the link's target). Containment: a URL
// lies in a folder when its normal path equals the folder's or begins with
// the folder's normal path followed by "/" (so /opt/appsExtra/a is not in
// /opt/apps). Comparison is byte-exact: no case or Unicode folding.
//
//   isWithinSearchScopes(/home/u/x, defaults [/home/u], extra [])  true
//   isExcludedFromSearch(/home/u/.cache/Caches/a, [])               true
//   isExcludedFromSearch(/home/u/caches/a, [])                      false
//
// Paths are bytes: nothing here assumes UTF-8. Reads the disk only to follow
// symbolic links; any thread.

#include "core/url/Url.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

// Folders whose contents (at any depth) are never search results.
inline constexpr std::array<std::string_view, 4> excludedPathComponentNames = {".Trash", "Caches", ".git",
                                                                               "node_modules"};

// The normal path of a file URL (the URL's path as given for other URLs).
std::string normalSearchPath(const Url& url);

// The normal forms of `urls`, in input order, keeping the first URL of each
// normal path.
std::vector<Url> uniqueStandardizedURLs(const std::vector<Url>& urls);

// Whether `url` lies in one of the default search locations (the home folder
// and the application folders, from the platform) or one of the folders the
// user added.
bool isWithinSearchScopes(const Url& url, const std::vector<Url>& defaultLocations,
                          const std::vector<Url>& additionalScopes);

// Whether a hit at `url` must be dropped: it lies in one of `excludedPaths`
// (folder paths), or one of its path components is an excluded name.
bool isExcludedFromSearch(const Url& url, const std::vector<std::string>& excludedPaths);

// The search scopes and excluded folders above in normal form, worked out once
// for a whole batch of hits: following the folders' links again for every hit
// was most of a batch's conversion.
struct NormalSearchScopes {
    std::vector<std::string> roots;     // default locations, then the user's folders
    std::vector<std::string> excluded;  // the absolute ones among the excluded paths
};
NormalSearchScopes normalSearchScopes(const std::vector<Url>& defaultLocations,
                                      const std::vector<Url>& additionalScopes,
                                      const std::vector<std::string>& excludedPaths);

// isWithinSearchScopes and not isExcludedFromSearch, for a hit whose normal
// path (normalSearchPath) is `path`.
bool isShownInSearch(std::string_view path, const NormalSearchScopes& scopes);

}  // namespace tavrin
