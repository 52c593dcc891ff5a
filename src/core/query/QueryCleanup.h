#pragma once
// Query clean-up: what the search model and the parsers search for once the
// user's surrounding white space and trailing sentence punctuation are gone,
// so that "微信。" and "微信" search alike.
//
// trimmingTrailingPunctuation(text):
//   cleaned  = text trimmed of white space and newlines, then, while its last
//              character is one of trailingPunctuationCharacters, that
//              character removed and the rest trimmed again;
//   strippedSuffix = the removed characters in their original order, without
//              the white space that stood between them.
// Punctuation inside the text or at its start stays. Pure, any thread,
// linear in the text. Bytes that are not valid UTF-8 are kept as they are.

#include <array>
#include <string>
#include <string_view>

namespace tavrin {

// The 13 marks that may end a sentence or clause: 。！？!?，,；;：:．.
inline constexpr std::array<char32_t, 13> trailingPunctuationCharacters = {
    U'。', U'！', U'？', U'!', U'?', U'，', U',', U'；', U';', U'：', U':', U'．', U'.'};

struct QueryCleanup {
    std::string original;        // the input exactly as passed in
    std::string cleaned;         // trimmed, trailing punctuation removed
    std::string strippedSuffix;  // the removed punctuation, in order

    bool operator==(const QueryCleanup&) const = default;
};

QueryCleanup trimmingTrailingPunctuation(std::string_view text);

}  // namespace tavrin
