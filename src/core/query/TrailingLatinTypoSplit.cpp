/*
 * Decodes the trimmed query once into code points, counts ASCII letters back from the end, then
 * requires everything before them to be ideographs. The first check that fails ends the call with
 * nullopt. The byte position of the cut is worked out last, from the letter count alone.
 */
#include "core/query/TrailingLatinTypoSplit.h"

#include "core/query/UnicodeScan_p.h"

#include <vector>

namespace tavrin {
namespace {

constexpr std::size_t kMinimumLength = 4;
constexpr std::size_t kMaximumLength = 48;
constexpr std::size_t kMinimumSuffix = 2;
constexpr std::size_t kMaximumSuffix = 6;
constexpr std::size_t kMinimumCore = 2;

bool isBasicIdeograph(int c) {
    return c >= 0x4E00 && c <= 0x9FFF;
}
bool isAsciiLetter(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

std::optional<TrailingLatinTypoSplit> splitTrailingLatinTypo(std::string_view query) {
    const std::string_view q = query_detail::trimmingWhitespace(query);

    // Every scalar must be an ideograph or an ASCII letter; each of those is
    // a character of its own, so counting scalars counts characters.
    std::vector<int> scalars;
    for (std::size_t i = 0; i < q.size();) {
        const auto s = query_detail::scalarAt(q, i);
        // An invalid byte decodes to -1, which lies in neither range, so broken UTF-8 leaves here
        // too.
        if (!isBasicIdeograph(s.codePoint) && !isAsciiLetter(s.codePoint)) return std::nullopt;
        scalars.push_back(s.codePoint);
        // Tested inside the loop so that a very long query stops at its 49th scalar.
        if (scalars.size() > kMaximumLength) return std::nullopt;
        i = s.end;
    }
    if (scalars.size() < kMinimumLength) return std::nullopt;

    std::size_t suffixLength = 0;
    // The bound keeps the index from wrapping when all scalars are letters.
    while (suffixLength < scalars.size() && isAsciiLetter(scalars[scalars.size() - 1 - suffixLength])) {
        ++suffixLength;
    }
    if (suffixLength < kMinimumSuffix || suffixLength > kMaximumSuffix) return std::nullopt;

    const std::size_t coreLength = scalars.size() - suffixLength;
    if (coreLength < kMinimumCore) return std::nullopt;
    // Catches a letter further forward: in "项a目ab" the count above stops at 2 and this loop meets
    // the first "a".
    for (std::size_t i = 0; i < coreLength; ++i) {
        if (!isBasicIdeograph(scalars[i])) return std::nullopt;
    }

    // The suffix is ASCII, one byte per letter.
    const std::size_t coreBytes = q.size() - suffixLength;
    // "项目计划ab" has 12 + 2 bytes, so the cut falls at byte 12.
    return TrailingLatinTypoSplit{std::string(q), std::string(q.substr(0, coreBytes)),
                                  std::string(q.substr(coreBytes))};
}

}  // namespace tavrin
