#pragma once
// A parsed request for one of the user's bookmarks (BrowserBookmarkQuery::
// makeSearchPlan): the text as typed, the website it names and what the
// bookmark's title must also show. A value; compared field by field.

#include "sources/bookmarks/BrowserBookmarkConcept.h"

#include <optional>
#include <string>
#include <vector>

namespace tavrin {

struct BrowserBookmarkSearchPlan {
    // The query without its scope prefix, trimmed, trailing punctuation
    // removed; not folded. 1 to 1024 UTF-8 bytes.
    std::string literalQuery;
    // The named website's alternatives as the alias table stores them; empty
    // when the query names no known website.
    std::vector<std::string> entityAlternatives;
    std::optional<std::string> entityDisplayName;
    // Every concept the query shows, in table order.
    std::vector<BrowserBookmarkConcept> requiredTitleConcepts;
    // The words left once website, concept, navigation and generic words and
    // politeness are gone: folded, in query order, duplicates kept. Always
    // empty without a named website.
    std::vector<std::string> requiredTitleTerms;
    // The query began with "书签：", "书签:", "书签 " or "bookmark:".
    bool hasExplicitScope = false;

    bool operator==(const BrowserBookmarkSearchPlan&) const = default;
};

}  // namespace tavrin
