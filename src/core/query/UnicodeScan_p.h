#pragma once
// Scalar-level helpers shared by the query clean-up functions. Private to
// core/query. All of them read UTF-8 leniently: a byte that does not start a
// valid sequence is one opaque "scalar" that is neither white space, nor a
// letter, nor a number, and is always kept byte for byte.

#include <cstddef>
#include <string_view>

namespace tavrin::query_detail {

// One decoded scalar: its code point (negative for an invalid byte) and the
// byte range it occupies.
struct Scalar {
    int codePoint = -1;
    std::size_t begin = 0;
    std::size_t end = 0;
};

Scalar scalarAt(std::string_view text, std::size_t offset);
// The scalar that ends at `end` (end > 0).
Scalar scalarBefore(std::string_view text, std::size_t end);

// White space and newlines: the space separators (Zs), tab, line feed to
// carriage return, U+0085, U+2028 and U+2029.
bool isWhitespaceOrNewline(int codePoint);
std::string_view trimmingWhitespace(std::string_view text);

// A letter or a number in the Unicode sense (general categories L and N);
// Han characters are letters.
bool containsLetterOrNumber(std::string_view text);

// Whether `offset` may split the text between two characters: a combining
// mark, a joiner or a variation selector right behind it would attach to the
// character before it.
bool isCharacterBoundary(std::string_view text, std::size_t offset);

// Character-aware prefix, suffix and search for the literal word tables.
// The words hold no cased letters, so plain comparison is the
// case-insensitive one.
bool startsWithWord(std::string_view text, std::string_view word);
bool endsWithWord(std::string_view text, std::string_view word);
// Byte offset of the first occurrence of `word` that starts and ends on
// character boundaries, or npos.
std::size_t findWord(std::string_view text, std::string_view word);

}  // namespace tavrin::query_detail
