/*
 * Checks bytes for well-formed UTF-8 and makes a repaired copy where needed. isValidUtf8 validates
 * by hand, leaping over ASCII with nextNonAscii, and lossyUtf8 asks it first so that only damaged
 * input takes the round trip through ICU's UTF-16 string.
 */
#include "core/text/Utf8.h"

#include <unicode/unistr.h>

#include <cstdint>
#include <cstring>

namespace tavrin {

bool isAsciiBytes(std::string_view bytes) { return nextNonAscii(bytes, 0) == bytes.size(); }

bool isValidUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            i = nextNonAscii(bytes, i + 1);
            continue;
        }
        std::size_t length = 0;
        // The lead byte narrows just the second byte's range: E0 80 80 fails because 0x80 is below
        // 0xA0. Lead bytes C0, C1 and F5 upwards, and lone continuation bytes, match no branch and
        // are refused.
        unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) low = 0xA0;   // no overlongs
            if (c == 0xED) high = 0x9F;  // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;   // no overlongs
            if (c == 0xF4) high = 0x8F;  // nothing above U+10FFFF
        } else {
            return false;
        }
        // Keeps the reads of p[i + 1] and beyond inside the bytes; a sequence cut at the end is
        // invalid.
        if (n - i < length) return false;
        if (p[i + 1] < low || p[i + 1] > high) return false;
        for (std::size_t k = 2; k < length; ++k) {
            if (p[i + k] < 0x80 || p[i + k] > 0xBF) return false;
        }
        i += length;
    }
    return true;
}

std::string lossyUtf8(std::string_view bytes) {
    if (isValidUtf8(bytes)) return std::string(bytes);
    // ICU replaces each maximal invalid subsequence with U+FFFD.
    const icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size())));
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace tavrin
