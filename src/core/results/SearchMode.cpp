/*
 * Names the modes and steps through them, with a mode's position in allSearchModes as the common
 * key.
 */
#include "core/results/SearchMode.h"

#include <algorithm>

namespace tavrin {
namespace {

// Parallel to allSearchModes: the same index must mean the same mode in both.
constexpr std::array<std::string_view, 4> kNames = {"local", "content", "web", "ai"};

std::size_t position(SearchMode mode) {
    return static_cast<std::size_t>(std::ranges::find(allSearchModes, mode) - allSearchModes.begin());
}

}  // namespace

std::string_view toString(SearchMode mode) {
    return kNames[position(mode)];
}

std::optional<SearchMode> searchModeFromString(std::string_view text) {
    const auto found = std::ranges::find(kNames, text);
    if (found == kNames.end()) return std::nullopt;
    return allSearchModes[static_cast<std::size_t>(found - kNames.begin())];
}

SearchMode cycled(SearchMode mode, bool backward) {
    constexpr std::size_t count = allSearchModes.size();
    const std::size_t p = position(mode);
    // Adding count - 1 steps back without going below zero: from local, (0 + 3) % 4 is 3, which is
    // ai.
    return allSearchModes[backward ? (p + count - 1) % count : (p + 1) % count];
}

}  // namespace tavrin
