#pragma once
// One installed application as the catalog lists it: its indexed item
// ("app:" id, title, file URL, persistence key), its other names (sorted,
// without duplicates or the title) with their matcher profiles built once
// per scan, its categories, and the folder shown as the row's subtitle.
//
// Each text is kept once: the title's matcher profile is `titleProfile`
// (the indexed item's own `searchProfile` is left empty and its text lives
// in `indexedItem.title`), and the other names are the texts of their
// profiles. A plain value; any thread may read it.

#include "core/results/IndexedItem.h"
#include "sources/apps/ApplicationCategories.h"
#include "sources/apps/ApplicationNameMatch.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

// The order of application titles: Finder-like natural order in Chinese.
inline constexpr std::string_view applicationSortLocale = "zh_Hans_CN";

struct ApplicationItem {
    IndexedItem indexedItem;
    ApplicationCategorySet categories;
    AliasProfile titleProfile;                    // the title, as the matcher sees it (no text of its own)
    std::vector<AliasProfile> nameAliasProfiles;  // the other names, sorted by code point
    // The containing folder, for display (valid UTF-8); one text shared by
    // the applications of a folder.
    std::shared_ptr<const std::string> folder;
    // The title's collation key in the catalog's order (NaturalCollation of
    // `applicationSortLocale`): rows of equal score are ordered by it, then
    // by the title's bytes, without a collator at search time.
    std::string titleSortKey;
    std::string profileKey;  // the shared identifier of the desktop-id table (else the own one), lower-cased: the built-in profiles' key

    std::vector<std::string> nameAliases() const {
        std::vector<std::string> names;
        names.reserve(nameAliasProfiles.size());
        for (const AliasProfile& alias : nameAliasProfiles) names.push_back(alias.text);
        return names;
    }
};

}  // namespace tavrin
