#pragma once
// One purpose a bookmark title can show (a top-up page, an official site),
// with the words that express it. A value; compared field by field.

#include <string>
#include <vector>

namespace tavrin {

struct BrowserBookmarkConcept {
    std::string displayName;                // shown in result reasons
    std::vector<std::string> alternatives;  // the words that express it

    bool operator==(const BrowserBookmarkConcept&) const = default;
};

}  // namespace tavrin
