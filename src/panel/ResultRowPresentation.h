#pragma once
// How one result row reads: its kind label and symbol, which icon it shows,
// which of its texts are the program's own (and so translated) and which
// are names of real things (shown exactly as stored), what Return does with
// it, and whether a "你可能想找" section head stands above it.
//
// Texts are Chinese keys; the view localises them. Pure; any thread.

#include "core/results/SearchResultItem.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

// "应用", "系统设置", "书签", "文件", "文件夹", "网页", "动作", "提示".
std::string kindLabel(SearchResultKind kind);
// The labels name one row's kind: in English they are looked up in this
// context ("File"), apart from the filter tabs' plurals ("Files").
inline constexpr std::string_view kindLabelContext = "结果种类";
// The symbol drawn for a row without an icon of its own.
std::string kindSymbol(SearchResultKind kind);
// Settings panes, web actions, commands and information rows carry texts of
// the program; applications, bookmarks, files and folders carry names.
bool isLocalisableKind(SearchResultKind kind);

// Whether the row shows the file's own icon (a file URL on a row that is
// not a web action) rather than a symbol on a tinted square.
bool showsFileIcon(const SearchResultItem& result);
// The row's `actionSystemImage` when set, else the kind symbol.
std::string rowSymbol(const SearchResultItem& result);

// What Return does with the row, in a few words: the kind decides before the
// identifier, so an action row reads "执行动作" whatever its id.
std::string primaryActionTitle(const SearchResultItem& result);

// True at each suggestion row that opens the list or follows a direct row.
bool startsSuggestionSection(const std::vector<SearchResultItem>& results, int index);

// The subtitle is localised for program texts and for content-match
// subtitles ("系统索引显示正文命中…").
bool localisesSubtitle(const SearchResultItem& result);
// Whether the title is our own text: the kinds above, and the standard
// folders, which are named from our table rather than from the disk.
bool localisesTitle(const SearchResultItem& result);

// What screen readers hear when a search ends with rows: the selected row's
// name and its kind label ("Firefox，应用"; the label a Chinese key, the
// caller localises it). Nothing while the search runs, when it ended
// without rows, or when it had already ended.
struct SearchEndAnnouncement {
    std::string name;
    std::string kindLabel;
    bool operator==(const SearchEndAnnouncement&) const = default;
};
std::optional<SearchEndAnnouncement> searchEndAnnouncement(bool wasSearching, bool isSearching,
                                                          const SearchResultItem* selected);

}  // namespace tavrin
