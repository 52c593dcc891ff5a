#pragma once
// The four modes of the palette, in the order Tab steps through them. The
// case name is the mode's identity and stored form.

#include <array>
#include <optional>
#include <string_view>

namespace tavrin {

enum class SearchMode {
    local,
    content,
    web,
    ai,
};

inline constexpr std::array<SearchMode, 4> allSearchModes = {SearchMode::local, SearchMode::content,
                                                             SearchMode::web, SearchMode::ai};

std::string_view toString(SearchMode mode);
// Exactly "local", "content", "web" or "ai"; anything else is nothing.
std::optional<SearchMode> searchModeFromString(std::string_view text);

// The next mode (Tab) or the previous one (Shift+Tab), wrapping around.
SearchMode cycled(SearchMode mode, bool backward);

}  // namespace tavrin
