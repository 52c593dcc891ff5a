// Matching of typed queries against website shortcuts. Nothing is cached:
// every call folds the names it looks at; the lists are a dozen shortcuts of
// at most twenty names each.

#include "core/i18n/AppLocalization.h"
#include "core/locate/FoldedText.h"
#include "core/query/HalfwidthNormalized.h"
#include "core/query/NormalizedUtterance.h"
#include "core/text/Graphemes.h"
#include "core/websearch/WebSearchEngine.h"
#include "core/text/WhitespaceTrimming.h"
#include "sources/web/WebsiteShortcut.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <array>

namespace tavrin {
namespace {

// Matched at the start of the cleaned query. The English words must be lower case, and their
// trailing space keeps "opening" from reading as "open".
constexpr std::array<std::string_view, 6> openWords = {"打开", "访问", "进入", "open ", "launch ", "visit "};
// Searched for anywhere in the query's name key, which has no white space, so an entry containing
// a space could never match.
constexpr std::array<std::string_view, 10> navigationWords = {"打开", "访问", "进入", "搜索", "网站",
                                                              "官网", "我要看", "想看", "去看看", "上"};
// Searched for in compacted text, so entries must be free of white space and of the punctuation
// `compacted` drops.
constexpr std::array<std::string_view, 18> taskWords = {
    "下载",     "转换",     "转成",     "转为",     "保存为",   "账号密码", "账号登录",   "密码登录",   "填写账号",
    "填写密码", "输入账号", "输入密码", "验证码",   "密钥登录", "二维码登录", "扫码登录", "完成验证", "完成登录"};
// The first entry that fits is taken off. None is the beginning of another now; a longer word that
// begins with an existing one would have to stand before it.
constexpr std::array<std::string_view, 17> fillerEndings = {
    "的官方网站", "官方网站", "的官网", "官网", "的网站", "网站",   "的首页", "首页", "的主页",
    "主页",       "给我看看", "给我打开", "看看", "一下",   "好吗", "可以吗", "吧"};

// Characters trimmed from both ends of a cleaned query.
constexpr std::array<std::string_view, 5> edgePunctuation = {"。", "！", "!", "？", "?"};

std::string_view trimEdgePunctuation(std::string_view text) {
    // Repeats until a pass removes nothing, because marks may come in any order: "知乎。！" loses "！"
    // in the first pass and "。" only in the second.
    for (bool trimmed = true; trimmed;) {
        trimmed = false;
        for (const std::string_view mark : edgePunctuation) {
            if (text.starts_with(mark)) text.remove_prefix(mark.size()), trimmed = true;
            if (text.ends_with(mark)) text.remove_suffix(mark.size()), trimmed = true;
        }
    }
    return text;
}

// Width-folded, trimmed, end punctuation removed, trimmed again.
std::string cleanedQuery(std::string_view text) {
    // Named so that it outlives the views trimmed from it; the result is copied out before it
    // goes.
    const std::string folded = halfwidthNormalized(text);
    return std::string(trimmingWhitespaceAndNewlines(trimEdgePunctuation(trimmingWhitespaceAndNewlines(folded))));
}

// Removes one suffix at most, so "知乎官网网站" becomes "知乎官网". A text that is only a suffix becomes
// empty, which the callers check for.
std::string_view droppingSiteSuffix(std::string_view text) {
    if (text.ends_with("官网")) text.remove_suffix(std::string_view("官网").size());
    else if (text.ends_with("网站")) text.remove_suffix(std::string_view("网站").size());
    return text;
}

// `key` must already be a name key. The set is ordered by spelling, so each alias has to be folded
// and compared.
bool hasNameKey(const WebsiteShortcut& shortcut, std::string_view key) {
    return std::any_of(shortcut.aliases.begin(), shortcut.aliases.end(),
                       [&](const std::string& alias) { return websiteNameKey(alias) == key; });
}

// A shortcut entered as a search template (its page is the template without
// "{query}") is found through search, never by name.
bool isExcludedByTemplate(const WebsiteShortcut& shortcut) {
    if (!shortcut.urlTemplate) return false;
    std::string withoutPlaceholder;
    for (const std::string_view piece : splitAtPlaceholder(*shortcut.urlTemplate)) withoutPlaceholder += piece;
    const auto page = Url::parse(withoutPlaceholder);
    // Only host and path count, not the query. Built-in GitHub has the path "/" against "/search"
    // in its template and stays findable; a shortcut `make` built from a template always agrees
    // with it and is excluded. A template that does not parse excludes nothing.
    return page && page->host() == shortcut.url.host() && page->percentEncodedPath() == shortcut.url.percentEncodedPath();
}

// Folds only `text`, so `word` must be lower case. Bytes of Chinese characters lie outside A to Z
// and are compared as they are.
bool startsWithASCIIInsensitive(std::string_view text, std::string_view word) {
    if (text.size() < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        const char c = text[i];
        if (((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c) != word[i]) return false;
    }
    return true;
}

// `character` must not be empty, since `U8_NEXT` reads the first byte without a length check.
// Malformed bytes give U+FFFD.
char32_t firstScalar(std::string_view character) {
    UChar32 c = 0;
    int32_t i = 0;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(character.data()), i, static_cast<int32_t>(character.size()), c);
    return c < 0 ? 0xFFFD : static_cast<char32_t>(c);
}

// Width-folded, with white space and the separating punctuation removed
// (a character goes when its first scalar is such a mark).
std::string compacted(std::string_view text) {
    static constexpr std::u32string_view dropped = U"。！!？?，,、：:；;（）()\"' ";
    const std::string folded = halfwidthNormalized(text);
    std::string out;
    for (const std::string_view character : graphemeClusters(folded)) {
        const char32_t first = firstScalar(character);
        if (isWhitespaceOrNewline(first) || dropped.find(first) != std::u32string_view::npos) continue;
        out += character;
    }
    return out;
}

// Takes filler words off the front until nothing is left. "的官网看看吧" goes as "的官网", "看看", "吧" and
// passes; "官网下载" stops at "下载" and fails. An empty rest passes.
bool isConsumedByFiller(std::string_view rest) {
    while (!rest.empty()) {
        const auto word = std::find_if(fillerEndings.begin(), fillerEndings.end(),
                                       [&](std::string_view filler) { return rest.starts_with(filler); });
        if (word == fillerEndings.end()) return false;
        rest.remove_prefix(word->size());
    }
    return true;
}

}  // namespace

const WebsiteShortcut* WebsiteShortcut::matchingShortcut(std::string_view query, std::span<const WebsiteShortcut> shortcuts) {
    // The order of the variants outranks the order of the list: a hit for an earlier variant ends
    // the search, whatever a later one would have found.
    for (const std::string& variant : NormalizedUtterance::make(query).searchVariants()) {
        if (const WebsiteShortcut* found = parseOpenRequest(variant, shortcuts)) return found;
    }
    return nullptr;
}

// "打开知乎官网" loses "打开" and then "官网", and the key of "知乎" is looked up. "知乎" alone has no open word
// and gives nothing.
const WebsiteShortcut* WebsiteShortcut::parseOpenRequest(std::string_view text, std::span<const WebsiteShortcut> shortcuts) {
    const std::string cleaned = cleanedQuery(text);
    const auto word = std::find_if(openWords.begin(), openWords.end(),
                                   [&](std::string_view open) { return startsWithASCIIInsensitive(cleaned, open); });
    if (word == openWords.end()) return nullptr;
    // Cutting by the word's size is exact because the ASCII folding in the comparison keeps byte
    // lengths. A space left before a dropped suffix does not matter, as the name key removes it.
    const std::string_view rest = droppingSiteSuffix(trimmingWhitespaceAndNewlines(std::string_view(cleaned).substr(word->size())));
    const std::string key = websiteNameKey(rest);
    // Reached by an open word with no site after it, such as "打开" alone.
    if (key.empty()) return nullptr;
    for (const WebsiteShortcut& shortcut : shortcuts) {
        // The first hit wins, so a built-in takes precedence over a user's shortcut of the same
        // name; `searchableShortcut` refuses such a tie.
        if (!isExcludedByTemplate(shortcut) && hasNameKey(shortcut, key)) return &shortcut;
    }
    return nullptr;
}

const WebsiteShortcut* WebsiteShortcut::searchableShortcut(std::string_view siteName, std::span<const WebsiteShortcut> shortcuts) {
    const std::string key = websiteNameKey(siteName);
    if (key.empty()) return nullptr;
    const WebsiteShortcut* found = nullptr;
    for (const WebsiteShortcut& shortcut : shortcuts) {
        if (isExcludedByTemplate(shortcut) || !hasNameKey(shortcut, key)) continue;
        // A second hit makes the name ambiguous, which is why the loop goes on after the first.
        if (found) return nullptr;
        found = &shortcut;
    }
    return found;
}

// Unlike the two lookups above, this also counts shortcuts that `isExcludedByTemplate` leaves out.
bool WebsiteShortcut::queryMentionsShortcut(std::string_view query, std::span<const WebsiteShortcut> shortcuts) {
    const std::string queryKey = websiteNameKey(cleanedQuery(query));
    if (queryKey.empty()) return false;
    const bool hasNavigationWord = std::any_of(navigationWords.begin(), navigationWords.end(), [&](std::string_view word) {
        return queryKey.find(word) != std::string::npos;
    });
    for (const WebsiteShortcut& shortcut : shortcuts) {
        for (const std::string& alias : shortcut.aliases) {
            const std::string key = websiteNameKey(alias);
            const std::size_t length = graphemeCount(key);
            // Longer names match anywhere in the key. An empty key has length 0 and is passed over
            // by both tests; `find` would report it in every query.
            if (length > 1 && queryKey.find(key) != std::string::npos) return true;
            // With the name "x", "打开x" counts, while "打开xbox" does not because "b" follows.
            if (length == 1 && hasNavigationWord && containsStandaloneName(key, queryKey)) return true;
        }
    }
    return false;
}

bool WebsiteShortcut::containsStandaloneName(std::string_view name, std::string_view queryKey) {
    if (graphemeCount(name) != 1) return false;
    // Everything but a to z and 0 to 9 separates, Chinese characters included. Capitals would
    // separate too, so `queryKey` must be a folded name key.
    const auto isBoundary = [](std::string_view character) {
        return std::any_of(character.begin(), character.end(),
                           [](char c) { return !((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')); });
    };
    const std::vector<std::string_view> characters = graphemeClusters(queryKey);
    for (std::size_t i = 0; i < characters.size(); ++i) {
        if (characters[i] != name) continue;
        const bool startsAlone = i == 0 || isBoundary(characters[i - 1]);
        const bool endsAlone = i + 1 == characters.size() || isBoundary(characters[i + 1]);
        if (startsAlone && endsAlone) return true;
    }
    return false;
}

// For the site name "知乎网站", "打开知乎官网看看" gives "知乎": "打开" is no task word and "官网看看" is all filler.
// "下载知乎" fails on the text before the name, "知乎登录" on the text after it.
std::optional<std::string> WebsiteShortcut::groundedSiteName(std::string_view query, std::string_view siteName) {
    const std::string cleaned = cleanedQuery(query);
    const std::string folded = halfwidthNormalized(siteName);
    // Trimmed again because dropping the suffix from "知乎 网站" leaves a space at the end.
    const std::string name(trimmingWhitespaceAndNewlines(droppingSiteSuffix(trimmingWhitespaceAndNewlines(folded))));
    if (name.empty()) return std::nullopt;
    const FoldedText text(cleaned);
    // Only the first occurrence is examined. Its bounds are used as byte offsets into `cleaned`,
    // so the text searched and the text cut must be the same.
    const auto match = text.findFirst(name);
    if (!match) return std::nullopt;
    const std::string before = compacted(std::string_view(cleaned).substr(0, match->begin));
    const bool asksForATask = std::any_of(taskWords.begin(), taskWords.end(),
                                          [&](std::string_view word) { return before.find(word) != std::string::npos; });
    if (asksForATask) return std::nullopt;
    if (!isConsumedByFiller(compacted(std::string_view(cleaned).substr(match->end)))) return std::nullopt;
    // The name comes from `siteName`, not in the spelling the query used.
    return name;
}

std::optional<Url> WebsiteShortcut::searchURL(std::optional<std::string_view> term) const {
    if (!urlTemplate) return url;
    // Only an absent or empty term is refused; one made of spaces goes through.
    if (!term || term->empty()) return std::nullopt;
    return searchURLFromTemplate(*urlTemplate, *term);
}

std::string WebsiteShortcut::displayTitle(const AppLocalization& localization) const {
    if (!isBuiltIn) return title;
    // Looks the title up by id, so a built-in record is shown under the list's title even if its
    // own differs. An id not in the list falls back to the record's title.
    for (const WebsiteShortcut& builtIn : builtIns()) {
        if (builtIn.id == id) return localization.localized(builtIn.title);
    }
    return title;
}

SearchResultItem WebsiteShortcut::resultItem(std::string_view reason, const AppLocalization& localization) const {
    SearchResultItem item;
    item.id = "website-shortcut:" + id;
    item.title = "打开 " + displayTitle(localization);
    // Shows the host, or the whole address when there is none.
    const std::string place = url.host() && !url.host()->empty() ? *url.host() : url.text();
    item.subtitle = place + " · 将用默认浏览器打开";
    item.kind = SearchResultKind::webAction;
    item.reason = std::string(reason);
    item.url = url;
    // Score and confidence are the same for every shortcut and say nothing about how well the
    // query matched.
    item.score = 1000;
    item.confidence = SearchMatchConfidence::direct;
    return item;
}

}  // namespace tavrin
