#pragma once
// Turns the hits of a file metadata query into the items the search model
// ranks: the one place where a hit is tested against the search locations,
// the exclusions and the filter's conditions, classified (an "app" bundle is
// an application, a directory a folder, anything else a file), given its
// size, dates and tags, and matched once more against the query, the name
// terms and the user's aliases.
//
// Hits are read in order. A hit is dropped when it lies outside the default
// locations and `scopes`, in an excluded place, repeats a path, fails the
// filter, or matches neither a prepared query (the query, then each distinct
// name term) nor an alias key. What the engine left unknown is asked of the
// file system only when needed (is it a folder; its size or date when the
// filter has such a bound); a failed read leaves it unknown.
//
// Result: every alias-matched item, then at most `limit` others, in hit
// order. Reading stops once every alias key was found and `limit` others
// were taken. Folders and applications keep no size and no date.
// Any thread; reads the disk only as said above.

#include "core/results/IndexedItem.h"
#include "core/url/Url.h"
#include "platform/files/FileMetadataIndex.h"

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

struct LocalItemFilter;

struct NameResultConversion {
    std::vector<Url> defaultLocations;
    std::vector<Url> scopes;
    std::vector<std::string> excludedPaths;
    const LocalItemFilter* filter = nullptr;
    std::string query;  // cleaned; may be empty
    std::set<std::string> aliasMatchedKeys;
    std::vector<std::string> nameTerms;  // non-empty terms
    std::size_t limit = 250;
};

std::vector<IndexedItem> indexedItems(const std::vector<platform::FileMetadataHit>& hits,
                                      const NameResultConversion& conversion);

}  // namespace tavrin
