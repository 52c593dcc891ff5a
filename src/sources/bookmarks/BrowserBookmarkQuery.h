#pragma once
// BrowserBookmarkQuery: whether a typed query asks for one of the user's
// imported bookmarks and, when it does, the plan that the bookmark search
// runs. Pure computation over fixed tables; nothing is stored and nothing
// goes online.
//
// A query is a bookmark request when
//   - it starts with a scope prefix ("书签：", "书签:", "书签 ", "bookmark:",
//     tested on the trimmed, lower-cased text): always, whatever follows; or
//   - it names a known website by the whole-term rule (ChatGPT: "chatgpt",
//     "chat gpt", "gpt"), also shows a concept (充值, 官网) or a navigation
//     verb (打开, 访问, ...), and holds none of the exclusion words (登录,
//     支付, 不要, ...), which mark a request the palette must not serve by
//     opening a bookmark.
// The literal (the text after the prefix, trimmed, trailing punctuation
// removed) must be 1 to 1024 UTF-8 bytes. Words are looked for in the
// folded literal (case, diacritics and width folded, see searchFold).
//
// The whole-term rule (`containsTerm`): a term of ASCII letters, digits and
// spaces counts only where it stands between word boundaries, so "gpt" is
// found in "打开gpt充值" and "chat gpt" but not in "chatgpt4" or "gpts";
// any other term is a plain folded containment.
//
// The title terms of a plan with a website are what is left of the folded
// literal once the website's alternatives, the concept words, the
// navigation verbs and the generic words (longest first) are replaced by
// spaces and politeness (请, 麻烦, ... at the front, 一下 at the end) is
// dropped: 「打开ChatGPT充值页面」 leaves 「页面」.
//
// All functions are reentrant and may be called from any thread; the tables
// are built once, on first use, thread-safely. Text that is not valid UTF-8
// is read lossily and never crashes.

#include "sources/bookmarks/BrowserBookmarkConcept.h"
#include "sources/bookmarks/BrowserBookmarkSearchPlan.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

struct BrowserBookmarkQuery {
    // One named website a query may mention: the name shown in reasons and
    // the lower-case forms that identify it.
    struct EntityAlias {
        std::string displayName;
        std::vector<std::string> alternatives;

        bool operator==(const EntityAlias&) const = default;
    };

    // Bounds of a plan's literal, in UTF-8 bytes.
    static constexpr std::size_t minimumLiteralBytes = 1;
    static constexpr std::size_t maximumLiteralBytes = 1024;

    // The text after a scope prefix, trimmed (possibly empty); none when the
    // query has no scope prefix. The rest keeps its case.
    static std::optional<std::string> strippedBookmarkScope(std::string_view query);

    // The plan for a bookmark request; none for any other query.
    static std::optional<BrowserBookmarkSearchPlan> makeSearchPlan(std::string_view query);

    // Whether `text` contains `term` by the whole-term rule, both folded.
    // An empty folded term never matches.
    static bool containsTerm(std::string_view term, std::string_view text);

    // --- Steps of makeSearchPlan, public for the tests.

    // The words of `foldedQuery` left once the removal list is replaced by
    // spaces and politeness is stripped; split at white space and
    // punctuation, in order, duplicates kept.
    static std::vector<std::string> requiredTitleTerms(std::string_view foldedQuery,
                                                       std::span<const std::string> entityAlternatives,
                                                       std::span<const BrowserBookmarkConcept> concepts);
    // Trimmed, leading politeness words dropped (repeatedly), then a final
    // "一下" and the white space before it.
    static std::string strippingPoliteness(std::string_view text);

    // --- Tables, in the order in which they are consulted.

    // The website aliases; the cloud-understood bookmark search reads them too.
    static std::span<const EntityAlias> entityAliases();
    static std::span<const BrowserBookmarkConcept> concepts();
    static std::span<const std::string_view> scopePrefixes();
    static std::span<const std::string_view> exclusionWords();
    static std::span<const std::string_view> navigationVerbs();
    static std::span<const std::string_view> genericWords();
    static std::span<const std::string_view> politenessPrefixes();
    static constexpr std::string_view politenessSuffix = "一下";
};

// Whether some scalar of `text` is neither an ASCII letter, nor an ASCII
// digit, nor the space U+0020; false for the empty text. Decides whether
// the whole-term rule treats a term as a plain Latin word. (The word
// boundary test of that rule, isWordBoundary, is the one the web search
// uses: core/locate/TextBoundaries.h.)
bool containsNonASCIIWordCharacter(std::string_view text);

}  // namespace tavrin
