#pragma once
// Full-text search of file contents in the home folder, the application
// folders and the given scope folders.
//
// search() cancels the previous query, then calls `completion` once, on the
// main thread, with the items found, when the query has finished gathering or
// after 5 s, whichever comes first. A later search() or cancel() suppresses
// the completion of the earlier query. Main thread only.

#include "core/url/Url.h"
#include "sources/files/ContentIndexedItem.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

class SpotlightContentSearchProvider {
public:
    using Completion = std::function<void(std::vector<ContentIndexedItem> items)>;

    virtual ~SpotlightContentSearchProvider() = default;

    virtual void search(std::string_view text, const std::vector<Url>& scopes,
                        const std::vector<std::string>& excludedPaths, Completion completion) = 0;
    // Safe when nothing runs.
    virtual void cancel() = 0;
};

}  // namespace tavrin
