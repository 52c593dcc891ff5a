#pragma once
// What the local bookmark index is searched for in a natural-language
// bookmark lookup, decided from the user's own words: the query, the one
// imported source and the folder it is restricted to, and whether only a
// literal match counts. The model's lookup text becomes the query only when
// the user names no source and no folder.
//
// A container the user's words mention but the parser cannot extract
// exactly (the bookmark bar, a browser, a profile, "in … bookmarks") gives
// no plan: a restriction is honoured or the lookup stops, it is never
// dropped silently. Pure; any thread.

#include <optional>
#include <string>
#include <string_view>

namespace tavrin {

struct BrowserBookmarkCandidatePlan {
    std::string query;                      // never empty
    std::optional<std::string> sourceName;  // never empty when present
    std::optional<std::string> folderName;  // never empty when present
    bool literalOnly = false;               // a quoted title, a domain or an identifier

    bool operator==(const BrowserBookmarkCandidatePlan&) const = default;

    // `sourceText`: the user's text as typed; `lookupText`: the lookup text
    // of an answer that passed the protocol's checks.
    static std::optional<BrowserBookmarkCandidatePlan> make(std::string_view sourceText, std::string_view lookupText);
};

namespace bookmark_plan {

// The text without one polite lead-in ("请帮我", "麻烦你", "帮我", "请") when
// a request verb or place word follows it; else unchanged.
std::string stripBookmarkRequestLeadIn(std::string_view text);
// The text as an exact term: the inside of 《》, 「」 or “”, an identifier
// with "_" or a digit, or a domain name.
std::optional<std::string> bookmarkExactTerm(std::string_view text);
// The text names a folder, source, browser, profile or bookmark container.
bool mentionsBookmarkContainer(std::string_view text);

}  // namespace bookmark_plan

}  // namespace tavrin
