#pragma once
// File rows of desktop entries in the applications folders, read as the
// applications they describe.
//
// The applications folders are search locations like any other, so the file
// searches find the desktop entries in them ("firefox.desktop", found by its
// file name). Such a row shows as the application instead: the catalog's row
// for the entry (its name, its folder, its icon; opening it launches the
// application) with the file row's score and confidence and the reason
// "桌面项文件名匹配". Its identity (the entry's path) is the application
// row's, so where the catalog's own search found the application too the
// merge keeps one row. An entry in those folders that the catalog does not
// list (hidden, meant for another desktop, shadowed by the user's own copy,
// broken) describes nothing to open: its row is dropped, unless the list is
// still being scanned, when it is left as it came.
//
// A ".desktop" file elsewhere (a launcher on the desktop) stays a file row.
// Immutable once built; any thread may read it.

#include "core/results/SearchResultItem.h"
#include "sources/apps/ApplicationList.h"

#include <memory>
#include <string>
#include <vector>

namespace tavrin {

class DesktopEntryRows {
public:
    // Knows no folder: leaves every row as it is.
    DesktopEntryRows() = default;
    // `folders`: the applications folders; `applications`: the catalog's
    // list; `complete`: whether the list is a finished scan's (else unknown
    // entries are kept).
    DesktopEntryRows(const std::vector<std::string>& folders, std::shared_ptr<const ApplicationList> applications,
                     bool complete);

    // Rewrites the desktop entry file rows of `rows` in place, as above; the
    // other rows keep their order and fields. Cost: one pass over `rows`,
    // and one pass over the list for each desktop entry row (rare: the
    // list is not indexed by path, which would cost memory on every scan).
    void apply(std::vector<SearchResultItem>& rows) const;

    // The reason such a row gives (a Chinese key).
    static constexpr const char* reason = "桌面项文件名匹配";

private:
    bool inApplicationsFolder(const std::string& path) const;
    const ApplicationItem* application(const Url& entry) const;

    std::vector<std::string> folders_;  // each ending in "/"
    std::shared_ptr<const ApplicationList> applications_;
    bool complete_ = true;
};

}  // namespace tavrin
