/*
 * Turns what a user typed into a search text, an item filter or a blocking message, and scores
 * indexed items against the result. parse runs parseCore on the whole query and, if nothing was
 * understood, once more on the core of the utterance. parseCore asks the file-query parsers in a
 * fixed order, and the first that answers wins. parseRecentlyUsedRequest and onDeviceFileIntent
 * are narrower entries that return nothing unless the query fits their case. matchScore and
 * preferredResultSort then read the finished intent without changing it.
 */
#include "sources/files/LocalNameSearchIntent.h"

#include "core/query/LongestFirst.h"
#include "core/query/NormalizedUtterance.h"
#include "core/query/QueryCleanup.h"
#include "core/text/Matcher.h"
#include "core/text/PreparedSearchQuery.h"
#include "sources/files/FileQueryConditions.h"
#include "sources/files/FileQueryPhrases.h"
#include "sources/files/FileQueryRegex_p.h"
#include "sources/files/FileQueryText_p.h"
#include "sources/files/FileTypeVocabulary.h"

#include <algorithm>
#include <array>

namespace tavrin {

namespace {

constexpr int filterOnlyScore = 760;

// Recognizer word tables.
constexpr std::array<std::string_view, 22> recentWords = {
    "最近", "近期", "刚刚", "刚才", "新近", "不久", "上次", "上回", "剛剛", "剛才", "前阵子",
    "前陣子", "前几天", "前幾天", "这些天", "這些天", "这几天", "這幾天", "一段时间", "一段時間", "近几天", "近幾天"};
// The words are looked for as plain substrings, so simplified and traditional forms are listed
// side by side.
constexpr std::array<std::string_view, 17> openedWords = {"打开", "打開", "开启", "開啟", "使用", "用过",
                                                          "用過", "看过", "看過", "瞧过", "瞧過", "浏览",
                                                          "瀏覽", "访问", "訪問", "翻过", "翻過"};
constexpr std::array<std::string_view, 7> fileWords = {"文件", "文档", "文檔", "檔案", "资料", "資料", "文稿"};
constexpr std::array<std::string_view, 6> videoQueryWords = {"文件", "视频", "影片", "查找", "搜索", "找"};

template <std::size_t N>
bool containsAny(std::string_view text, const std::array<std::string_view, N>& words) {
    return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return file_query::contains(text, w); });
}

// Requests to open or launch something, in table order; tried longest
// first (equal lengths keep this order), so "帮我打开一下" wins over "帮我打开".
constexpr std::array<std::string_view, 60> openPhrases = {
    "请帮我打开", "请帮我启动", "请帮我运行", "帮我打开一下", "帮我启动一下", "帮我打开", "帮我启动", "帮我运行",
    "帮我开一下", "帮忙打开",   "麻烦打开",   "给我打开",     "我想打开",     "我要打开", "我要启动", "打开一下",
    "启动一下",   "运行一下",   "打开",       "启动",         "运行",         "开启",     "开一下",   "請幫我開啟",
    "請幫我啟動", "請幫我執行", "請幫我運行", "幫我開啟一下", "幫我啟動一下", "幫我打開一下", "幫我開啟", "幫我啟動",
    "幫我執行",   "幫我運行",   "幫我開一下", "幫我打開",     "幫忙開啟",     "麻煩開啟", "給我開啟", "我想開啟",
    "我要開啟",   "我要啟動",   "開啟一下",   "啟動一下",     "執行一下",     "運行一下", "開啟",     "打開",
    "啟動",       "執行",       "運行",       "開一下",       "please open ", "please launch ", "can you open ",
    "open up ",   "open ",      "launch ",    "start ",       "run "};

const std::vector<std::string_view>& openPhrasesLongestFirst() {
    // Sorted once, on the first call; the views point at string literals and stay valid.
    static const std::vector<std::string_view> ordered = longestFirst(openPhrases);
    return ordered;
}

}  // namespace

// An intent with text alone, without interpretation, filter or blocking message. parse takes
// exactly this state as "nothing understood".
LocalNameSearchIntent LocalNameSearchIntent::plain(std::string text) {
    LocalNameSearchIntent intent;
    intent.searchText = std::move(text);
    return intent;
}

// Runs the parsers in order of precedence: tags, recent use, date and place, name terms, then type
// and size. Moving one changes which reading a query gets when several would accept it. If none
// answers, the cleaned text becomes an ordinary name search.
LocalNameSearchIntent LocalNameSearchIntent::parseCore(std::string_view query, const LocalSearchIntentContext& context) {
    const std::string cleaned = trimmingTrailingPunctuation(query).cleaned;
    if (cleaned.empty()) return plain(cleaned);
    if (auto intent = file_query::parseFinderTagRequest(cleaned)) return std::move(*intent);
    if (auto intent = file_query::parseRecentlyUsedPhrase(cleaned, context)) return std::move(*intent);
    if (auto intent = file_query::parseDateAndLocation(cleaned, context)) return std::move(*intent);
    if (auto intent = file_query::parseNameTermRequest(cleaned)) return std::move(*intent);
    if (auto typed = file_query::parseTypeAndSize(cleaned)) {
        auto& [filter, name] = *typed;
        // "普通文件" is reduced to "文件", because the kind words know only the short form.
        const std::string bare = file_query::replacingAll(file_query::trimmed(cleaned), "普通文件", "文件");
        // True when the query is nothing but a kind word, such as "PDF 文档", with neither name nor
        // size. Such a word may just as well be meant literally, so the two flags below are set
        // with it.
        const bool alone = name.empty() && !filter.minimumFileSizeExclusive && !filter.maximumFileSizeExclusive &&
                           !bare.empty() && file_types::itemTypeDescriptor(bare).has_value();
        LocalNameSearchIntent intent;
        // Has to come before the moves below, since it still reads both the name and the filter.
        intent.interpretation = name.empty() ? "已理解：" + filter.interpretationText()
                                             : "已理解：名称含「" + name + "」 · " + filter.interpretationText();
        intent.searchText = std::move(name);
        intent.itemFilter = std::move(filter);
        intent.offersOriginalSearch = alone;
        intent.keepsMatchingApplications = alone;
        return intent;
    }
    return plain(cleaned);
}

LocalNameSearchIntent LocalNameSearchIntent::parse(std::string_view query, const LocalSearchIntentContext& context) {
    LocalNameSearchIntent first = parseCore(query, context);
    if (first.interpretation || first.itemFilter || first.blockingMessage) return first;
    const NormalizedUtterance utterance = NormalizedUtterance::make(query);
    // The second attempt needs a core that really differs, or it would repeat the first. Its
    // result is returned even when it understands nothing, so the search text is then the core and
    // not the full sentence.
    if (!utterance.strippedSpans.empty() && utterance.core != utterance.original) return parseCore(utterance.core, context);
    return first;
}

// Accepts a query only if it asks for recently used items. The full parse comes first so that a
// type or name beside the request is kept; the word test is the fallback when the parse found
// neither filter nor message.
std::optional<LocalNameSearchIntent> LocalNameSearchIntent::parseRecentlyUsedRequest(
    std::string_view query, const LocalSearchIntentContext& context) {
    LocalNameSearchIntent parsed = parse(query, context);
    if (parsed.itemFilter && parsed.itemFilter->requiresLastUsedDate) return parsed;
    // The message is recognized by its wording. A blocking message about recent use must keep
    // "最近使用" in its text, or the request is turned down by the next test.
    if (parsed.blockingMessage && file_query::contains(*parsed.blockingMessage, "最近使用")) return parsed;
    if (parsed.itemFilter || parsed.blockingMessage) return std::nullopt;
    if (!isRecentlyUsedRequest(query)) return std::nullopt;
    LocalNameSearchIntent intent;
    // If the context leaves recently used items out, the intent carries a message and no filter,
    // so the caller can show why there are no results.
    if (context.includeRecentlyUsedItems) {
        intent.itemFilter =
            LocalItemFilter::withTypeDescriptor(file_types::fileTypeDescriptor()).replacing(std::nullopt, true);
        intent.interpretation = "已理解：最近使用 · 文件";
    } else {
        intent.blockingMessage = "请先在设置的“搜索”页开启“最近使用的项目”。";
    }
    return intent;
}

std::optional<LocalNameSearchIntent> LocalNameSearchIntent::onDeviceFileIntent(std::string_view query,
                                                                               std::string_view fileExtension) {
    const std::string cleaned = trimmingTrailingPunctuation(query).cleaned;
    const auto extension = mentionedVideoExtension(cleaned);
    // The extension passed in counts only if the query itself names it: "mov" for a query that
    // mentions mp4 gives none.
    if (!extension || *extension != file_query::lowerASCII(fileExtension)) return std::nullopt;
    const auto& table = file_types::extensionTypeDescriptors();
    const auto entry = table.find(*extension);
    // Each of the video extensions has an entry in this table; one added to the set alone would
    // end here.
    if (entry == table.end()) return std::nullopt;
    LocalItemFilter filter = LocalItemFilter::withTypeDescriptor(entry->second);
    LocalNameSearchIntent intent;
    if (auto name = fileName(cleaned, *extension)) {
        intent.interpretation = "本机 AI 已理解：文件名含“" + *name + "” · " + filter.interpretationText();
        // The name is moved only after the interpretation has quoted it.
        intent.searchText = std::move(*name);
    } else if (file_query::announcesFileName(cleaned)) {
        // The query announces a file name but none could be read from it. Going on would give a
        // filter that silently ignores the name.
        return std::nullopt;
    } else {
        intent.interpretation = "本机 AI 已理解：" + filter.interpretationText();
    }
    intent.itemFilter = std::move(filter);
    return intent;
}

// Text makes relevance meaningful, so it decides first. Without text, recent use goes before the
// other conditions: a recent-use filter for videos sorts by last use, a plain video filter by
// modification date, and the type "文件" alone by relevance.
LocalResultSort LocalNameSearchIntent::preferredResultSort() const {
    if (!searchText.empty() || !itemFilter) return LocalResultSort::relevance;
    if (itemFilter->requiresLastUsedDate) return LocalResultSort::lastUsedDate;
    if (itemFilter->hasAttributeConstraint()) return LocalResultSort::modificationDate;
    return LocalResultSort::relevance;
}

std::optional<MatchScore> LocalNameSearchIntent::matchScore(const IndexedItem& item) const {
    if (!itemFilter) {
        if (searchText.empty()) return std::nullopt;
        return tavrin::matchScore(PreparedSearchQuery::make(searchText), item.searchProfile);
    }
    // Attributes are tested before names because they need no text work, so an item that fails
    // them costs no term preparation.
    if (!itemFilter->matchesAttributes(item)) return std::nullopt;
    if (!searchText.empty() || !itemFilter->nameTermGroups().empty()) {
        return itemFilter->matchNameTerms(
            item.searchProfile, searchText.empty() ? std::nullopt : std::optional<std::string_view>(searchText));
    }
    // A filter without any name condition: every item it admits is an
    // equally good direct hit.
    return MatchScore{.value = filterOnlyScore,
                      .reason = itemFilter->interpretationText(),
                      .confidence = SearchMatchConfidence::direct};
}

bool LocalNameSearchIntent::isRecentlyUsedRequest(std::string_view query) {
    // Spaces are removed so that "最近 打开" reads like "最近打开".
    const std::string t = file_query::removingSpaces(file_query::correctingTypos(query));
    if (!containsAny(t, recentWords)) return false;
    // This must precede the test for changes: "最近打开修改的文件" is a request for opened files, while
    // "最近修改的文件" is not. "最近的文件" passes through the last test, and "最近" alone fails it.
    if (containsAny(t, openedWords)) return true;
    if (file_query::contains(t, "修改") || file_query::contains(t, "更新")) return false;
    return containsAny(t, fileWords);
}

std::optional<std::string> LocalNameSearchIntent::mentionedVideoExtension(std::string_view query) {
    const std::string cleaned = trimmingTrailingPunctuation(query).cleaned;
    if (cleaned.empty()) return std::nullopt;
    // The words are Chinese: case plays no part.
    if (!containsAny(cleaned, videoQueryWords)) return std::nullopt;
    std::optional<std::string> found;
    for (auto& run : file_query::asciiAlphanumericRuns(cleaned)) {
        // Runs are compared whole and already lower-cased, so "MP4" counts and "mp4a" does not.
        if (!file_types::videoFileExtensions().contains(run)) continue;
        // Naming one extension twice is fine, but "mp4 和 mov" leaves no single answer and gives
        // none.
        if (found && *found != run) return std::nullopt;
        found = std::move(run);
    }
    return found;
}

std::optional<std::string> LocalNameSearchIntent::openRequestTarget(std::string_view query) {
    // Removes separators left between the phrase and the target: "打开：日历" gives "日历". Compiled
    // once, on the first call.
    static const file_query::FileQueryRegex lead("^[，,、:：\\s]+");
    const std::string cleaned = trimmingTrailingPunctuation(query).cleaned;
    if (cleaned.empty()) return std::nullopt;
    // ASCII lower-casing keeps every byte offset, and the phrases are ASCII
    // or Chinese, so a prefix of the lowered text is one of the original.
    const std::string lowered = file_query::lowerASCII(cleaned);
    for (std::string_view phrase : openPhrasesLongestFirst()) {
        // The English phrases end in a space, so "opener" does not count as "open".
        if (!lowered.starts_with(phrase)) continue;
        std::string target = file_query::trimmed(std::string_view(cleaned).substr(phrase.size()));
        target = lead.replacingAll(target, "");
        // The first phrase that fits decides, with no retry of shorter ones. "打开一下" leaves nothing
        // and gives none; trying "打开" next would make "一下" the target.
        if (!file_query::containsLetterOrNumber(target)) return std::nullopt;
        return target;
    }
    return std::nullopt;
}

std::optional<std::string> LocalNameSearchIntent::fileName(std::string_view query, std::string_view extension) {
    const auto found = file_query::nameWithExtension(query);
    // `extension` has to be lower case, since only the extension found in the query is lowered
    // here.
    if (!found || file_query::lowerASCII(found->second) != extension) return std::nullopt;
    std::string name = file_query::trimmedQuotes(found->first);
    // Checked after the quotes are gone, so a pair of quotes with nothing between them is no name.
    if (name.empty() || file_query::isRejectedNameText(name)) return std::nullopt;
    return name;
}

std::string LocalNameSearchIntent::quotedJoined(const std::vector<std::string>& items, std::string_view separator) {
    return file_query::quotedJoined(items, separator);
}

// The same lookup that parseCore uses for a lone kind word, so both agree on what counts as one.
std::optional<ItemTypeDescriptor> LocalNameSearchIntent::itemTypeDescriptor(std::string_view kindWord) {
    return file_types::itemTypeDescriptor(kindWord);
}

}  // namespace tavrin
