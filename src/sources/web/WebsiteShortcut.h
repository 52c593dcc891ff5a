#pragma once
// A website shortcut: names under which the user opens a site's home page
// and, where the site has a search page, searches it.
//
// Names are compared through their name key, `aliasKey` (width-normalised,
// folded, white space removed): two names clash when their keys are equal.
// Character counts are grapheme clusters. A user shortcut is made only by
// `make`, which runs these checks in order, the first failure deciding:
//   title trimmed: empty -> missingTitle; over 80 characters -> titleTooLong
//   aliases trimmed and width-normalised, sorted by key (all-lower-case form
//     first, then by NFC text), empty ones skipped, over 80 characters ->
//     aliasTooLong, later aliases with a key already present dropped; the
//     title joins unless its key is present; over 20 names -> tooManyAliases
//   address trimmed: over 2048 characters -> invalidURL; "{query}" twice or
//     more, or any other "{" or "}" -> invalidTemplate; with "{query}"
//     replaced by a marker, not an https URL with a host under the strict
//     parser of core/url -> requiresHTTPS; a user or password ->
//     credentialsNotAllowed; a "{query}" outside every query value ->
//     placeholderMustBeQueryValue; a fragment -> invalidTemplate
// The shortcut's `url` is the address with "{query}" removed; it keeps the
// address as `urlTemplate` when that held "{query}".
//
// Values are immutable; every operation is pure (apart from `make` drawing a
// random id) and may run on any thread. The built-in list is built once.

#include "core/results/SearchResultItem.h"
#include "core/url/Url.h"
#include "sources/web/WebsiteShortcutError.h"

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

class AppLocalization;

struct WebsiteShortcut {
    std::string id;                          // "custom:" + UUID, or a built-in's short word
    std::string title;
    std::set<std::string> aliases;           // every name, the title included
    Url url;                                 // what opening the shortcut shows
    std::optional<std::string> urlTemplate;  // a search address holding "{query}" once
    bool isBuiltIn = false;

    bool operator==(const WebsiteShortcut&) const = default;

    static constexpr std::size_t maximumNameLength = 80;
    static constexpr std::size_t maximumNameCount = 20;
    static constexpr std::size_t maximumAddressLength = 2048;

    // Validates what the user typed (see above). `id` is kept when it
    // begins with "custom:", else replaced by a new one.
    static std::expected<WebsiteShortcut, WebsiteShortcutError> make(std::string_view id, std::string_view title,
                                                                     const std::set<std::string>& aliases,
                                                                     std::string_view urlText);

    // The eleven built-in sites, in their fixed order.
    static const std::vector<WebsiteShortcut>& builtIns();

    // JSON object with the keys "id", "title", "aliases", "url",
    // "urlTemplate" (left out when absent) and "isBuiltIn". Decoding needs
    // every key but "urlTemplate" with its type and a "url" that parses;
    // other keys are ignored.
    nlohmann::json toJson() const;
    static std::optional<WebsiteShortcut> fromJson(const nlohmann::json& object);

    // --- Matching. Every list is the built-ins followed by the user's
    // shortcuts; answers point into it.

    // The shortcut an open request in the query names ("打开知乎",
    // "open zhihu 官网"), trying the query's normalised core and then the
    // query itself; a bare site name is no request.
    static const WebsiteShortcut* matchingShortcut(std::string_view query, std::span<const WebsiteShortcut> shortcuts);
    static const WebsiteShortcut* parseOpenRequest(std::string_view text, std::span<const WebsiteShortcut> shortcuts);
    // The only shortcut named `siteName`; nothing when none or several are.
    static const WebsiteShortcut* searchableShortcut(std::string_view siteName, std::span<const WebsiteShortcut> shortcuts);
    // Whether the query names any shortcut, a one-character name only when
    // it stands alone and the query also holds a navigation word.
    static bool queryMentionsShortcut(std::string_view query, std::span<const WebsiteShortcut> shortcuts);
    // Whether the one-character `name` stands alone in `queryKey`.
    static bool containsStandaloneName(std::string_view name, std::string_view queryKey);
    // The cleaned site name when the query asks for that site's home page
    // and nothing more (no task words before it, only filler after it).
    static std::optional<std::string> groundedSiteName(std::string_view query, std::string_view siteName);

    // With a template: the search address for a non-empty term (not
    // trimmed), percent-encoded as one query value. Without one: `url`.
    std::optional<Url> searchURL(std::optional<std::string_view> term) const;

    // The name the interface shows: a built-in site's own name in the
    // interface language ("知乎" reads "Zhihu" in English), a user's
    // shortcut the title the user gave it. Main thread (the localisation's).
    std::string displayTitle(const AppLocalization& localization) const;

    // The row that opens `url`, titled with `displayTitle`.
    SearchResultItem resultItem(std::string_view reason, const AppLocalization& localization) const;
};

// The name key of a shortcut name; the same operation as the alias key of
// application aliases.
std::string websiteNameKey(std::string_view name);

}  // namespace tavrin
