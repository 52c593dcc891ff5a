#pragma once
// Small text operations the file-query parser shares. UTF-8 in and out;
// bytes that are not UTF-8 pass through untouched. Pure, any thread.

#include <string>
#include <string_view>
#include <vector>

namespace tavrin::file_query {

// White space and line breaks trimmed at both ends.
std::string trimmed(std::string_view text);
// Spaces and tabs trimmed at both ends (line breaks stay).
std::string trimmedSpacesAndTabs(std::string_view text);
// The quote characters (“ ” " 「 」 『 』 ') and white space trimmed at both ends.
std::string trimmedQuotes(std::string_view text);
// The characters of "。.!！？?" trimmed at both ends.
std::string trimmedEndPunctuation(std::string_view text);
std::string replacingAll(std::string_view text, std::string_view from, std::string_view to);
std::string removingSpaces(std::string_view text);  // every U+0020
std::string lowerASCII(std::string_view text);
bool contains(std::string_view text, std::string_view word);
bool containsWhitespaceOrNewline(std::string_view text);
// At least one letter or number character.
bool containsLetterOrNumber(std::string_view text);
// Case and width folding without touching diacritics: "ＲＥＤ" and "Red"
// give "red", "Café" keeps its "é".
std::string caseAndWidthFolded(std::string_view text);
// Grapheme clusters.
std::size_t characterCount(std::string_view text);
// The text without its first / last `count` characters (grapheme clusters).
std::string_view droppingFirstCharacters(std::string_view text, std::size_t count);
std::string_view droppingLastCharacters(std::string_view text, std::size_t count);
// Split at any of the given separator texts; empty pieces dropped.
std::vector<std::string> splitting(std::string_view text, const std::vector<std::string_view>& separators);
std::string joined(const std::vector<std::string>& parts, std::string_view separator);
// Every item in 「」, joined by `separator`.
std::string quotedJoined(const std::vector<std::string>& items, std::string_view separator);
// Maximal runs of ASCII letters; every other character separates.
std::vector<std::string> asciiLetterRuns(std::string_view text);
// Lower-cased maximal runs of a–z and 0–9; every other character separates,
// and so does a character made of more than one scalar (a keycap "1️⃣").
std::vector<std::string> asciiAlphanumericRuns(std::string_view text);

}  // namespace tavrin::file_query
