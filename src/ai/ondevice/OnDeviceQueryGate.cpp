/*
 * Judges from its text alone whether a query should go to the model. The query is trimmed and its
 * grapheme clusters are counted, then its letters, marks and numbers are gathered as UTF-8 and
 * only that remainder is tested further. Decoding goes through ICU.
 */
#include "ai/ondevice/OnDeviceQueryGate.h"

#include "core/text/Graphemes.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <string>

namespace tavrin {

namespace {

template <typename Visit>
void forEachScalar(std::string_view text, Visit visit) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t at = 0; at < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, at, length, c);
        // U8_NEXT gives a negative value for ill-formed bytes. U+FFFD is a symbol, so such bytes
        // are not kept by the gate.
        visit(c < 0 ? UChar32{0xFFFD} : c);
    }
}

// Byte length of the white space (property White_Space) at either end.
std::string_view trimmed(std::string_view text) {
    auto firstKept = [](std::string_view t) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(t.data());
        const auto length = static_cast<std::int32_t>(t.size());
        std::int32_t at = 0;
        while (at < length) {
            std::int32_t next = at;
            UChar32 c = 0;
            U8_NEXT(bytes, next, length, c);
            // An ill-formed byte ends the trimming, as it is not white space.
            if (c < 0 || !u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) break;
            at = next;
        }
        return static_cast<std::size_t>(at);
    };
    text.remove_prefix(firstKept(text));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    auto end = static_cast<std::int32_t>(text.size());
    while (end > 0) {
        std::int32_t previous = end;
        UChar32 c = 0;
        U8_PREV(bytes, 0, previous, c);
        if (c < 0 || !u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) break;
        end = previous;
    }
    return text.substr(0, static_cast<std::size_t>(end));
}

}  // namespace

bool containsNonDecimalDigit(std::string_view text) {
    bool found = false;
    forEachScalar(text, [&](UChar32 c) { found = found || u_charType(c) != U_DECIMAL_DIGIT_NUMBER; });
    return found;
}

bool isEligibleOnDeviceQuery(std::string_view query) {
    const std::string_view text = trimmed(query);
    const std::size_t characters = graphemeCount(text);
    // The limits count clusters, the later minimum counts scalars: "e" with a combining accent is
    // one character but two scalars.
    if (characters < 3 || characters > 160) return false;
    std::string kept;
    forEachScalar(text, [&](UChar32 c) {
        const auto mask = U_GET_GC_MASK(c);
        if ((mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0 || (c >= 0x4E00 && c <= 0x9FFF)) {
            char buffer[4];
            std::int32_t length = 0;
            U8_APPEND_UNSAFE(buffer, length, c);
            kept.append(buffer, static_cast<std::size_t>(length));
        }
    });
    std::size_t scalars = 0;
    forEachScalar(kept, [&](UChar32) { ++scalars; });
    // "2024" has four scalars but only decimal digits, so it is refused; "2024年" passes.
    return scalars >= 2 && containsNonDecimalDigit(kept);
}

}  // namespace tavrin
