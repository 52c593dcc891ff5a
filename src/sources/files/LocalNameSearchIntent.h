#pragma once
// A local query read as a file query: the text names are matched against,
// the optional conditions, and the lines the panel shows about it.
//
// parse() is the natural-language file query parser. It reads, in this
// order, a file tag ("带红色标签的pdf"), a request for recently used items
// ("最近打开的文档"), a modification date and a search location ("桌面上
// 今天修改的pdf"), a file-name phrase ("文件名含报告的pdf") and a type with
// an optional size ("大于 10MB 的视频"); the first step that recognises the
// query decides it. A text no step recognises is searched by name; when it
// carries polite filler ("麻烦帮我找…吧") the steps run once more on its
// core. A condition that is recognised but cannot be applied is said in
// `feedback` (the query is still searched by name) or, in three cases, in
// `blockingMessage` (the file search is not run).
//
// Plain value; every static operation is pure and may run on any thread
// (the date step reads the calendar of the context's zone, the location
// step asks whether the named folder exists). Patterns compile once per
// process. The parser runs once or twice per keystroke on up to 20000
// characters; see bench/FileQueryParseBench.cpp for its cost.

#include "core/results/IndexedItem.h"
#include "core/results/LocalResultSort.h"
#include "core/text/MatchScore.h"
#include "sources/files/ItemTypeDescriptor.h"
#include "sources/files/LocalItemFilter.h"
#include "sources/files/LocalSearchScopeRoot.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

struct LocalSearchIntentContext {
    // The reference time of date words.
    std::chrono::system_clock::time_point now;
    // The calendar's zone (an IANA identifier) for day and month boundaries;
    // empty: the system's zone.
    std::string timeZone;
    // The search locations a query may name.
    std::vector<LocalSearchScopeRoot> scopeRoots;
    // The user's setting that allows queries for recently used items.
    bool includeRecentlyUsedItems = false;
};

struct LocalNameSearchIntent {
    std::string searchText;
    std::optional<LocalItemFilter> itemFilter;
    std::optional<std::string> interpretation;
    std::optional<std::string> feedback;
    // The file search is not run; the panel shows this instead.
    std::optional<std::string> blockingMessage;
    bool offersOriginalSearch = false;
    // Applications are still searched, with the whole query, despite a filter.
    bool keepsMatchingApplications = false;

    bool operator==(const LocalNameSearchIntent&) const = default;

    // The parser's entry: the steps on the cleaned text, and once more on its
    // core when they recognise nothing and polite filler was stripped.
    static LocalNameSearchIntent parse(std::string_view query, const LocalSearchIntentContext& context);
    // The steps alone, on one text.
    static LocalNameSearchIntent parseCore(std::string_view query, const LocalSearchIntentContext& context);
    // A request for recently opened files, for the cloud understanding: the
    // parser's reading when it requires a last use (or blocks on it), else a
    // plain recently-opened request as "最近使用 · 文件" (or the message that
    // the setting is off); none otherwise.
    static std::optional<LocalNameSearchIntent> parseRecentlyUsedRequest(std::string_view query,
                                                                         const LocalSearchIntentContext& context);
    // The intent for a query the on-device assistant classified by a video
    // extension; none when the query names another or no video extension.
    static std::optional<LocalNameSearchIntent> onDeviceFileIntent(std::string_view query,
                                                                   std::string_view fileExtension);
    // The intent that searches `text` exactly as given, by name only.
    static LocalNameSearchIntent plain(std::string text);

    // A filter, or a blocking message alone: either way the other local
    // sources are narrowed.
    bool hasItemFilter() const { return itemFilter.has_value() || blockingMessage.has_value(); }
    // relevance with a search text or without a filter; else last use when
    // the filter requires it, modification date when it has an attribute
    // constraint (date, extensions, size, a type other than "文件").
    LocalResultSort preferredResultSort() const;
    // The one verdict of an item against the whole intent: the filter's
    // attributes, then its name terms with `searchText` in front; 760 and
    // the filter's display line when the filter has no name condition.
    std::optional<MatchScore> matchScore(const IndexedItem& item) const;

    // Whether the text asks for recently opened files ("最近打开的文件",
    // "最近的文档"; not "最近修改的文件").
    static bool isRecentlyUsedRequest(std::string_view query);
    // The single video extension named in a query that also says 文件, 视频,
    // 影片, 查找, 搜索 or 找; none when none or several are named.
    static std::optional<std::string> mentionedVideoExtension(std::string_view query);
    // The name after a request to open or launch something ("帮我打开一下计
    // 算器" → "计算器"); the longest opening phrase wins; none otherwise.
    static std::optional<std::string> openRequestTarget(std::string_view query);
    // The file name of "文件名含旅行的mp4" when the extension is `extension`.
    static std::optional<std::string> fileName(std::string_view query, std::string_view extension);
    // Every item in 「」, joined by `separator`.
    static std::string quotedJoined(const std::vector<std::string>& items, std::string_view separator);
    // The descriptor one kind word stands for ("图片", "Word 文档", "mp4格式").
    static std::optional<ItemTypeDescriptor> itemTypeDescriptor(std::string_view kindWord);
};

}  // namespace tavrin
