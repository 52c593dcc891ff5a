#pragma once
// One entry of the table that recognises messages composed at run time from
// a fixed Chinese sentence and variable pieces, so that the sentence can be
// translated as a whole and the pieces put back in.
//
// Recognition by fixed parts: a format "A%@B" recognises a text that begins
// with A and ends with B, the piece being what lies between (empty when A and
// B overlap in the text). A format "A%@B%@C" recognises a text that begins
// with A, contains B after A and ends with C; the first piece runs up to the
// first B after A, the second from there to C (empty when that B and C
// overlap). Comparison is by bytes of UTF-8, so pieces always start and end
// on character boundaries of the fixed parts. Pure; any thread.

#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tavrin {

struct ComposedMessagePattern {
    // What happens to a piece before it is put into the translated format.
    enum class Piece { unchanged, localized, segments };
    enum class Rule {
        fixedParts,     // the recognition described above
        engineSearch,   // fixed parts, both pieces non-empty, the first without "搜索"
        threeSegments,  // the prefix, then exactly three parts separated by " · "
        exactTexts,     // one of `exactTexts`; translated whole
    };

    std::string_view format;
    std::array<Piece, 3> pieces{};
    Rule rule = Rule::fixedParts;
    std::span<const std::string_view> exactTexts{};

    // The pieces cut out of `text` in order, or nothing when this entry does
    // not recognise it (an entry of `exactTexts` gives no pieces).
    std::optional<std::vector<std::string_view>> match(std::string_view text) const;
};

// The composed messages, in the order they are tried.
std::span<const ComposedMessagePattern> composedMessagePatterns();
// The conditions that may be joined by " · ", in the order they are tried.
std::span<const ComposedMessagePattern> conditionSegmentPatterns();

}  // namespace tavrin
