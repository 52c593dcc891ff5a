#pragma once
// One engine of the palette's web mode: an id, a title and a URL template in
// which "{query}" stands once, inside the value of a query parameter.
//
// Three engines are built in ("baidu", "google", "bing"); the user's own
// engines have ids "custom:" + an upper-case UUID and are made only through
// `customEngine`, which checks the template. A template is accepted when:
//   1. it holds "{query}" exactly once                 (invalidPlaceholderCount)
//   2. with "{query}" replaced by a marker word it is an absolute URL with a
//      non-empty host under the strict parser of core/url  (invalidURL)
//   3. its scheme is "https" in any case              (requiresHTTPS)
//   4. it names no user or password                   (credentialsNotAllowed)
//   5. it has no "#" fragment                         (fragmentNotAllowed)
//   6. some query value holds the marker, possibly amid other text
//                                                     (placeholderMustBeQueryValue)
// The first failing check decides. Values are plain data; every function is
// pure apart from `customEngine` drawing a random id, and may run on any
// thread.

#include "core/i18n/SystemLanguage.h"
#include "core/url/Url.h"
#include "core/websearch/WebSearchTemplateError.h"

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

class AppLocalization;

struct WebSearchEngine {
    std::string id;
    std::string title;
    std::string urlTemplate;
    bool isBuiltIn = false;

    bool operator==(const WebSearchEngine&) const = default;

    // The name the interface shows: a built-in engine's own name in the
    // interface language ("百度" reads "Baidu" in English), whatever title
    // was stored with it; a user's engine the title the user gave it.
    // Main thread (the localisation's).
    std::string displayTitle(const AppLocalization& localization) const;

    // Baidu, Google and Bing, in that order.
    static const std::vector<WebSearchEngine>& builtIns();

    // Baidu when the first preferred language begins with "zh", else Google
    // (also for an empty list).
    static WebSearchEngine defaultEngine(std::span<const std::string> preferredLanguages);
    // The same for the first language of the locale environment, read as
    // the interface language reads it.
    static WebSearchEngine defaultEngine(const EnvironmentReader& environment);
    static WebSearchEngine defaultEngine();

    // Trims title and template (white space and line breaks), refuses an
    // empty title before looking at the template, checks the template, keeps
    // an id that begins with "custom:" and otherwise draws a new one.
    static std::expected<WebSearchEngine, WebSearchTemplateError> customEngine(std::string_view id, std::string_view title,
                                                                               std::string_view urlTemplate);

    // {"id", "title", "urlTemplate", "isBuiltIn"}. Decoding needs all four
    // with their types, ignores other keys and does not check the template.
    nlohmann::json toJson() const;
    static std::optional<WebSearchEngine> fromJson(const nlohmann::json& object);
};

// The placeholder and the marker word that stands in for it while a
// template is parsed.
inline constexpr std::string_view searchQueryPlaceholder = "{query}";
inline constexpr std::string_view searchQueryMarker = "tavrin-query-placeholder";

std::expected<void, WebSearchTemplateError> validateSearchTemplate(std::string_view urlTemplate);

// The pieces of `text` between occurrences of "{query}" (one more than the
// number of occurrences).
std::vector<std::string_view> splitAtPlaceholder(std::string_view text);

// The search address for `term`: the template must hold "{query}" exactly
// once; the term is percent-encoded as one query value (so "+", "&", "=",
// "?" and "#" are escaped, a space becomes "%20") and put in its place, and
// the result must parse. Nothing otherwise, or when the term is not UTF-8.
std::optional<Url> searchURLFromTemplate(std::string_view urlTemplate, std::string_view term);

}  // namespace tavrin
