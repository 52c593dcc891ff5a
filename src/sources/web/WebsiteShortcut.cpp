/*
 * Turns what the user typed, or a stored JSON record, into a `WebsiteShortcut`, and holds the
 * fixed built-in list. `make` runs the title, then the names, then the address through helpers
 * that each return a value or an error code, and builds the shortcut only when all have passed.
 * Aliases are reduced to one spelling per name key by sorting them so that the preferred spelling
 * comes first. The address is parsed twice, once with a marker for "{query}" to check its place
 * and once without it to get the page to open. Built-ins and decoded records do not go through
 * these checks.
 */
#include "sources/web/WebsiteShortcut.h"

#include "core/base/Uuid.h"
#include "core/query/AliasKey.h"
#include "core/query/HalfwidthNormalized.h"
#include "core/text/Graphemes.h"
#include "core/websearch/WebSearchEngine.h"
#include "core/text/WhitespaceTrimming.h"

#include <nlohmann/json.hpp>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace tavrin {
namespace {

using Code = WebsiteShortcutError::Code;

std::unexpected<WebsiteShortcutError> failure(Code code) { return std::unexpected(WebsiteShortcutError{code, {}}); }

// ICU takes a 32-bit length, and malformed UTF-8 becomes U+FFFD instead of failing.
icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

// When ICU reports an error the text comes back unchanged. The result serves only as the last sort
// key of an alias, so such a fallback can change which spelling is kept but never fails a
// shortcut.
std::string nfc(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::string(text);
    const icu::UnicodeString normalized = normalizer->normalize(unicode(text), status);
    std::string out;
    normalized.toUTF8String(out);
    return U_SUCCESS(status) ? out : std::string(text);
}

// Text counts as lower case when lower-casing leaves it unchanged, so names without case such as
// "知乎" or "123" qualify too. The root locale keeps the answer the same under every system
// language.
bool isAllLowerCase(std::string_view text) {
    icu::UnicodeString lowered = unicode(text);
    lowered.toLower(icu::Locale::getRoot());
    return lowered == unicode(text);
}

// Name key first; among one key the all-lower-case spelling, then the NFC
// text, so that the survivor of "GitHub", "github" and "ＧｉｔＨｕｂ" is "github".
struct PreparedAlias {
    std::string text;
    std::string key;
    bool lowerCase = false;
    std::string normalized;

    bool operator<(const PreparedAlias& other) const {
        if (key != other.key) return key < other.key;
        // Exactly one of the two is lower case here, so returning this side's flag puts the
        // lower-case one first.
        if (lowerCase != other.lowerCase) return lowerCase;
        return normalized < other.normalized;
    }
};

// Trims and width-normalises before anything is derived, so key, case flag and NFC text all
// describe the spelling that would be stored. The stable sort leaves aliases equal in all three in
// the order of the input set, which makes the survivor predictable.
std::vector<PreparedAlias> preparedAliases(const std::set<std::string>& aliases) {
    std::vector<PreparedAlias> prepared;
    for (const std::string& alias : aliases) {
        std::string text = halfwidthNormalized(trimmingWhitespaceAndNewlines(alias));
        PreparedAlias entry{text, websiteNameKey(text), isAllLowerCase(text), nfc(text)};
        prepared.push_back(std::move(entry));
    }
    std::stable_sort(prepared.begin(), prepared.end());
    return prepared;
}

// Builds the stored names with one spelling per key; `keys` decides what is a duplicate and
// `names` holds the text. With the title "GitHub" and the aliases "GitHub" and "github", "github"
// sorts first and is kept, "GitHub" is dropped, and the title adds nothing because its key is
// taken.
std::expected<std::set<std::string>, WebsiteShortcutError> nameSet(std::string_view title, const std::set<std::string>& aliases) {
    std::set<std::string> names;
    std::set<std::string> keys;
    for (const PreparedAlias& alias : preparedAliases(aliases)) {
        if (alias.text.empty()) continue;
        // Tested before the duplicate check, so an overlong alias is refused even if its key is
        // already present.
        if (graphemeCount(alias.text) > WebsiteShortcut::maximumNameLength) return failure(Code::aliasTooLong);
        if (keys.insert(alias.key).second) names.insert(alias.text);
    }
    // The title comes last so that an alias with the same key keeps its spelling. The set may
    // therefore hold the title only in another spelling.
    if (keys.insert(websiteNameKey(title)).second) names.insert(std::string(title));
    // Counts what is left after duplicates are dropped, the title included: 20 distinct aliases
    // and a title with a new key make 21 and are refused.
    if (names.size() > WebsiteShortcut::maximumNameCount) return failure(Code::tooManyAliases);
    return names;
}

// Puts the replacement between neighbouring pieces, so n pieces take n - 1 replacements.
// "q={query}&l=1" with an empty replacement gives "q=&l=1".
std::string replacingPlaceholder(std::string_view text, std::string_view replacement) {
    std::string out;
    const auto pieces = splitAtPlaceholder(text);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) out += replacement;
        out += pieces[i];
    }
    return out;
}

bool isHttps(std::string_view scheme) {
    // The size test has to come first: `std::equal` reads as many characters from "https" as the
    // scheme has.
    return scheme.size() == 5 && std::equal(scheme.begin(), scheme.end(), "https", [](char a, char b) {
               return ((a >= 'A' && a <= 'Z') ? static_cast<char>(a - 'A' + 'a') : a) == b;
           });
}

// Checks an address (steps on "{query}", scheme, credentials, placeholder
// place and fragment) and gives the page the shortcut opens.
std::expected<Url, WebsiteShortcutError> checkedAddress(std::string_view text) {
    if (graphemeCount(text) > WebsiteShortcut::maximumAddressLength) return failure(Code::invalidURL);
    // Text without a placeholder is one piece and each placeholder adds one, hence the minus one.
    const std::size_t placeholders = splitAtPlaceholder(text).size() - 1;
    if (placeholders > 1) return failure(Code::invalidTemplate);
    // With the placeholder cut out, any brace still there is a stray one: "q={query}}" leaves
    // "q=}" and is refused.
    const std::string withoutPlaceholder = replacingPlaceholder(text, "");
    if (withoutPlaceholder.find_first_of("{}") != std::string::npos) return failure(Code::invalidTemplate);

    const auto marked = Url::parse(replacingPlaceholder(text, searchQueryMarker));
    // Text that does not parse gets the same answer as another scheme or a lacking host;
    // `invalidURL` is left for overlong text and for a failure of the second parse below.
    if (!marked || !isHttps(marked->scheme()) || !marked->host() || marked->host()->empty()) return failure(Code::requiresHTTPS);
    if (marked->user() || marked->password()) return failure(Code::credentialsNotAllowed);
    if (placeholders == 1) {
        const auto items = marked->queryItems();
        // Only values are searched, so a marker in the host, the path or a parameter's name
        // ("?{query}=1") does not count.
        const bool inValue = std::any_of(items.begin(), items.end(), [](const UrlQueryItem& item) {
            return item.value && item.value->find(searchQueryMarker) != std::string::npos;
        });
        if (!inValue) return failure(Code::placeholderMustBeQueryValue);
    }
    // Runs after the placeholder test, so a "{query}" inside the fragment is reported as
    // `placeholderMustBeQueryValue`.
    if (marked->fragment()) return failure(Code::invalidTemplate);
    auto page = Url::parse(withoutPlaceholder);
    if (!page) return failure(Code::invalidURL);
    return *page;
}

WebsiteShortcut builtIn(std::string id, std::string title, std::set<std::string> names, std::string_view home,
                        std::string searchTemplate) {
    // Added by exact text, not by key, so "GitHub" and "github" both stay in the set. This must
    // happen before `title` is moved from below.
    names.insert(title);
    // The table below is fixed data: a home page that does not parse is a
    // build fault, caught by the tests of the built-in list.
    return WebsiteShortcut{std::move(id), std::move(title), std::move(names), *Url::parse(home), std::move(searchTemplate), true};
}

}  // namespace

std::string websiteNameKey(std::string_view name) { return aliasKey(name); }

// Sees one shortcut at a time, so it cannot notice a name used by another one and never answers
// `duplicateAlias`.
std::expected<WebsiteShortcut, WebsiteShortcutError> WebsiteShortcut::make(std::string_view id, std::string_view title,
                                                                           const std::set<std::string>& aliases,
                                                                           std::string_view urlText) {
    const std::string_view trimmedTitle = trimmingWhitespaceAndNewlines(title);
    if (trimmedTitle.empty()) return failure(Code::missingTitle);
    if (graphemeCount(trimmedTitle) > maximumNameLength) return failure(Code::titleTooLong);
    auto names = nameSet(trimmedTitle, aliases);
    if (!names) return std::unexpected(names.error());

    const std::string_view address = trimmingWhitespaceAndNewlines(urlText);
    auto page = checkedAddress(address);
    if (!page) return std::unexpected(page.error());

    // `checkedAddress` has refused more than one placeholder, so the count is one piece or two
    // here. The template kept is the trimmed text as typed, not a re-written form of the parsed
    // address.
    const bool isTemplate = splitAtPlaceholder(address).size() == 2;
    return WebsiteShortcut{
        id.starts_with("custom:") ? std::string(id) : "custom:" + Uuid::random().toString(),
        std::string(trimmedTitle),
        std::move(*names),
        std::move(*page),
        isTemplate ? std::optional<std::string>(address) : std::nullopt,
        false,
    };
}

const std::vector<WebsiteShortcut>& WebsiteShortcut::builtIns() {
    // Built on the first call, which the language makes thread-safe, and never changed, so
    // pointers into the list stay valid.
    static const std::vector<WebsiteShortcut> shortcuts = {
        builtIn("bilibili", "B 站", {"b站", "b 站", "bilibili", "哔哩哔哩"}, "https://www.bilibili.com/",
                "https://search.bilibili.com/all?keyword={query}"),
        builtIn("youtube", "YouTube", {"youtube", "油管"}, "https://www.youtube.com/",
                "https://www.youtube.com/results?search_query={query}"),
        builtIn("x", "X", {"x", "twitter", "推特"}, "https://x.com/", "https://x.com/search?q={query}"),
        builtIn("github", "GitHub", {"github"}, "https://github.com/", "https://github.com/search?q={query}"),
        builtIn("zhihu", "知乎", {"知乎", "zhihu"}, "https://www.zhihu.com/",
                "https://www.zhihu.com/search?type=content&q={query}"),
        builtIn("xiaohongshu", "小红书", {"小红书", "xiaohongshu"}, "https://www.xiaohongshu.com/",
                "https://www.xiaohongshu.com/search_result?keyword={query}"),
        builtIn("weibo", "微博", {"微博", "weibo"}, "https://weibo.com/", "https://s.weibo.com/weibo?q={query}"),
        builtIn("taobao", "淘宝", {"淘宝", "taobao"}, "https://www.taobao.com/", "https://s.taobao.com/search?q={query}"),
        builtIn("jd", "京东", {"京东", "jd"}, "https://www.jd.com/", "https://search.jd.com/Search?keyword={query}"),
        builtIn("douban", "豆瓣", {"豆瓣", "douban"}, "https://www.douban.com/", "https://www.douban.com/search?q={query}"),
        builtIn("wikipedia", "维基百科", {"维基百科", "维基", "wikipedia"}, "https://zh.wikipedia.org/",
                "https://zh.wikipedia.org/w/index.php?search={query}"),
    };
    return shortcuts;
}

// `aliases` becomes an array in the set's sorted order.
nlohmann::json WebsiteShortcut::toJson() const {
    nlohmann::json object = {
        {"id", id}, {"title", title}, {"aliases", aliases}, {"url", url.text()}, {"isBuiltIn", isBuiltIn},
    };
    if (urlTemplate) object["urlTemplate"] = *urlTemplate;
    return object;
}

// Checks the shape of the record and that its address parses; the limits and address rules of
// `make` are not applied, and `id` and `isBuiltIn` are taken as stored.
std::optional<WebsiteShortcut> WebsiteShortcut::fromJson(const nlohmann::json& object) {
    if (!object.is_object()) return std::nullopt;
    const auto member = [&](const char* key) { return object.find(key); };
    const auto id = member("id"), title = member("title"), aliases = member("aliases"), url = member("url"),
               isBuiltIn = member("isBuiltIn"), urlTemplate = member("urlTemplate");
    const auto end = object.end();
    // Each iterator is compared with `end` before it is used, and the short-circuit keeps a
    // left-out key from being dereferenced.
    if (id == end || !id->is_string() || title == end || !title->is_string() || aliases == end || !aliases->is_array() ||
        url == end || !url->is_string() || isBuiltIn == end || !isBuiltIn->is_boolean()) {
        return std::nullopt;
    }
    // An explicit null reads as no template, like a left-out key.
    const bool hasTemplate = urlTemplate != end && !urlTemplate->is_null();
    // A template of the wrong type refuses the whole record instead of being dropped from it; one
    // alias that is not a string does the same below.
    if (hasTemplate && !urlTemplate->is_string()) return std::nullopt;
    std::set<std::string> names;
    for (const auto& alias : *aliases) {
        if (!alias.is_string()) return std::nullopt;
        names.insert(alias.get<std::string>());
    }
    auto page = Url::parse(url->get<std::string>());
    if (!page) return std::nullopt;
    return WebsiteShortcut{
        id->get<std::string>(),
        title->get<std::string>(),
        std::move(names),
        std::move(*page),
        hasTemplate ? std::optional<std::string>(urlTemplate->get<std::string>()) : std::nullopt,
        isBuiltIn->get<bool>(),
    };
}

}  // namespace tavrin
