#pragma once
// One installed application as the catalog lists it: its indexed item
// ("app:" id, title, file URL, title profile, persistence key), its other
// names (sorted, without duplicates or the title), its categories, and what
// searching and opening need besides: the profiles of its names built once
// per scan, the path as bytes and the folder shown as the row's subtitle.
// A plain value; any thread may read it.

#include "core/results/IndexedItem.h"
#include "sources/apps/ApplicationCategories.h"
#include "sources/apps/ApplicationNameMatch.h"

#include <string>
#include <vector>

namespace tavrin {

struct ApplicationItem {
    IndexedItem indexedItem;
    std::vector<std::string> nameAliases;
    ApplicationCategorySet categories;
    AliasProfile titleProfile;                    // the title, as the matcher sees it
    std::vector<AliasProfile> nameAliasProfiles;  // one per name alias, same order
    std::string path;    // the resolved path, as bytes
    std::string folder;  // the containing folder, for display (valid UTF-8)
    std::string profileKey;  // the shared identifier of the desktop-id table (else the own one), lower-cased: the built-in profiles' key
};

}  // namespace tavrin
