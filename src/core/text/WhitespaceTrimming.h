#pragma once
// Trimming of typed text the way the settings forms and the parsers expect:
// white space and line breaks at both ends go, everything inside stays.
// White space here is every space separator (Zs), U+0009...U+000D, U+0085,
// U+2028 and U+2029. Bytes that are not valid UTF-8 are never trimmed.
// Pure, any thread, returns a view into the argument.

#include <string_view>

namespace tavrin {

bool isWhitespaceOrNewline(char32_t codePoint);

std::string_view trimmingWhitespaceAndNewlines(std::string_view text);

}  // namespace tavrin
