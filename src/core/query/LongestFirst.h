#pragma once
// Orders a word table for longest-match scanning.
//
// longestFirst: the same words sorted by number of characters (grapheme
// clusters), longest first; words of equal length keep their source order.
// Pure, any thread, allocates the result. The views point into the caller's
// storage, which is meant to be static literal tables.

#include <span>
#include <string_view>
#include <vector>

namespace tavrin {

std::vector<std::string_view> longestFirst(std::span<const std::string_view> words);

}  // namespace tavrin
