/*
 * Turns the text typed into the palette into a bookmark search plan, or into nothing when the text
 * is no bookmark request. The scope prefix is split off first; what remains is cleaned, measured
 * and folded, and the folded copy is tested against the word tables for exclusions, a website,
 * concepts and verbs. Only a query that passes those gates gets a plan, and only a plan with a
 * website gets title terms, made by blanking the recognised words and splitting the rest. The
 * constant tables drive both the tests and the removal, so a word added to one can change which
 * queries qualify as well as which terms remain.
 */
#include "sources/bookmarks/BrowserBookmarkQuery.h"

#include "core/locate/FoldedText.h"
#include "core/locate/TextBoundaries.h"
#include "core/query/LongestFirst.h"
#include "core/query/QueryCleanup.h"
#include "core/text/Graphemes.h"
#include "core/text/SearchFolding.h"
#include "core/text/Utf8.h"
#include "core/text/WhitespaceTrimming.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace tavrin {
namespace {

// Entries must be lower case, as they are compared with lower-cased text. The entry ending in a
// space needs something after it: the query is trimmed first, so a bare "书签" has no scope.
constexpr std::array<std::string_view, 4> scopePrefixTable = {"书签：", "书签:", "书签 ", "bookmark:"};

// Matched anywhere in the folded literal, and only for queries without a scope prefix.
constexpr std::array<std::string_view, 25> exclusionWordTable = {
    "不要",     "不用",   "无需",   "不必",   "不想打开", "不想访问", "不想进入", "别打开", "别访问",
    "别进入",   "勿打开", "勿访问", "勿进入", "登录",     "登入",     "账号密码", "验证码", "自动付款",
    "自动支付", "付款",   "支付",   "购买",   "站内搜索", "网站搜索", "搜索某"};

constexpr std::array<std::string_view, 7> navigationVerbTable = {"打开", "访问", "进入", "查找",
                                                                 "看看", "我要", "帮我"};
constexpr std::array<std::string_view, 3> genericWordTable = {"网站", "网页", "书签"};
// The first entry that matches is dropped, so "给我" must stand before "给"; otherwise "我" would be
// left in front of the title words.
constexpr std::array<std::string_view, 7> politenessPrefixTable = {"请",   "麻烦", "帮忙", "给我",
                                                                   "我想", "想要", "给"};

// The longest scope prefix has 9 characters, and no upper-case character
// whose lower case is ASCII takes more than 3 bytes, so the first 64 bytes
// decide the prefix test.
constexpr std::size_t scopeTestBytes = 64;

std::string_view trimmed(std::string_view text) {
    return trimmingWhitespaceAndNewlines(text);
}

// The result can differ in byte length from the input, so offsets into it must not be used on the
// original text.
std::string lowercased(std::string_view text) {
    std::string lower;
    if (isAsciiBytes(text)) {
        lower.assign(text);
        std::ranges::transform(lower, lower.begin(),
                               [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
        return lower;
    }
    // The root locale keeps the mapping independent of the user's language; under Turkish rules
    // "I" would not become "i". A character cut in half by the caller's byte limit becomes a
    // replacement character at the end, behind anything a prefix test looks at.
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(lower);
    return lower;
}

// U8_NEXT reports ill-formed bytes as a negative value; these do not separate, so they stay inside
// their term.
bool isTermSeparator(UChar32 c) {
    return c >= 0 && (isWhitespaceOrNewline(static_cast<char32_t>(c)) || u_ispunct(c));
}

void replaceAll(std::string& text, std::string_view word, std::string_view replacement) {
    // An empty word would be found at every position and the loop would never end.
    if (word.empty()) return;
    for (std::size_t at = text.find(word); at != std::string::npos;
         at = text.find(word, at + replacement.size())) {
        // The search resumes behind the inserted text, so a replacement is never scanned again.
        text.replace(at, word.size(), replacement);
    }
}

// The character (grapheme cluster) of `text` that holds byte `offset`;
// `starts` are the clusters' first bytes followed by the text's size.
std::string_view characterAt(std::string_view text, const std::vector<std::size_t>& starts,
                             std::size_t offset) {
    // Needs `offset` below the text's size, so that a larger entry exists. With starts {0, 3, 4},
    // offset 1 finds 3 as the next start and yields bytes 0 to 2.
    const auto next = std::ranges::upper_bound(starts, offset);
    const std::size_t begin = *(next - 1);
    return text.substr(begin, *next - begin);
}

// A plain search for an ASCII word in folded text that accepts only hits
// whose neighbouring characters are word boundaries. A refused hit resumes
// the search at its end.
bool containsWholeWord(std::string_view text, std::string_view word) {
    // Looked for before the text is split into characters, so a text without the word costs one
    // plain search.
    std::size_t hit = text.find(word);
    if (hit == std::string_view::npos) return false;
    std::vector<std::size_t> starts;
    for (const std::string_view character : graphemeClusters(text)) {
        starts.push_back(static_cast<std::size_t>(character.data() - text.data()));
    }
    starts.push_back(text.size());
    // In "chatgpt4 gpt" the hit for "gpt" at byte 4 is refused because "t" precedes it; the search
    // resumes at 7, and the hit at 9 has a space before it and the text's end after it, so it
    // counts.
    for (; hit != std::string_view::npos; hit = text.find(word, hit + word.size())) {
        const std::size_t end = hit + word.size();
        const bool startsAlone = hit == 0 || isWordBoundary(characterAt(text, starts, hit - 1));
        const bool endsAlone = end == text.size() || isWordBoundary(characterAt(text, starts, end));
        if (startsAlone && endsAlone) return true;
    }
    return false;
}

}  // namespace

bool containsNonASCIIWordCharacter(std::string_view text) {
    // Testing bytes is enough: in UTF-8 each byte of a non-ASCII character lies outside these
    // ranges.
    return std::ranges::any_of(text, [](char c) {
        return !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ');
    });
}

std::span<const BrowserBookmarkQuery::EntityAlias> BrowserBookmarkQuery::entityAliases() {
    static const std::vector<EntityAlias> table = {
        {.displayName = "ChatGPT", .alternatives = {"chatgpt", "chat gpt", "gpt"}},
    };
    return table;
}

std::span<const BrowserBookmarkConcept> BrowserBookmarkQuery::concepts() {
    static const std::vector<BrowserBookmarkConcept> table = {
        {.displayName = "充值", .alternatives = {"代充值", "待充值", "充值"}},
        {.displayName = "官网", .alternatives = {"官方网站", "官网", "首页"}},
    };
    return table;
}

std::span<const std::string_view> BrowserBookmarkQuery::scopePrefixes() {
    return scopePrefixTable;
}
std::span<const std::string_view> BrowserBookmarkQuery::exclusionWords() {
    return exclusionWordTable;
}
std::span<const std::string_view> BrowserBookmarkQuery::navigationVerbs() {
    return navigationVerbTable;
}
std::span<const std::string_view> BrowserBookmarkQuery::genericWords() {
    return genericWordTable;
}
std::span<const std::string_view> BrowserBookmarkQuery::politenessPrefixes() {
    return politenessPrefixTable;
}

std::optional<std::string> BrowserBookmarkQuery::strippedBookmarkScope(std::string_view query) {
    const std::string_view text = trimmed(query);
    const std::string lower = lowercased(text.substr(0, std::min(text.size(), scopeTestBytes)));
    for (const std::string_view prefix : scopePrefixTable) {
        if (!lower.starts_with(prefix)) continue;
        // Drop as many characters as the prefix has from the text as typed,
        // so the rest keeps its case.
        const std::size_t count = graphemeCount(prefix);
        // Counted in characters because lower-casing can change byte lengths: a "bookmark:" typed
        // with the Kelvin sign for "k" takes more bytes than the prefix but still 9 characters.
        const std::vector<std::string_view> characters = graphemeClusters(text);
        // A prefix with nothing behind it gives an empty text, not none, so the caller still sees
        // that a scope was given.
        if (characters.size() <= count) return std::string();
        const auto restStart = static_cast<std::size_t>(characters[count].data() - text.data());
        return std::string(trimmed(text.substr(restStart)));
    }
    return std::nullopt;
}

bool BrowserBookmarkQuery::containsTerm(std::string_view term, std::string_view text) {
    const std::string foldedTerm = searchFold(term);
    if (foldedTerm.empty()) return false;
    const std::string foldedText = searchFold(text);
    if (containsNonASCIIWordCharacter(foldedTerm))
        return FoldedText(foldedText).findFirst(foldedTerm).has_value();
    return containsWholeWord(foldedText, foldedTerm);
}

std::optional<BrowserBookmarkSearchPlan> BrowserBookmarkQuery::makeSearchPlan(std::string_view query) {
    const std::optional<std::string> scope = strippedBookmarkScope(query);
    const bool hasExplicitScope = scope.has_value();
    std::string literal =
        trimmingTrailingPunctuation(trimmed(scope ? std::string_view(*scope) : query)).cleaned;
    // Applies to scoped queries too: "书签：" alone leaves an empty literal and gets no plan.
    if (literal.size() < minimumLiteralBytes || literal.size() > maximumLiteralBytes) return std::nullopt;

    const std::string folded = searchFold(literal);
    const FoldedText searchable(folded);
    const auto contains = [&searchable](std::string_view word) {
        return searchable.findFirst(word).has_value();
    };
    // An explicit scope overrides the exclusions: "书签：登录" is searched, while "打开gpt登录" is refused.
    if (!hasExplicitScope && std::ranges::any_of(exclusionWordTable, contains)) return std::nullopt;

    const EntityAlias* alias = nullptr;
    // The first alias in table order wins; a plan carries at most one website.
    for (const EntityAlias& candidate : entityAliases()) {
        const bool named = std::ranges::any_of(
            candidate.alternatives,
            [&folded](const std::string& alternative) { return containsTerm(alternative, folded); });
        if (named) {
            alias = &candidate;
            break;
        }
    }
    std::vector<BrowserBookmarkConcept> shownConcepts;
    for (const BrowserBookmarkConcept& concept_ : concepts()) {
        // The whole concept is kept, not just the word typed: "首页" also brings "官网" and "官方网站"
        // into the plan.
        if (std::ranges::any_of(concept_.alternatives, contains)) shownConcepts.push_back(concept_);
    }
    const bool hasNavigationVerb = std::ranges::any_of(navigationVerbTable, contains);

    // Without a scope, "gpt" alone fails for lack of a concept or verb and "打开充值" for lack of a
    // website, while "gpt充值" passes.
    if (!hasExplicitScope && (!alias || (shownConcepts.empty() && !hasNavigationVerb))) return std::nullopt;
    // The literal is moved away here; later steps must read `folded`.
    BrowserBookmarkSearchPlan plan{.literalQuery = std::move(literal), .hasExplicitScope = hasExplicitScope};
    if (alias) {
        plan.entityAlternatives = alias->alternatives;
        plan.entityDisplayName = alias->displayName;
        plan.requiredTitleTerms = requiredTitleTerms(folded, alias->alternatives, shownConcepts);
    }
    plan.requiredTitleConcepts = std::move(shownConcepts);
    return plan;
}

std::vector<std::string> BrowserBookmarkQuery::requiredTitleTerms(
    std::string_view foldedQuery, std::span<const std::string> entityAlternatives,
    std::span<const BrowserBookmarkConcept> concepts) {
    std::vector<std::string_view> removals(entityAlternatives.begin(), entityAlternatives.end());
    for (const BrowserBookmarkConcept& concept_ : concepts) {
        removals.insert(removals.end(), concept_.alternatives.begin(), concept_.alternatives.end());
    }
    removals.insert(removals.end(), navigationVerbTable.begin(), navigationVerbTable.end());
    removals.insert(removals.end(), genericWordTable.begin(), genericWordTable.end());

    std::string text(foldedQuery);
    // Longest first, or removing "gpt" would leave "chat" from "chatgpt", and removing "充值" would
    // leave "代" from "代充值". A space is put in place of each word so that its neighbours do not
    // join into one term.
    for (const std::string_view word : longestFirst(removals)) replaceAll(text, word, " ");
    // Runs after the removal, since a polite word behind a verb reaches the front only once the
    // verb is gone.
    const std::string rest = strippingPoliteness(text);

    std::vector<std::string> terms;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(rest.data());
    const auto length = static_cast<int32_t>(rest.size());
    int32_t pieceStart = 0;
    // Goes one step past the last byte so that the end closes the final piece. For "页面,价格" the
    // comma at byte 6 closes bytes 0 to 5, and the end at 13 closes bytes 7 to 12.
    for (int32_t offset = 0; offset <= length;) {
        int32_t next = offset;
        UChar32 c = -1;
        if (offset < length) U8_NEXT(bytes, next, length, c);
        if (offset == length || isTermSeparator(c)) {
            const std::string_view piece = trimmed(std::string_view(rest).substr(
                static_cast<std::size_t>(pieceStart), static_cast<std::size_t>(offset - pieceStart)));
            // Adjacent separators enclose empty pieces, which are dropped.
            if (!piece.empty()) terms.emplace_back(piece);
            if (offset == length) break;
            pieceStart = next;
        }
        offset = next;
    }
    return terms;
}

std::string BrowserBookmarkQuery::strippingPoliteness(std::string_view text) {
    text = trimmed(text);
    while (!text.empty()) {
        const auto prefix = std::ranges::find_if(
            politenessPrefixTable, [text](std::string_view word) { return text.starts_with(word); });
        if (prefix == politenessPrefixTable.end()) break;
        // Trimmed after each word, as a space left in front would hide the next one: "麻烦 给我页面一下"
        // becomes "给我页面一下", then "页面一下".
        text = trimmed(text.substr(prefix->size()));
    }
    // The suffix is dropped once only, unlike the leading words.
    if (text.ends_with(politenessSuffix))
        text = trimmed(text.substr(0, text.size() - politenessSuffix.size()));
    return std::string(text);
}

}  // namespace tavrin
