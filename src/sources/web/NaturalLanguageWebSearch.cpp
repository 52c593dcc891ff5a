/*
 * Finds a named search target in a sentence by trying candidate names until one fits. Control runs
 * from utterance variants to a prepared text, folded once, and then over the candidates, with the
 * name-first form tried before the name-last form. Both forms check the words around the name,
 * drop a search verb and hand the remainder to one shared last step, which cleans the term and
 * builds the URL. A step that does not fit returns nothing, and control passes to the next form,
 * candidate or variant. Apart from word lists built on first use, no state survives a call.
 */
#include "sources/web/NaturalLanguageWebSearch.h"

#include "core/i18n/AppLocalization.h"
#include "core/locate/TextBoundaries.h"
#include "core/query/HalfwidthNormalized.h"
#include "core/query/LongestFirst.h"
#include "core/query/NormalizedUtterance.h"
#include "core/text/Graphemes.h"
#include "core/text/SearchFolding.h"
#include "core/text/WhitespaceTrimming.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <unordered_set>

namespace tavrin {
namespace {

// The order here does not matter, since the accessor sorts longest first. That sorting does: if
// "麻烦" were tried before "麻烦你", a stray "你" would stay behind and the sentence would be refused.
constexpr std::array<std::string_view, 26> leadingWordTable = {
    "麻烦你", "麻煩你", "请帮我", "請幫我", "帮我", "幫我", "给我", "給我", "麻烦", "麻煩", "打开", "打開", "開啟",
    "访问",   "訪問",   "进入",   "進入",   "请",   "請",   "用",   "在",   "去",   "到",   "上",   "进",   "進"};
// "里面" has to be tried before "里", or "面" would be left standing in front of the verb and hide it.
constexpr std::array<std::string_view, 7> siteSuffixWordTable = {"里面", "里边", "网站", "里", "上", "中", "去"};
// One verb is dropped per sentence, so a short verb must not win over a longer one that begins
// with it: "搜" taken from "搜一下 显卡" would leave "一下 显卡" as the term.
constexpr std::array<std::string_view, 18> searchVerbTable = {
    "search for", "search", "搜索一下", "搜尋一下", "查询一下", "查詢一下", "搜一下", "查一下", "搜索下",
    "搜尋下",     "搜下",   "查下",     "搜索",     "搜尋",     "查询",     "查詢",   "搜",     "查"};
constexpr std::array<std::string_view, 4> prepositionTable = {"with", "on", "用", "在"};
// An engine or site that bears one of these as its name gets no candidate under it, because the
// word already serves as verb, preposition or leading word in the sentence.
constexpr std::array<std::string_view, 14> reservedNameTable = {"搜索", "搜尋", "搜", "查", "search", "on", "with",
                                                                "打开", "打開", "開啟", "帮我", "幫我", "用", "在"};
constexpr std::array<std::string_view, 4> keywordPrefixes = {"关键词", "關鍵詞", "关键字", "關鍵字"};
constexpr std::array<std::string_view, 12> keywordEndings = {"这个关键词", "這個關鍵詞", "这个词", "這個詞",
                                                             "一下",       "吧",         "好吗",   "好嗎",
                                                             "可以吗",     "可以嗎",     "谢谢",   "謝謝"};
constexpr std::array<std::string_view, 3> conjunctions = {"然后", "并且", "同时"};
constexpr std::array<std::string_view, 7> keywordQuotes = {"“", "”", "\"", "「", "」", "『", "』"};
// A name with such an ending brings its own verb, so the name-first form asks for no second one.
constexpr std::array<std::string_view, 4> nameEndingsThatSearch = {"搜索", "搜尋", "search", "搜"};

constexpr std::size_t maximumKeywordLength = 200;

// Holds the folded forms, so a lookup must be made with a folded name as well. The set is built on
// the first call.
const std::unordered_set<std::string>& reservedNames() {
    static const std::unordered_set<std::string> names = [] {
        std::unordered_set<std::string> folded;
        for (const std::string_view name : reservedNameTable) folded.insert(searchFold(name));
        return folded;
    }();
    return names;
}

std::string_view trimmed(std::string_view text) { return trimmingWhitespaceAndNewlines(text); }

// The byte length of the first characters of `text` that fold to `word`,
// as many characters as `word` has; nothing when they do not.
// Only the characters compared are split, so a long text costs no more
// than a short one.
std::optional<std::size_t> foldedPrefixLength(std::string_view text, std::string_view word) {
    // An empty word matches nothing. Callers that strip words in a loop depend on this: a match of
    // zero bytes would make them run forever.
    const std::size_t count = graphemeCount(word);
    if (count == 0) return std::nullopt;
    const auto length = leadingClustersSize(text, count);
    if (!length || searchFold(text.substr(0, *length)) != searchFold(word)) return std::nullopt;
    // The length is measured in the unfolded text, because folding can change the byte count and
    // callers cut the original.
    return length;
}

// The same for the last characters of `text`: the byte offset where they begin.
std::optional<std::size_t> foldedSuffixStart(std::string_view text, std::string_view word) {
    const std::size_t count = graphemeCount(word);
    if (count == 0) return std::nullopt;
    const auto start = trailingClustersStart(text, count);
    if (!start || searchFold(text.substr(*start)) != searchFold(word)) return std::nullopt;
    return start;
}

// The text after the first applicable search verb, or nothing. "查" is no
// verb before "看", "找" or "询" ("查看", "查找" and "查询" say something else).
std::optional<std::string_view> droppingSearchVerb(std::string_view text) {
    // The verb list is longest first and the first match ends the search. A "查" that is ruled out
    // by what follows it moves on to the remaining verbs instead of ending with nothing.
    for (const std::string_view verb : NaturalLanguageWebSearch::searchVerbs()) {
        const auto length = foldedPrefixLength(text, verb);
        if (!length) continue;
        const std::string_view rest = text.substr(*length);
        if (verb == "查" && (rest.starts_with("看") || rest.starts_with("找") || rest.starts_with("询"))) continue;
        return rest;
    }
    return std::nullopt;
}

// Peels quotes from both ends without asking that they pair up, and repeats until a pass removes
// none. For "「“天气”」" the first pass takes the corner brackets, the second the curly quotes, and
// the third finds nothing and stops. The result is a view into the caller's text.
std::string_view trimmingQuotes(std::string_view text) {
    for (bool trimmedOne = true; trimmedOne;) {
        trimmedOne = false;
        for (const std::string_view quote : keywordQuotes) {
            if (text.starts_with(quote)) text.remove_prefix(quote.size()), trimmedOne = true;
            if (text.ends_with(quote)) text.remove_suffix(quote.size()), trimmedOne = true;
        }
    }
    return text;
}

// Three engine ids bring extra names, so they can be addressed in Latin letters or Chinese
// whatever their title is. Other engines answer to their title alone. A title equal to an extra
// name does no harm, as duplicates are dropped later.
std::vector<std::string> namesOf(const WebSearchEngine& engine) {
    std::vector<std::string> names{engine.title};
    if (engine.id == "baidu") names.push_back("baidu");
    if (engine.id == "google") names.insert(names.end(), {"google", "谷歌"});
    if (engine.id == "bing") names.insert(names.end(), {"bing", "必应"});
    return names;
}

std::vector<std::string> namesOf(const WebsiteShortcut& shortcut) {
    std::vector<std::string> names{shortcut.title};
    names.insert(names.end(), shortcut.aliases.begin(), shortcut.aliases.end());  // a std::set: ascending
    return names;
}

// The size is in bytes, so a single Chinese character, three bytes in UTF-8, fails the first test.
bool isASCIILetter(std::string_view text) {
    return text.size() == 1 && ((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z'));
}

// Adds one candidate per usable name that no earlier owner took.
void addCandidates(std::vector<NaturalLanguageWebSearch::Candidate>& out, std::set<std::string>& seen,
                   const std::vector<std::string>& names, const NaturalLanguageWebSearch::Candidate& owner) {
    // Names are compared in folded form but stored as trimmed text. The set is shared by all
    // owners, so whoever comes first keeps a name, and two spellings that fold alike yield one
    // candidate.
    for (const std::string& name : names) {
        const std::string matchName(trimmed(name));
        const std::string folded = searchFold(matchName);
        if (folded.empty() || reservedNames().contains(folded)) continue;
        if (!seen.insert(folded).second) continue;
        if (graphemeCount(matchName) == 1 && !isASCIILetter(matchName)) continue;
        // The owner serves as a template: its title, id and URL function are copied for each name,
        // and the match name alone differs.
        NaturalLanguageWebSearch::Candidate candidate = owner;
        candidate.matchName = matchName;
        out.push_back(std::move(candidate));
    }
}

}  // namespace

std::span<const std::string_view> NaturalLanguageWebSearch::leadingWords() {
    // The vector is static and its views point at string literals, so the returned span stays
    // valid after the call. The other three accessors work the same way.
    static const std::vector<std::string_view> words = longestFirst(leadingWordTable);
    return words;
}

std::span<const std::string_view> NaturalLanguageWebSearch::siteSuffixWords() {
    static const std::vector<std::string_view> words = longestFirst(siteSuffixWordTable);
    return words;
}

std::span<const std::string_view> NaturalLanguageWebSearch::searchVerbs() {
    static const std::vector<std::string_view> words = longestFirst(searchVerbTable);
    return words;
}

std::span<const std::string_view> NaturalLanguageWebSearch::prepositions() {
    static const std::vector<std::string_view> words = longestFirst(prepositionTable);
    return words;
}

std::optional<NaturalLanguageWebSearch> NaturalLanguageWebSearch::parse(std::string_view query,
                                                                        std::span<const WebSearchEngine> engines,
                                                                        std::span<const WebsiteShortcut> shortcuts) {
    // Candidates do not depend on the wording, so one list serves every variant.
    const std::vector<Candidate> all = candidates(engines, shortcuts);
    for (const std::string& variant : NormalizedUtterance::make(query).searchVariants()) {
        const std::string text = preparedText(variant);
        if (text.empty()) continue;
        const FoldedText folded(text);
        // The variant is the outer loop, so a match in an earlier variant wins even if a later one
        // would fit a longer name. Within a variant, the candidate order decides.
        for (const Candidate& candidate : all) {
            if (auto search = parseNameFirst(text, folded, candidate)) return search;
            if (auto search = parseNameLast(text, folded, candidate)) return search;
        }
    }
    return std::nullopt;
}

std::vector<NaturalLanguageWebSearch::Candidate> NaturalLanguageWebSearch::candidates(std::span<const WebSearchEngine> engines,
                                                                                      std::span<const WebsiteShortcut> shortcuts) {
    std::vector<Candidate> out;
    std::set<std::string> seen;
    // Engines go in before shortcuts, which gives an engine the name when a shortcut claims the
    // same one. The lambda captures the engine by value, so a candidate remains usable after the
    // caller's span is gone.
    for (const WebSearchEngine& engine : engines) {
        Candidate owner{engine.title, {}, "web-search:engine:" + engine.id, true,
                        [engine](std::string_view keyword) { return engineSearchURL(engine, keyword); },
                        engine.isBuiltIn};
        addCandidates(out, seen, namesOf(engine), owner);
    }
    for (const WebsiteShortcut& shortcut : shortcuts) {
        // A shortcut without a template cannot search. It is skipped before its names are
        // recorded, so it does not block a later shortcut with the same name.
        if (!shortcut.urlTemplate) continue;
        Candidate owner{shortcut.title, {}, "web-search:shortcut:" + shortcut.id, false,
                        [shortcut](std::string_view keyword) { return shortcut.searchURL(keyword); },
                        shortcut.isBuiltIn};
        addCandidates(out, seen, namesOf(shortcut), owner);
    }
    // Length is counted in graphemes, not bytes: "google" has six and "谷歌" two, though both take
    // six bytes. Trying longer names first keeps a short name from claiming a sentence that holds
    // a longer one. Ties go to engines, then to the smaller id, and the stable sort keeps names of
    // one owner in their given order.
    std::stable_sort(out.begin(), out.end(), [](const Candidate& a, const Candidate& b) {
        const std::size_t lengthA = graphemeCount(a.matchName), lengthB = graphemeCount(b.matchName);
        if (lengthA != lengthB) return lengthA > lengthB;
        if (a.isEngine != b.isEngine) return a.isEngine;
        return a.resultID < b.resultID;
    });
    return out;
}

std::string NaturalLanguageWebSearch::preparedText(std::string_view text) {
    const std::string normalized = halfwidthNormalized(text);
    std::string_view rest = trimmed(normalized);
    // Starts over after each removed mark, trimming in between, so "天气 ? !" loses "!" first, then
    // "?", and ends as "天气".
    for (bool removed = true; removed && !rest.empty();) {
        removed = false;
        for (const std::string_view mark : {"。", "！", "？", "!", "?"}) {
            if (rest.ends_with(mark)) {
                rest = trimmed(rest.substr(0, rest.size() - mark.size()));
                removed = true;
                break;
            }
        }
    }
    // Collapse every run of white space into one space.
    std::string out;
    // A space is written when the next visible character arrives, not when white space is seen, so
    // a run yields one space and the result neither begins nor ends with one.
    bool pendingSpace = false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(rest.data());
    const auto length = static_cast<int32_t>(rest.size());
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c = 0;
        // U8_NEXT moves the index past one code point and yields a negative value for malformed
        // bytes. Those count as no white space and are copied unchanged.
        U8_NEXT(bytes, i, length, c);
        if (c >= 0 && isWhitespaceOrNewline(static_cast<char32_t>(c))) {
            pendingSpace = true;
            continue;
        }
        if (pendingSpace && !out.empty()) out.push_back(' ');
        pendingSpace = false;
        out.append(rest.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
    return out;
}

std::optional<NaturalLanguageWebSearch> NaturalLanguageWebSearch::parseNameFirst(std::string_view text,
                                                                                 const FoldedText& folded,
                                                                                 const Candidate& candidate) {
    if (text.empty()) return std::nullopt;
    std::optional<TextMatch> match;
    // Resumes one character after the start of a rejected match, so overlapping occurrences are
    // not missed. In "bingo bing" the match at 0 fails because of the "o", and the search from 1
    // finds the one at character 6.
    for (std::size_t from = 0; (match = folded.findFirst(candidate.matchName, from)); from = match->firstCharacter + 1) {
        if (isStandaloneMatch(folded, *match)) break;
    }
    if (!match) return std::nullopt;
    // The text before the name must consist entirely of leading words, or be empty. Any other word
    // there means the sentence is not in this form.
    if (!stripLeadingWords(text.substr(0, match->begin), leadingWords()).empty()) return std::nullopt;

    // For "在知乎上搜一下 显卡" the rest is "上搜一下 显卡". The site word "上" goes, then the verb "搜一下", and
    // "显卡" is the term.
    const std::string rest = stripLeadingWords(trimLeadingSeparators(text.substr(match->end)), siteSuffixWords());
    // Once a verb is found, the outcome of makeSearch is final for this form, even when the term
    // is refused.
    if (const auto afterVerb = droppingSearchVerb(rest)) return makeSearch(candidate, *afterVerb);
    // Reached when no verb follows the name. If the name is "必应搜索", the match in "必应搜索 天气" has
    // already consumed the verb, and the whole rest is the term.
    const std::string foldedName = searchFold(candidate.matchName);
    const bool nameSearches = std::any_of(nameEndingsThatSearch.begin(), nameEndingsThatSearch.end(),
                                          [&](std::string_view ending) { return foldedName.ends_with(ending); });
    if (!nameSearches) return std::nullopt;
    return makeSearch(candidate, rest);
}

std::optional<NaturalLanguageWebSearch> NaturalLanguageWebSearch::parseNameLast(std::string_view text,
                                                                                const FoldedText& folded,
                                                                                const Candidate& candidate) {
    // Only a name that ends the text counts: the last match, when it does.
    const auto match = folded.findAtEnd(candidate.matchName);
    if (!match || !isStandaloneMatch(folded, *match) || match->end != text.size()) return std::nullopt;
    // The preposition is required: a name at the end without one may belong to the term itself.
    const auto beforeName = stripTrailingPreposition(text.substr(0, match->begin));
    if (!beforeName) return std::nullopt;
    // For "麻烦你搜一下 天气 用必应", the preposition step leaves "麻烦你搜一下 天气", this line "搜一下 天气", and
    // dropping the verb "天气".
    const std::string rest = stripLeadingWords(*beforeName, leadingWords());
    const auto afterVerb = droppingSearchVerb(rest);
    if (!afterVerb) return std::nullopt;
    return makeSearch(candidate, *afterVerb);
}

std::optional<NaturalLanguageWebSearch> NaturalLanguageWebSearch::makeSearch(const Candidate& candidate, std::string_view keywordText) {
    // The term is cleaned before the URL is built, so the address and the displayed keyword agree.
    // A refused term, an unset URL function or a failed URL each give nothing.
    auto keyword = cleanKeyword(keywordText);
    if (!keyword || !candidate.urlForKeyword) return std::nullopt;
    auto url = candidate.urlForKeyword(*keyword);
    if (!url) return std::nullopt;
    return NaturalLanguageWebSearch{candidate.displayTitle, std::move(*keyword), std::move(*url), candidate.resultID,
                                    candidate.isBuiltIn};
}

std::optional<std::string> NaturalLanguageWebSearch::cleanKeyword(std::string_view raw) {
    // Quotes go before the prefix, so a prefix inside them is still recognised: "“关键词 显卡”" becomes
    // "关键词 显卡" and then "显卡". At most one prefix is removed.
    std::string_view text = trimmingQuotes(trimmed(raw));
    for (const std::string_view prefix : keywordPrefixes) {
        if (text.starts_with(prefix)) {
            text = trimmed(text.substr(prefix.size()));
            break;
        }
    }
    // Endings can be stacked, so the table is scanned again after each removal: "显卡这个词可以吗" loses
    // "可以吗", then "这个词".
    for (bool removed = true; removed && !text.empty();) {
        removed = false;
        for (const std::string_view ending : keywordEndings) {
            if (text.ends_with(ending)) {
                text = trimmed(text.substr(0, text.size() - ending.size()));
                removed = true;
                break;
            }
        }
    }
    // The limit counts graphemes and includes its bound, so 200 pass and 201 do not. Hedges are
    // still part of the text at this point and count too.
    if (text.empty() || graphemeCount(text) > maximumKeywordLength) return std::nullopt;
    if (text.find("，") != std::string_view::npos || text.find("；") != std::string_view::npos) return std::nullopt;
    for (const std::string_view conjunction : conjunctions) {
        if (text.find(conjunction) != std::string_view::npos) return std::nullopt;
    }
    // Removing hedges can use up the whole text, hence the second check for emptiness.
    std::string cleaned = NormalizedUtterance::removingTrailingHedges(text);
    if (cleaned.empty()) return std::nullopt;
    return cleaned;
}

std::string NaturalLanguageWebSearch::stripLeadingWords(std::string_view text, std::span<const std::string_view> words) {
    text = trimmed(text);
    // Each removal restarts at the longest word, so words may follow one another in any order:
    // "请帮我在" loses "请帮我", then "在", and ends empty. The loop ends because a match takes at least
    // one character.
    while (!text.empty()) {
        std::optional<std::size_t> length;
        for (const std::string_view word : words) {
            if ((length = foldedPrefixLength(text, word))) break;
        }
        if (!length) break;
        text = trimmed(text.substr(*length));
    }
    return std::string(text);
}

std::string NaturalLanguageWebSearch::trimLeadingSeparators(std::string_view text) {
    text = trimmed(text);
    for (bool removed = true; removed;) {
        removed = false;
        for (const std::string_view separator : {"，", ",", "、"}) {
            if (text.starts_with(separator)) {
                text = trimmed(text.substr(separator.size()));
                removed = true;
                break;
            }
        }
    }
    return std::string(text);
}

// Nothing means that no preposition was found, while an empty string means that nothing stood
// before it. One preposition is removed at most.
std::optional<std::string> NaturalLanguageWebSearch::stripTrailingPreposition(std::string_view text) {
    text = trimmed(text);
    for (const std::string_view preposition : prepositions()) {
        if (endsWithWord(text, preposition)) {
            // endsWithWord has just found this same suffix, so the value is present and may be
            // dereferenced.
            const auto start = foldedSuffixStart(text, preposition);
            return std::string(trimmed(text.substr(0, *start)));
        }
    }
    return std::nullopt;
}

bool NaturalLanguageWebSearch::endsWithWord(std::string_view text, std::string_view word) {
    const auto start = foldedSuffixStart(text, word);
    if (!start) return false;
    // Chinese words follow each other without spaces, so a non-ASCII word needs no gap before it.
    // An ASCII one does: "search weather on" passes, while "search button" ends in "on" after a
    // "t" and fails. Returning at offset 0 also ensures that a previous character exists for the
    // lines below.
    if (containsNonASCIIScalar(word) || *start == 0) return true;
    const std::string_view before = text.substr(0, *start);
    const std::string_view previous = before.substr(*trailingClustersStart(before, 1));
    return trimmed(previous).empty();
}

bool NaturalLanguageWebSearch::isStandaloneMatch(const FoldedText& text, const TextMatch& match) {
    if (containsNonASCIIScalar(text.characters(match.firstCharacter, match.characterCount))) return true;
    // The comparisons with the first and last position come first so that the character before the
    // start or past the end is not asked for.
    const bool startsAlone = match.firstCharacter == 0 || isWordBoundary(text.characters(match.firstCharacter - 1, 1));
    const bool endsAlone = match.endCharacter() == text.characterCount() || isWordBoundary(text.characters(match.endCharacter(), 1));
    return startsAlone && endsAlone;
}

std::optional<Url> NaturalLanguageWebSearch::engineSearchURL(const WebSearchEngine& engine, std::string_view keyword) {
    return searchURLFromTemplate(engine.urlTemplate, keyword);
}

SearchResultItem NaturalLanguageWebSearch::resultItem(const AppLocalization& localization) const {
    SearchResultItem item;
    // The id names the engine or site but not the term, so it stays the same while the term
    // changes.
    item.id = resultID;
    // With the title "百度" and the keyword "天气" this reads 用百度搜索“天气”.
    item.title = "用" + (isBuiltIn ? localization.localized(title) : title) + "搜索“" + keyword + "”";
    item.subtitle = "按回车后交给默认浏览器";
    item.kind = SearchResultKind::webAction;
    item.reason = "仅提交时联网";
    item.url = url;
    item.score = 1000;
    item.confidence = SearchMatchConfidence::direct;
    return item;
}

}  // namespace tavrin
