#pragma once
// Text helpers of the bookmark lookup's classifiers and request parser, on
// ICU strings (UTF-16): the folding they read texts in, white space as they
// count it, and ICU regular expressions compiled per call. Private to
// ai/cloud. Pure; any thread.

#include <unicode/unistr.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::bookmark_text {

using Text = icu::UnicodeString;

Text u16(std::string_view text);
std::string utf8(const Text& text);

// Case and width folded (no accents folded), as under en_US_POSIX.
Text fold(const Text& text);

// Spaces (Zs) and tabs; line breaks are not white space.
bool isWhite(UChar32 c);
Text trimWhite(const Text& text);
Text trimWhiteAndNewlines(const Text& text);
// Spaces and tabs only.
Text trimSpacesAndTabs(const Text& text);
std::vector<Text> splitAtWhite(const Text& text);

// A control (Cc) or format (Cf) character.
bool containsUnsafeScalars(const Text& text);

enum class Case { sensitive, insensitive };

// A match anywhere; a pattern that does not compile matches nothing.
bool matches(std::string_view pattern, const Text& text, Case matching = Case::sensitive);

struct Match {
    int32_t start = 0;
    int32_t end = 0;
    Text group1;
    std::vector<std::optional<Text>> groups;  // groups 1…n
};
// Every match, left to right.
std::vector<Match> allMatches(std::string_view pattern, const Text& text);
// Every match replaced by `replacement` (taken literally).
Text replacingAll(std::string_view pattern, const Text& text, const Text& replacement);
// In every match, the first group replaced by `replacement`.
Text replacingGroupOne(std::string_view pattern, const Text& text, const Text& replacement);

}  // namespace tavrin::bookmark_text
