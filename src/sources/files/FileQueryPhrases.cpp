// Name, type and size phrases of the file-query parser.
//
// Each phrase has one pattern, compiled once (case-insensitive unless noted)
// and tried on the whole query; the operations below combine them in a fixed
// order. Nothing here reports an error: a phrase that cannot be used gives no
// result and the parser's next step decides. The one message made here is
// the note that stray letters after a file-name phrase were left out.

#include "sources/files/FileQueryPhrases.h"

#include "core/query/LongestFirst.h"
#include "sources/files/FileQueryRegex_p.h"
#include "sources/files/FileQueryText_p.h"
#include "sources/files/FileTypeVocabulary.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <charconv>
#include <cmath>

namespace tavrin::file_query {

namespace {

using file_types::itemTypeDescriptor;

// Takes the leading request off a query, so "帮我找一下合同" leaves "合同". Anchored at the start, so a 找
// further inside a name stays. parseTypeAndSize runs it once the size bounds are blanked out.
const FileQueryRegex& searchVerbPrefixPattern() {
    static const FileQueryRegex p(R"re(^(?:(?:帮我)?(?:找|查找|搜索)(?:一下)?\s*))re");
    return p;
}

// Must match the whole query. Group 1 is the name, as short as possible, group 2 the type word,
// and group 3 runs of one to three stray Latin letters at the end. "文件名含合同的pdf" gives "合同" and
// "pdf". The atomic and possessive parts of group 3 keep a failing tail from being retried in many
// splits. The words in containsAny must cover each way the pattern can announce a name, or a valid
// query is dismissed before matching; "文件名称" is covered by "文件名".
const FileQueryRegex& nameTermPattern() {
    static const FileQueryRegex p(
        R"re(^(?:(?:帮我)?(?:幫我)?(?:找|查找|搜索|搜尋)(?:一下)?\s*)?(?:所有|全部)?\s*(?:文件名|文件名称|檔名|檔案名稱|标题|標題|名称|名稱|名字)(?:中|里|內|内)?(?:含有|包含|带有|帶有|有|含)\s*(?:为|為|叫|是)?\s*[“”"「」『』]?(.+?)[“”"「」『』]?\s*(?:(?:这|那|這)?(?:两|二|三|四|几|幾|多)?个字|二字|这些字|這些字|那些字|这个词|這個詞|关键词|關鍵詞)?\s*的?\s*((?:word|docx?)\s*(?:文档|文件|文檔|檔案)?|pdf\s*(?:文档|文件|檔案)?|(?:mp4|mov|m4v|avi|mkv|webm|mpg|mpeg|txt|md|markdown|rtf|pages)\s*(?:(?:格式|类型|類型|扩展名|擴展名|后缀|後綴)\s*)?(?:文档|文件|檔案)?|图片(?:文件)?|圖片(?:檔案)?|照片|图像(?:文件)?|圖像(?:檔案)?|视频(?:文件)?|視頻(?:檔案)?|影片(?:文件|檔案)?|文件夹|資料夾|目录|目錄|文档(?:文件)?|文檔(?:檔案)?|文件|檔案)(?:搜索出来|找出来|搜尋出來|找出來)?(?:[，,、\s]*(?:是什么|是什麼|是啥|有什么|有什麼|有啥|有哪些|是哪些)(?:东西|東西|玩意|东东)?[呢啊呀吗嘛嗎]?)?((?:(?>\s*[，,、。.!！？?]+\s*|\s+)[A-Za-z]{1,3}+)++)?$)re",
        true, 0, {.containsAny = {"文件名", "檔名", "檔案名稱", "标题", "標題", "名称", "名稱", "名字"}});
    return p;
}

// Group 1 is the bare extension without its dot: "找.pdf格式的文件" gives "pdf". It takes any two to
// eight letters or digits, so the caller has to look the extension up.
const FileQueryRegex& extensionFormatPattern() {
    static const FileQueryRegex p(
        R"re(^(?:(?:帮我)?(?:找|查找|搜索)(?:一下)?\s*)?(?:所有)?\s*\.?([A-Za-z0-9]{2,8})\s*(?:格式|类型|扩展名|后缀)(?:的)?(?:文件|视频|影片)?(?:搜索出来|找出来)?$)re",
        true, 0, {.containsAny = {"格式", "类型", "扩展名", "后缀"}});
    return p;
}

// Matches only when nothing but the video word, a search verb and filler is present; "旅行视频" fails
// because 旅行 would be lost.
const FileQueryRegex& videoOnlyPattern() {
    static const FileQueryRegex p(
        R"re(^(?:(?:帮我)?(?:找|查找|搜索)(?:一下)?\s*)?(?:所有)?\s*(?:视频|影片)(?:文件)?(?:搜索出来|找出来)?$)re", true, 0,
        {.containsAny = {"视频", "影片"}});
    return p;
}

// Whether the text may hold a size bound: one of `words`, then, past any
// white space, a number ([0-9.]) and, past any white space, the first
// letter of a unit (matched ignoring case: "K" also as the Kelvin sign).
// Checked before the pattern runs: a long text full of "大于1" has nothing
// to offer and is answered without trying the pattern at each of them.
bool isSpaceCharacter(UChar32 c) {
    // This test may accept more than the pattern's \s, but must not accept less: a space missed
    // here would dismiss a text that the pattern could match.
    if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
    if (u_isUWhiteSpace(c)) return true;
    const auto type = u_charType(c);
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

// Returns the byte offset of the first character that is not a space, or the text's size.
// Malformed UTF-8 gives a negative code point and ends the run, so the offset stays on a character
// start.
std::size_t pastSpaces(std::string_view text, std::size_t at) {
    const auto length = static_cast<int32_t>(text.size());
    while (at < text.size()) {
        // U8_NEXT moves its index even past a character that turns out not to be a space, so it
        // works on a copy and `at` follows only once the character is accepted.
        auto next = static_cast<int32_t>(at);
        UChar32 c;
        U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), next, length, c);
        if (c < 0 || !isSpaceCharacter(c)) break;
        at = static_cast<std::size_t>(next);
    }
    return at;
}

// A necessary condition only: "不大于10MB" passes here and is turned down by the look-behind in the
// pattern. A false answer, however, is final, so the words have to be the same ones the pattern
// starts with.
bool mayHoldSizeBound(std::string_view text, std::array<std::string_view, 2> words) {
    for (std::string_view word : words) {
        std::size_t from = 0;
        while (const void* found = ::memmem(text.data() + from, text.size() - from, word.data(), word.size())) {
            const auto begin = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
            // One byte on is enough to get past this occurrence, and cannot lead to a false hit,
            // since a UTF-8 word never matches from the middle of a character.
            from = begin + 1;
            std::size_t at = pastSpaces(text, begin + word.size());
            // The pattern wants a digit first, so "大于.5MB" is no bound; dots count only after that
            // digit.
            if (at >= text.size() || text[at] < '0' || text[at] > '9') continue;
            while (at < text.size() && ((text[at] >= '0' && text[at] <= '9') || text[at] == '.')) ++at;
            at = pastSpaces(text, at);
            if (at >= text.size()) continue;
            // Setting bit 0x20 lowers an ASCII letter. The Kelvin sign takes three bytes and is
            // compared separately.
            const char letter = static_cast<char>(text[at] | 0x20);
            if (letter == 'k' || letter == 'm' || letter == 'g' || letter == 't' ||
                text.substr(at).starts_with("\u212A")) {
                return true;
            }
        }
    }
    return false;
}

// "不大于" is no bound. The look-behind follows the words, so the match
// starts with them and ICU only tries the places where they occur (a
// leading look-behind made it try every character).
const FileQueryRegex& largerThanPattern() {
    // Group 1 is the number and group 2 the unit, the layout matchSizeBound relies on for both
    // bound patterns.
    static const FileQueryRegex p(R"re((?:大于|超过)(?<!不大于|不超过)\s*([0-9]+(?:\.[0-9]+)?)\s*(KB|MB|GB|TB))re", true, 0,
                                  {.containsAny = {"大于", "超过"},
                                   .holds = [](std::string_view text) { return mayHoldSizeBound(text, {"大于", "超过"}); }});
    return p;
}

// Built like largerThanPattern, with the look-behind turning away "不小于" and "不少于". A new word here
// has to go into the alternation, containsAny and the holds check alike.
const FileQueryRegex& smallerThanPattern() {
    static const FileQueryRegex p(R"re((?:小于|少于)(?<!不小于|不少于)\s*([0-9]+(?:\.[0-9]+)?)\s*(KB|MB|GB|TB))re", true, 0,
                                  {.containsAny = {"小于", "少于"},
                                   .holds = [](std::string_view text) { return mayHoldSizeBound(text, {"小于", "少于"}); }});
    return p;
}

// Finds something shaped like an extension in front of a file word, as in "abc文件".
// itemTypeDescriptorInTypeText uses it to avoid reading such a text as files of any type.
const FileQueryRegex& extensionFileWordPattern() {
    // Switches case-insensitivity on itself.
    static const FileQueryRegex p(
        R"re((?i)(?:^|\s)\.?[A-Za-z0-9]{2,8}\s*(?:格式|类型|扩展名|后缀)?(?:的)?\s*(?:文件|文档)\b)re", false, 0,
        {.containsAny = {"文件", "文档"}});
    return p;
}

// Whether the text holds one of `words` or one of the bytes `letters`. The
// Latin words of the two patterns below are matched ignoring case; only
// these letters (and the Kelvin sign for "K") fold to their first letters.
template <std::size_t N>
bool holdsWordOrLetter(std::string_view text, const std::array<std::string_view, N>& words,
                       std::string_view letters) {
    // A table lookup per byte tests all letters in one pass. Only ASCII letters may be passed:
    // their bytes never occur inside a multi-byte UTF-8 character.
    bool table[256] = {};
    for (char c : letters) table[static_cast<unsigned char>(c)] = true;
    for (char c : text) {
        if (table[static_cast<unsigned char>(c)]) return true;
    }
    return std::any_of(words.begin(), words.end(), [&](std::string_view word) { return contains(text, word); });
}

// P, D and M stand for the first letters of pdf, doc, docx, mp4 and mov, and "文件" covers "文件夹". A
// new alternative in the pattern needs its word or first letter in the check too, otherwise texts
// holding only that word are reported as having none.
const FileQueryRegex& conditionWordPattern() {
    static constexpr std::array<std::string_view, 14> words = {"文件", "文档", "目录", "图片", "照片", "视频", "影片",
                                                               "名称", "标题", "修改", "更新", "大于", "小于", "超过"};
    static const FileQueryRegex p(
        R"re((?i)(?:文件|文档|文件夹|目录|图片|照片|视频|影片|名称|标题|修改|更新|大于|小于|超过|少于|pdf|docx?|mp4|mov))re",
        false, 0, {.holds = [](std::string_view text) {
            return contains(text, "少于") || holdsWordOrLetter(text, words, "PpDdMm");
        }});
    return p;
}

// K, M, G and T are the first letters of the four units. The check is deliberately loose: a single
// "m" in a name merely lets the pattern run. The Kelvin sign is listed as a word because it is not
// one byte.
const FileQueryRegex& conditionUnitPattern() {
    static constexpr std::array<std::string_view, 5> words = {"格式", "类型", "扩展名", "后缀", "\u212A"};
    static const FileQueryRegex p(R"re((?i)(?:KB|MB|GB|TB|格式|类型|扩展名|后缀))re", false, 0,
                                  {.holds = [](std::string_view text) { return holdsWordOrLetter(text, words, "KkMmGgTt"); }});
    return p;
}

// Not anchored and asks for no type word, so it also recognises a name announcement in queries
// that nameTermPattern cannot take apart.
const FileQueryRegex& fileNameAnnouncementPattern() {
    static const FileQueryRegex p(
        R"re((?:文件名|文件名称|檔名|檔案名稱|标题|標題|名称|名稱|名字)(?:中|里|內|内)?(?:含有|包含|带有|帶有|有|含))re",
        true, 0, {.containsAny = {"文件名", "檔名", "檔案名稱", "标题", "標題", "名称", "名稱", "名字"}});
    return p;
}

// Looser than nameTermPattern about the type: group 2 is any two to eight letters or digits, known
// extension or not. "文件名含合同的xyz" gives "合同" and "xyz".
const FileQueryRegex& nameWithExtensionPattern() {
    static const FileQueryRegex p(
        R"re(^(?:(?:帮我)?(?:找|查找|搜索)(?:一下)?\s*)?(?:所有)?\s*(?:文件名|文件名称|标题|名称|名字)(?:中|里|内)?(?:含有|包含|带有|有|含)\s*(?:为|叫|是)?\s*[“”"「」『』]?(.+?)[“”"「」『』]?\s*(?:(?:这|那)?(?:两|二|三|四|几|多)?个字|二字|这些字|那些字|这个词|关键词)?\s*的?\s*\.?([A-Za-z0-9]{2,8})\s*(?:格式|类型|扩展名|后缀)?(?:的)?\s*(?:文件|视频|影片)?(?:搜索出来|找出来)?$)re",
        true, 0, {.containsAny = {"文件名", "标题", "名称", "名字"}});
    return p;
}

// Written in lower case, because they are compared with lowered text. The order matters:
// embeddedKindWordsLongestFirst takes the first 29 by position, which leaves out the bare pdf,
// docx and doc at the end.
constexpr std::array<std::string_view, 32> trailingKindWords = {
    "word文档", "word文件", "word檔案", "pdf文档", "pdf文件", "pdf檔案", "图片文件", "图像文件",
    "圖片檔案", "視頻檔案", "影片檔案", "视频文件", "影片文件", "文档文件", "文件夹",   "資料夾",
    "檔案",     "目录",     "目錄",     "照片",     "图像",     "图片",     "圖片",     "影片",
    "视频",     "視頻",     "文档",     "文檔",     "文件",     "pdf",      "docx",     "doc"};

// Longer words have to be tried first: "合同pdf文件" must lose "pdf文件", since taking off "文件" alone
// would leave "合同pdf" as the name.
const std::vector<std::string_view>& trailingKindWordsLongestFirst() {
    static const std::vector<std::string_view> ordered = longestFirst(trailingKindWords);
    return ordered;
}

// The kind words plus the known extension keywords, without duplicates. The list lives until the
// program ends and holds views, so the keywords behind them must live as long.
const std::vector<std::string_view>& embeddedKindWordsLongestFirst() {
    static const std::vector<std::string_view> ordered = [] {
        std::vector<std::string_view> words(trailingKindWords.begin(), trailingKindWords.begin() + 29);
        for (const auto& key : file_types::knownExtensionKeywords()) {
            if (std::find(words.begin(), words.end(), key) == words.end()) words.push_back(key);
        }
        return longestFirst(words);
    }();
    return ordered;
}

constexpr std::array<std::string_view, 4> fileSuffixWords = {"文件", "文档", "檔案", "文檔"};
// A leftover "name" containing one of these is a question about the results, not a name;
// parseConditionTail then drops it.
constexpr std::array<std::string_view, 10> questionWords = {"什么", "啥",   "哪些", "哪个",   "东西",
                                                            "玩意", "在哪", "到底", "有没有", "都有"};
// Compared with the whole text, not searched for inside it.
constexpr std::array<std::string_view, 3> filesAndFoldersWords = {"项目", "项目们", "文件和文件夹"};

// Trailing zeros of a decimal label: 1.50 → 1.5, 2.0 → 2, 100 → 100.
std::string withoutTrailingZeros(std::string text) {
    // Without a decimal point the zeros are significant: 100 would shrink to 1.
    if (text.find('.') == std::string::npos) return text;
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

// Gives the bound in bytes and a label for display: "1.50gb" becomes one and a half times the GB
// multiplier, labelled "1.5 GB". Only the first bound in the text counts. None when the number is
// zero or out of range, or the unit is unknown.
std::optional<std::pair<std::int64_t, std::string>> matchSizeBound(const FileQueryRegex& pattern,
                                                                   std::string_view text) {
    const auto match = pattern.first(text);
    if (!match || !match->group(1) || !match->group(2)) return std::nullopt;
    const std::string& number = *match->group(1);
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size() || !std::isfinite(value) || value <= 0) {
        return std::nullopt;
    }
    std::string unit = *match->group(2);
    // The unit is looked up and shown in capitals.
    for (char& c : unit) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    const auto multiplier = file_types::sizeUnitMultiplier(unit);
    if (!multiplier) return std::nullopt;
    const double product = std::trunc(value * static_cast<double>(*multiplier));
    // The constant is 2^63, the first value too large for int64. The largest int64 has no exact
    // double, so the limit is written this way and tested before the cast, which would be
    // undefined beyond it.
    if (!std::isfinite(product) || product >= 9223372036854775808.0) return std::nullopt;
    return std::pair{static_cast<std::int64_t>(product), withoutTrailingZeros(number) + " " + unit};
}

std::vector<std::string> piecesTrimmedOfSpacesAndTabs(std::string_view text,
                                                      const std::vector<std::string_view>& separators) {
    std::vector<std::string> pieces;
    for (const auto& piece : splitting(text, separators)) {
        // Empty pieces are dropped, so doubled or trailing separators add no terms: "合同、、发票" gives
        // two pieces.
        std::string trimmedPiece = trimmedSpacesAndTabs(piece);
        if (!trimmedPiece.empty()) pieces.push_back(std::move(trimmedPiece));
    }
    return pieces;
}

// "合同" and "发票" joined by "或" read “合同”或“发票”.
std::string quotedList(const std::vector<std::string>& terms, std::string_view joiner) {
    std::string text;
    for (std::size_t i = 0; i < terms.size(); ++i) {
        if (i > 0) text += joiner;
        text += "“" + terms[i] + "”";
    }
    return text;
}

}  // namespace

std::string normalizingSeparators(std::string_view text) {
    // The steps normalize the same text several times in a row: the last
    // long one on this thread is kept.
    thread_local std::string lastText;
    thread_local std::string lastResult;
    const bool remembered = text.size() >= 512;
    if (remembered && text == lastText) return lastResult;
    // Separators become spaces before trimming, so that a leading comma goes too and a 的 behind it
    // is found. "，的 的合同" ends up as "合同".
    std::string t = replacingAll(replacingAll(replacingAll(text, "，", " "), ",", " "), "、", " ");
    t = trimmed(t);
    while (t.starts_with("的")) t = trimmed(std::string_view(t).substr(std::string_view("的").size()));
    // Runs last, since replacing separators can leave several spaces side by side.
    static const FileQueryRegex whitespaceRuns(R"re(\s+)re", false, 0, {.containsWhiteSpace = true});
    std::string result = whitespaceRuns.replacingAll(t, " ");
    if (remembered) {
        lastText.assign(text);
        lastResult = result;
    }
    return result;
}

// The whole trimmed text has to be a kind word; a kind word within a longer text gives none.
std::optional<ItemTypeDescriptor> kindWordDescriptor(std::string_view text) {
    const std::string word = replacingAll(trimmed(text), "普通文件", "文件");
    if (word.empty()) return std::nullopt;
    return itemTypeDescriptor(word);
}

// The name pattern needs at least one character for the name, so with nothing there it takes the
// connecting word itself: "文件名含的pdf" captures "的".
bool isRejectedNameText(std::string_view name) { return name == "的" || name == "为" || name == "叫" || name == "是"; }

std::optional<LocalNameSearchIntent> parseNameTermRequest(std::string_view text) {
    const auto match = nameTermPattern().first(text);
    if (!match || !match->group(1) || !match->group(2)) return std::nullopt;
    const auto descriptor = itemTypeDescriptor(*match->group(2));
    if (!descriptor) return std::nullopt;
    const std::string name = trimmedQuotes(*match->group(1));
    if (name.empty() || isRejectedNameText(name)) return std::nullopt;

    LocalItemFilter filter = LocalItemFilter::withTypeDescriptor(*descriptor);
    LocalNameSearchIntent intent;
    std::vector<std::string> displayTerms;
    std::string joiner;
    std::string leadWord;
    std::vector<std::string> alternatives;
    // Tries a list of alternatives first: "合同、发票" matches files with either name. Pieces of a
    // single character do not count, and fewer than two remaining pieces mean the name is not
    // treated as a list.
    for (auto& piece : piecesTrimmedOfSpacesAndTabs(name, {"、", "，", ","})) {
        if (characterCount(piece) >= 2) alternatives.push_back(std::move(piece));
    }
    if (alternatives.size() >= 2) {
        std::vector<std::vector<std::string>> groups;
        for (const auto& piece : alternatives) groups.push_back({piece});
        // The alternatives travel in the filter alone; searchText stays empty here, so an empty
        // search text does not mean that no name was asked for.
        filter.alternativeNameTermGroups = std::move(groups);
        displayTerms = alternatives;
        joiner = "或";
        leadWord = "其中一个";
    } else {
        // Here all pieces are required: "合同和发票" searches for "合同" and puts "发票" in
        // requiredNameTerms.
        const auto pieces = piecesTrimmedOfSpacesAndTabs(name, {"和", "或", "与"});
        if (!pieces.empty()) {
            intent.searchText = pieces.front();
            filter.requiredNameTerms.assign(pieces.begin() + 1, pieces.end());
        } else {
            // Reached when the name consists only of joining words, such as "和"; it is then
            // searched as it stands.
            intent.searchText = name;
        }
        displayTerms = pieces;
        joiner = "和";
    }

    if (const auto& stray = match->group(3)) {
        const auto runs = asciiLetterRuns(*stray);
        if (!runs.empty()) {
            std::string quoted;
            for (const auto& run : runs) quoted += "“" + run + "”";
            intent.feedback = "句末的" + quoted + "没有算进文件名，仍按名称和文件类型查找。";
        }
    }
    const std::string display = quotedList(displayTerms, joiner);
    // When only folders are allowed, the sentence already says so and the type description is left
    // out.
    if (descriptor->allowedKinds == std::set<SearchResultKind>{SearchResultKind::folder}) {
        intent.interpretation = "已理解：文件夹名称含" + display;
    } else {
        intent.interpretation = "已理解：文件名含" + leadWord + display + " · " + descriptor->description;
    }
    intent.itemFilter = std::move(filter);
    return intent;
}

std::optional<std::pair<std::int64_t, std::string>> matchLargerThan(std::string_view text) {
    return matchSizeBound(largerThanPattern(), text);
}

std::optional<std::pair<std::int64_t, std::string>> matchSmallerThan(std::string_view text) {
    return matchSizeBound(smallerThanPattern(), text);
}

// Goes from the most specific reading to the least: a known extension, a kind word making up the
// whole text, a video word, then plain files. With a size condition the last two become more
// lenient, since the bound already shows that the text is a filter.
std::optional<ItemTypeDescriptor> itemTypeDescriptorInTypeText(std::string_view t, bool hasSizeCondition) {
    if (const auto match = extensionFormatPattern().first(t); match && match->group(1)) {
        const auto& table = file_types::extensionTypeDescriptors();
        // An extension missing from the table is not a refusal; the readings below still get their
        // turn.
        if (auto it = table.find(lowerASCII(*match->group(1))); it != table.end()) return it->second;
    }
    const std::string u = trimmedEndPunctuation(normalizingSeparators(t));
    if (!u.empty()) {
        if (auto descriptor = kindWordDescriptor(u)) return descriptor;
    }
    if (contains(t, "视频") || contains(t, "影片")) {
        // Without a size, other words beside the video word decline the text. With one, they are
        // accepted here and nameRemainder picks the name out of them.
        if (!hasSizeCondition && !videoOnlyPattern().whole(t)) return std::nullopt;
        return file_types::videoTypeDescriptor();
    }
    if (hasSizeCondition && contains(t, "文件")) {
        // For "大于10MB的abc文件" with abc unknown, answering "files" would silently ignore the
        // extension, so the step declines.
        if (extensionFileWordPattern().search(u)) return std::nullopt;
        return file_types::fileTypeDescriptor();
    }
    return std::nullopt;
}

// Separates "年度报告PDF文件" into "年度报告" and the type of "pdf文件". The comparison uses the lowered copy,
// while the name is cut from the original and keeps its case.
std::optional<std::pair<std::string, ItemTypeDescriptor>> splitTrailingKindWord(std::string_view text) {
    const std::string c = removingSpaces(normalizingSeparators(text));
    const std::string lowered = lowerASCII(c);
    const std::size_t count = characterCount(c);
    for (std::string_view word : trailingKindWordsLongestFirst()) {
        if (!lowered.ends_with(word)) continue;
        const std::size_t wordCount = characterCount(word);
        // The word is the whole text, so no name would be left. The loop goes on to shorter words,
        // which is why callers should first rule out a text that is itself a kind word.
        if (wordCount >= count) continue;
        const auto descriptor = itemTypeDescriptor(word);
        if (!descriptor) continue;
        std::string p(droppingLastCharacters(c, wordCount));
        if (!p.empty() && p != "的") return std::pair{std::move(p), *descriptor};
    }
    return std::nullopt;
}

// Gives the name left beside the type, or an empty string when the text holds only a type or no
// usable name.
std::string nameRemainder(std::string_view t) {
    const std::string u = trimmedEndPunctuation(normalizingSeparators(t));
    if (extensionFormatPattern().whole(u)) return {};
    // Has to come before the split: "pdf文件" would otherwise lose its shorter ending "文件" and leave
    // "pdf" as a name.
    if (!u.empty() && kindWordDescriptor(u)) return {};
    if (auto split = splitTrailingKindWord(u)) return std::move(split->first);
    const std::string c = removingSpaces(u);
    for (std::string_view suffix : fileSuffixWords) {
        if (!c.ends_with(suffix)) continue;
        std::string p = c.substr(0, c.size() - suffix.size());
        if (!p.empty() && p != "的" && !kindWordDescriptor(p)) return p;
        return {};
    }
    return {};
}

// Reads the bounds first, then blanks them out so that their digits and units cannot end up in the
// type or name. "帮我找大于10MB的pdf" is reduced to "的pdf": type pdf, no name. Without a recognisable
// type the whole step declines, even if a bound was found.
std::optional<std::pair<LocalItemFilter, std::string>> parseTypeAndSize(std::string_view text) {
    const auto lower = matchLargerThan(text);
    const auto upper = matchSmallerThan(text);
    // The filter is built with one bound at most, so a query with both gives no result here.
    if (lower && upper) return std::nullopt;
    // Replaced by a space, not by nothing, so that the words on either side do not run together.
    std::string t = largerThanPattern().replacingAll(text, " ");
    t = smallerThanPattern().replacingAll(t, " ");
    t = trimmed(searchVerbPrefixPattern().replacingAll(t, ""));
    const auto descriptor = itemTypeDescriptorInTypeText(t, lower || upper);
    if (!descriptor) return std::nullopt;
    LocalItemFilter filter = LocalItemFilter::withTypeDescriptor(*descriptor);
    if (lower) {
        // Exclusive: a file of exactly this size is not meant to match.
        filter.minimumFileSizeExclusive = lower->first;
        filter.sizeDescription = "大于 " + lower->second;
    } else if (upper) {
        filter.maximumFileSizeExclusive = upper->first;
        filter.sizeDescription = "小于 " + upper->second;
    }
    return std::pair{std::move(filter), nameRemainder(t)};
}

bool mentionsConditionWords(std::string_view text) {
    return conditionWordPattern().search(text) || conditionUnitPattern().search(text);
}

// "First" is in order of word length, not of position: in "pdf和图片文件" the longer "图片文件" is tried
// before "pdf".
std::optional<ItemTypeDescriptor> firstKindWord(std::string_view text) {
    const std::string c = lowerASCII(removingSpaces(text));
    for (std::string_view word : embeddedKindWordsLongestFirst()) {
        if (!contains(c, word)) continue;
        if (auto descriptor = itemTypeDescriptor(word)) return descriptor;
    }
    return std::nullopt;
}

LocalItemFilter filesAndFoldersFilter() {
    LocalItemFilter filter;
    filter.allowedKinds = {SearchResultKind::file, SearchResultKind::folder};
    filter.typeDescription = "文件和文件夹";
    return filter;
}

// The order matters: an announced name goes first, because its text also ends in a type word that
// the later steps could claim. Then come type and size, a bare kind word, the files-and-folders
// words, and finally the text as a plain name.
LocalNameSearchIntent parseNameOrType(std::string_view text, bool allowsFilesAndFolders) {
    if (auto intent = parseNameTermRequest(text)) return *intent;
    LocalNameSearchIntent intent;
    if (auto typed = parseTypeAndSize(text)) {
        intent.searchText = std::move(typed->second);
        intent.itemFilter = std::move(typed->first);
        return intent;
    }
    if (auto descriptor = kindWordDescriptor(text)) {
        intent.itemFilter = LocalItemFilter::withTypeDescriptor(*descriptor);
        return intent;
    }
    if (allowsFilesAndFolders &&
        std::find(filesAndFoldersWords.begin(), filesAndFoldersWords.end(), text) != filesAndFoldersWords.end()) {
        intent.itemFilter = filesAndFoldersFilter();
        return intent;
    }
    intent.searchText = std::string(text);
    // Condition words that no step could use leave the filter unset, which tells the caller that
    // the text was not fully understood. parseConditionTail depends on this; setting a default
    // filter here would hide it.
    if (!mentionsConditionWords(text)) {
        intent.itemFilter = LocalItemFilter::withTypeDescriptor(file_types::fileTypeDescriptor());
    }
    return intent;
}

// Reads what remains once another condition was taken from the query. A result with a filter is
// kept unless its name is really a question. "都有什么" would be searched as a name, so it becomes
// plain files with no search text.
LocalNameSearchIntent parseConditionTail(std::string_view text, bool allowsFilesAndFolders) {
    LocalNameSearchIntent x = parseNameOrType(text, allowsFilesAndFolders);
    if (x.itemFilter) {
        const std::string c = removingSpaces(x.searchText);
        const bool asks = std::any_of(questionWords.begin(), questionWords.end(),
                                      [&](std::string_view word) { return contains(c, word); });
        // An empty name is fine: the filter alone describes the request.
        if (c.empty() || !asks) return x;
    }
    LocalNameSearchIntent intent;
    // The name is given up and only the kind kept: "有哪些pdf" asks for the pdf kind, and a text
    // without a kind word falls back to files.
    const auto kind = firstKindWord(text);
    intent.itemFilter = LocalItemFilter::withTypeDescriptor(kind ? *kind : file_types::fileTypeDescriptor());
    return intent;
}

bool announcesFileName(std::string_view text) { return fileNameAnnouncementPattern().search(text); }

// Returns the name and extension as captured: quotes inside are not trimmed, and the extension is
// neither lowered nor looked up.
std::optional<std::pair<std::string, std::string>> nameWithExtension(std::string_view text) {
    const auto match = nameWithExtensionPattern().whole(text);
    if (!match || !match->group(1) || !match->group(2)) return std::nullopt;
    return std::pair{*match->group(1), *match->group(2)};
}

}  // namespace tavrin::file_query
