/*
 * Derives what a result row displays from its fields: labels, symbols, the title of its primary
 * action, and whether its texts go through translation. Kind decides first in most of these, and
 * the id prefix refines the answer where kind alone is too coarse. Two further functions look
 * beyond a single row, at its neighbour in the list and at the change in search state. The
 * functions keep no state.
 */
#include "panel/ResultRowPresentation.h"

#include "core/text/DisplayName.h"

#include "core/results/ResultIdPrefix.h"

#include <cstddef>
#include <string_view>
#include <variant>

namespace tavrin {

namespace {

// substr shortens to what is there, so a text shorter than the prefix simply compares unequal; an
// empty prefix matches any text.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Compared with the start of the subtitle, so this must stay identical to the text that the
// subtitle is built with.
constexpr std::string_view contentMatchSubtitlePrefix = "系统索引显示正文命中";

}  // namespace

std::string kindLabel(SearchResultKind kind) {
    switch (kind) {
    case SearchResultKind::application: return "应用";
    case SearchResultKind::systemSetting: return "系统设置";
    case SearchResultKind::browserBookmark: return "书签";
    case SearchResultKind::file: return "文件";
    case SearchResultKind::folder: return "文件夹";
    case SearchResultKind::webAction: return "网页";
    case SearchResultKind::action: return "动作";
    case SearchResultKind::information: return "提示";
    }
    // A value outside the enumerators is labelled like an information row; kindSymbol() falls back
    // the same way.
    return "提示";
}

std::string kindSymbol(SearchResultKind kind) {
    switch (kind) {
    case SearchResultKind::application: return "app.fill";
    case SearchResultKind::systemSetting: return "gearshape.2.fill";
    case SearchResultKind::browserBookmark: return "bookmark.fill";
    case SearchResultKind::file: return "doc.fill";
    case SearchResultKind::folder: return "folder.fill";
    case SearchResultKind::webAction: return "arrow.up.right.square";
    case SearchResultKind::action: return "bolt.fill";
    case SearchResultKind::information: return "info.circle";
    }
    return "info.circle";
}

// For these kinds the title and subtitle are treated as the program's own texts. Names of
// applications, files, folders and bookmarks must not be translated.
bool isLocalisableKind(SearchResultKind kind) {
    return kind == SearchResultKind::systemSetting || kind == SearchResultKind::webAction ||
           kind == SearchResultKind::action || kind == SearchResultKind::information;
}

bool showsFileIcon(const SearchResultItem& result) {
    // A web action is excluded even when its URL is a file URL.
    return result.url && result.url->isFileURL() && result.kind != SearchResultKind::webAction;
}

std::string rowSymbol(const SearchResultItem& result) {
    return result.actionSystemImage ? *result.actionSystemImage : kindSymbol(result.kind);
}

// Returns a Chinese key for what the primary action does. Kind settles bookmarks and actions; the
// remaining rows are told apart by id prefix, and a row matching none gets the plain "open" title.
std::string primaryActionTitle(const SearchResultItem& result) {
    if (result.kind == SearchResultKind::browserBookmark) return "用默认浏览器打开书签";
    if (result.kind == SearchResultKind::action) {
        const bool snippet = result.action && std::holds_alternative<SnippetAction>(*result.action);
        return snippet ? "复制片段" : "执行动作";
    }
    if (startsWith(result.id, ResultIdPrefix::browserBookmark)) return "用默认浏览器打开书签";
    if (startsWith(result.id, ResultIdPrefix::websiteShortcut)) return "在默认浏览器打开";
    if (startsWith(result.id, ResultIdPrefix::directPath)) return "在文件管理器中打开";
    if (startsWith(result.id, ResultIdPrefix::systemSetting)) return "打开系统设置";
    return "打开";
}

bool startsSuggestionSection(const std::vector<SearchResultItem>& results, int index) {
    // An index outside the list, negative included, gives false, so a caller may pass one that
    // means no row.
    if (index < 0 || static_cast<std::size_t>(index) >= results.size()) return false;
    const auto i = static_cast<std::size_t>(index);
    if (results[i].confidence != SearchMatchConfidence::suggestion) return false;
    // True only on the first row of a run: for direct, direct, suggestion, suggestion it holds at
    // index 2 and not at 3. A list that begins with a suggestion starts its section at index 0.
    return i == 0 || results[i - 1].confidence == SearchMatchConfidence::direct;
}

bool localisesSubtitle(const SearchResultItem& result) {
    // The prefix test covers rows, such as files, whose kind is not localisable but whose subtitle
    // is the program's content-match text.
    return isLocalisableKind(result.kind) || startsWith(result.subtitle, contentMatchSubtitlePrefix);
}

bool localisesTitle(const SearchResultItem& result) {
    // Standard directories and typed paths are translated by id, since their kind alone may mark
    // the title as a plain name.
    return isLocalisableKind(result.kind) || startsWith(result.id, ResultIdPrefix::standardDirectory) ||
           startsWith(result.id, ResultIdPrefix::directPath);
}

std::optional<SearchEndAnnouncement> searchEndAnnouncement(bool wasSearching, bool isSearching,
                                                          const SearchResultItem* selected) {
    // Announces only on the step from searching to not searching with a row selected; repeated
    // calls with both flags false stay silent.
    if (!wasSearching || isSearching || selected == nullptr) return std::nullopt;
    return SearchEndAnnouncement{spokenName(selected->title), kindLabel(selected->kind)};
}

}  // namespace tavrin
