#pragma once
// Character-level text helpers of the calculators. The calculators work on
// UTF-32 strings: every character of their tables is one code point, and the
// inputs they accept are short. Pure; any thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace tavrin::calculator_text {

// Invalid UTF-8 is read as U+FFFD, never rejected.
std::u32string toUtf32(std::string_view utf8);
std::string toUtf8(std::u32string_view text);

// Unicode White_Space (spaces and line breaks alike).
bool isWhiteSpace(char32_t c);
// A line break: LF, VT, FF, CR, NEL, LINE and PARAGRAPH SEPARATOR.
bool isLineBreak(char32_t c);
// Unicode Numeric_Type other than None (ASCII digits, full-width digits, 五 …).
bool isNumeric(char32_t c);

std::u32string_view trimmed(std::u32string_view text);            // white space and line breaks
std::u32string_view trimmedSpacesOnly(std::u32string_view text);  // white space but not line breaks
// Trims white space, line breaks and the given extra characters.
std::u32string_view trimmed(std::u32string_view text, std::u32string_view extra);

bool contains(std::u32string_view text, std::u32string_view part);
bool contains(std::u32string_view text, char32_t c);
std::u32string replacingAll(std::u32string_view text, std::u32string_view from, std::u32string_view to);
std::u32string removingAll(std::u32string_view text, char32_t c);

// Number of user-perceived characters (grapheme clusters).
std::size_t characterCount(std::u32string_view text);

}  // namespace tavrin::calculator_text
