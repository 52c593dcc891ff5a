#pragma once
// What a result row stands for. Stored and exchanged as its case name.

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace tavrin {

enum class SearchResultKind {
    application,      // an installed application
    systemSetting,    // a system settings panel
    browserBookmark,  // an imported browser bookmark
    file,
    folder,
    webAction,    // a web page to open: a web search or a website shortcut
    action,       // a command-mode entry that runs a LocalSearchAction
    information,  // a row that only informs
};

std::string_view toString(SearchResultKind kind);
// Exactly the eight case names; anything else is nothing.
std::optional<SearchResultKind> searchResultKindFromString(std::string_view text);

}  // namespace tavrin

// Hashes the case name, like every other text-backed enumeration.
template <>
struct std::hash<tavrin::SearchResultKind> {
    std::size_t operator()(tavrin::SearchResultKind kind) const noexcept {
        return std::hash<std::string_view>{}(tavrin::toString(kind));
    }
};
