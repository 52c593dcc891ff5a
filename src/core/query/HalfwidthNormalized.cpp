/*
 * Rewrites full-width forms directly on the UTF-8 bytes, without decoding: each three-byte window
 * is tested, and a match is replaced by one ASCII byte.
 */
#include "core/query/HalfwidthNormalized.h"

namespace tavrin {
namespace {

// UTF-8 of U+3000 is E3 80 80; U+FF01...U+FF3F are EF BC 81...BF and
// U+FF40...U+FF5E are EF BD 80...9E.
constexpr unsigned char kLeadIdeographicSpace = 0xE3;
constexpr unsigned char kLeadFullwidth = 0xEF;

// Returns the ASCII code for a three-byte sequence, or -1 when it has none. The full-width range
// needs two branches because the second byte changes at U+FF40: "Ａ" is EF BC A1, giving 0x21 +
// 0x20 = 0x41, and "ａ" is EF BD 81, giving 0x60 + 1 = 0x61.
int asciiCounterpart(unsigned char b0, unsigned char b1, unsigned char b2) {
    if (b0 == kLeadIdeographicSpace && b1 == 0x80 && b2 == 0x80) return ' ';
    if (b0 != kLeadFullwidth) return -1;
    if (b1 == 0xBC && b2 >= 0x81 && b2 <= 0xBF) return 0x21 + (b2 - 0x81);
    if (b1 == 0xBD && b2 >= 0x80 && b2 <= 0x9E) return 0x60 + (b2 - 0x80);
    return -1;
}

}  // namespace

std::string halfwidthNormalized(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (i + 2 < text.size()) {
            const int ascii =
                asciiCounterpart(static_cast<unsigned char>(text[i]), static_cast<unsigned char>(text[i + 1]),
                                 static_cast<unsigned char>(text[i + 2]));
            if (ascii >= 0) {
                out.push_back(static_cast<char>(ascii));
                i += 3;
                continue;
            }
        }
        // Also reached by the last two bytes, which are too few for a window.
        out.push_back(text[i]);
        ++i;
    }
    return out;
}

}  // namespace tavrin
