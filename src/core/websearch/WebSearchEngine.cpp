/*
 * Describes web search engines as URL templates with one placeholder for the search term.
 * Templates for custom engines are validated by putting a marker in the placeholder's position,
 * parsing the result and finding where the marker landed. A search instead fills the placeholder
 * with the percent-encoded term and parses that. The default engine follows the first preferred
 * language, and engines convert to and from JSON objects.
 */
#include "core/websearch/WebSearchEngine.h"

#include "core/base/Uuid.h"
#include "core/i18n/AppLocalization.h"
#include "core/i18n/SystemLanguage.h"
#include "core/url/PercentEncoding.h"
#include "core/url/Url.h"
#include "core/text/WhitespaceTrimming.h"

#include <nlohmann/json.hpp>

namespace tavrin {
namespace {

std::string replacingPlaceholder(std::string_view text, std::string_view replacement) {
    std::string out;
    const auto pieces = splitAtPlaceholder(text);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) out += replacement;
        out += pieces[i];
    }
    return out;
}

bool isHttps(const std::string& scheme) {
    if (scheme.size() != 5) return false;
    std::string lowered;
    for (const char c : scheme) lowered.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c);
    return lowered == "https";
}

}  // namespace

// Gives one piece more than there are placeholders, so exactly two pieces mean exactly one
// placeholder. The pieces are views into `text`, which must outlive them.
std::vector<std::string_view> splitAtPlaceholder(std::string_view text) {
    std::vector<std::string_view> pieces;
    while (true) {
        const auto at = text.find(searchQueryPlaceholder);
        pieces.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return pieces;
        text.remove_prefix(at + searchQueryPlaceholder.size());
    }
}

std::optional<Url> searchURLFromTemplate(std::string_view urlTemplate, std::string_view term) {
    const auto pieces = splitAtPlaceholder(urlTemplate);
    if (pieces.size() != 2) return std::nullopt;
    // The queryValue set keeps the term inside its value: "a&b" becomes "a%26b". A term that is
    // not valid UTF-8 gives no URL.
    const auto encoded = percentEncoded(term, UrlCharacterSet::queryValue);
    if (!encoded) return std::nullopt;
    return Url::parse(std::string(pieces[0]) + *encoded + std::string(pieces[1]));
}

const std::vector<WebSearchEngine>& WebSearchEngine::builtIns() {
    // The order matters: defaultEngine picks Baidu by index 0 and Google by index 1. The titles
    // double as the keys displayTitle passes to the localization.
    static const std::vector<WebSearchEngine> engines = {
        {"baidu", "百度", "https://www.baidu.com/s?wd={query}", true},
        {"google", "Google", "https://www.google.com/search?q={query}", true},
        {"bing", "必应", "https://www.bing.com/search?q={query}", true},
    };
    return engines;
}

std::string WebSearchEngine::displayTitle(const AppLocalization& localization) const {
    if (!isBuiltIn) return title;
    for (const WebSearchEngine& builtIn : builtIns()) {
        // Matching by id takes the title from the table above, not from this object. A built-in
        // whose id is not in the table falls back to its own title.
        if (builtIn.id == id) return localization.localized(builtIn.title);
    }
    return title;
}

WebSearchEngine WebSearchEngine::defaultEngine(std::span<const std::string> preferredLanguages) {
    // Only the first language counts: "en-US" followed by "zh-CN" selects Google, as does an empty
    // list.
    const bool chinese = !preferredLanguages.empty() && preferredLanguages.front().starts_with("zh");
    return builtIns()[chinese ? 0 : 1];
}

WebSearchEngine WebSearchEngine::defaultEngine(const EnvironmentReader& environment) {
    std::vector<std::string> languages;
    if (auto first = preferredSystemLanguage(environment)) languages.push_back(std::move(*first));
    return defaultEngine(languages);
}

WebSearchEngine WebSearchEngine::defaultEngine() {
    return defaultEngine(processEnvironment());
}

// The first failing check determines the error, so an http template with a user name reports
// requiresHTTPS. The later checks rely on the URL having parsed.
std::expected<void, WebSearchTemplateError> validateSearchTemplate(std::string_view urlTemplate) {
    if (splitAtPlaceholder(urlTemplate).size() != 2) return std::unexpected(WebSearchTemplateError::invalidPlaceholderCount);
    // A template cannot be parsed as it stands, since Url::parse refuses the braces of "{query}".
    const auto url = Url::parse(replacingPlaceholder(urlTemplate, searchQueryMarker));
    if (!url || !url->host() || url->host()->empty()) return std::unexpected(WebSearchTemplateError::invalidURL);
    if (!isHttps(url->scheme())) return std::unexpected(WebSearchTemplateError::requiresHTTPS);
    if (url->user() || url->password()) return std::unexpected(WebSearchTemplateError::credentialsNotAllowed);
    if (url->fragment()) return std::unexpected(WebSearchTemplateError::fragmentNotAllowed);
    for (const UrlQueryItem& item : url->queryItems()) {
        // The marker may be just part of a value, as in "q=site:a.com%20{query}". In the path or
        // in an item's name it does not count.
        if (item.value && item.value->find(searchQueryMarker) != std::string::npos) return {};
    }
    return std::unexpected(WebSearchTemplateError::placeholderMustBeQueryValue);
}

std::expected<WebSearchEngine, WebSearchTemplateError> WebSearchEngine::customEngine(std::string_view id, std::string_view title,
                                                                                     std::string_view urlTemplate) {
    const std::string_view trimmedTitle = trimmingWhitespaceAndNewlines(title);
    const std::string_view trimmedTemplate = trimmingWhitespaceAndNewlines(urlTemplate);
    if (trimmedTitle.empty()) return std::unexpected(WebSearchTemplateError::missingTitle);
    if (auto valid = validateSearchTemplate(trimmedTemplate); !valid) return std::unexpected(valid.error());
    WebSearchEngine engine;
    // An id that already has the prefix is kept, so an edited engine keeps its identity. Any other
    // id, "baidu" included, is replaced by a fresh one and cannot collide with a built-in.
    engine.id = id.starts_with("custom:") ? std::string(id) : "custom:" + Uuid::random().toString();
    engine.title = std::string(trimmedTitle);
    engine.urlTemplate = std::string(trimmedTemplate);
    engine.isBuiltIn = false;
    return engine;
}

// The keys must stay the same as those fromJson looks up.
nlohmann::json WebSearchEngine::toJson() const {
    return {{"id", id}, {"title", title}, {"urlTemplate", urlTemplate}, {"isBuiltIn", isBuiltIn}};
}

std::optional<WebSearchEngine> WebSearchEngine::fromJson(const nlohmann::json& object) {
    if (!object.is_object()) return std::nullopt;
    const auto id = object.find("id");
    const auto title = object.find("title");
    const auto urlTemplate = object.find("urlTemplate");
    const auto isBuiltIn = object.find("isBuiltIn");
    const auto end = object.end();
    if (id == end || title == end || urlTemplate == end || isBuiltIn == end) return std::nullopt;
    // get throws on a value of another type, so the types are checked first and a mismatch gives
    // nothing.
    if (!id->is_string() || !title->is_string() || !urlTemplate->is_string() || !isBuiltIn->is_boolean()) return std::nullopt;
    // Aggregate initialization: the values must follow the declaration order of the members.
    return WebSearchEngine{id->get<std::string>(), title->get<std::string>(), urlTemplate->get<std::string>(), isBuiltIn->get<bool>()};
}

}  // namespace tavrin
