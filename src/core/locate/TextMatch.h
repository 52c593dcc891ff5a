#pragma once
// Where a match lies in an original text: whole characters (grapheme
// clusters) and the bytes they occupy.

#include <cstddef>

namespace tavrin {

struct TextMatch {
    std::size_t firstCharacter = 0;
    std::size_t characterCount = 0;
    std::size_t begin = 0;  // byte offset in the original text
    std::size_t end = 0;    // byte offset one past the match

    std::size_t endCharacter() const { return firstCharacter + characterCount; }
    bool operator==(const TextMatch&) const = default;
};

}  // namespace tavrin
