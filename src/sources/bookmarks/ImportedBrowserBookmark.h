#pragma once
// One imported bookmark. A value; compared field by field.

#include "core/base/Uuid.h"
#include "core/url/Url.h"
#include "sources/bookmarks/BrowserBookmarkRoot.h"

#include <string>
#include <vector>

namespace tavrin {

struct ImportedBrowserBookmark {
    Uuid sourceID;                     // the source it was imported from
    std::string title;                 // own name, else the host, else "网页书签"
    std::vector<std::string> folders;  // enclosing folders, outermost first
    BrowserBookmarkRoot root = BrowserBookmarkRoot::other;
    Url url;  // as sanitizedBookmarkURL returned it: http(s) with a host

    bool operator==(const ImportedBrowserBookmark&) const = default;
};

}  // namespace tavrin
