#include "core/text/TextEncoding.h"

#include "core/text/Utf8.h"

#include <cstddef>

namespace tavrin {

namespace {

// `bytes` without a last UTF-8 sequence that a read limit cut short.
std::string_view withoutCutCharacter(std::string_view bytes) {
    std::size_t back = 0;
    while (back < 3 && back < bytes.size() && (static_cast<unsigned char>(bytes[bytes.size() - 1 - back]) & 0xC0) == 0x80) {
        ++back;
    }
    if (back >= bytes.size()) return bytes;
    const auto lead = static_cast<unsigned char>(bytes[bytes.size() - 1 - back]);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return length > back + 1 ? bytes.substr(0, bytes.size() - 1 - back) : bytes;
}

bool isAsciiLetterByte(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The length of the well-formed UTF-8 sequence other than ASCII at `i`, 0
// when none starts there.
std::size_t wellFormedSequenceAt(const unsigned char* p, std::size_t i, std::size_t n) {
    const unsigned char c = p[i];
    const std::size_t length = c >= 0xF5 ? 0 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (length == 0 || length > n - i) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((p[i + k] & 0xC0) != 0x80) return 0;
    }
    const unsigned char second = p[i + 1];
    if (c == 0xE0 && second < 0xA0) return 0;  // overlong
    if (c == 0xED && second > 0x9F) return 0;  // a surrogate
    if (c == 0xF0 && second < 0x90) return 0;  // overlong
    if (c == 0xF4 && second > 0x8F) return 0;  // beyond U+10FFFF
    return length;
}

bool isMostlyUtf8(const unsigned char* p, std::size_t n, bool truncated) {
    std::size_t inSequences = 0, stray = 0;
    for (std::size_t i = 0; i < n;) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        if (const std::size_t length = wellFormedSequenceAt(p, i, n)) {
            inSequences += length;
            i += length;
            continue;
        }
        // A lead byte whose sequence the read limit cut is no stray byte.
        if (truncated && n - i < 4 && p[i] >= 0xC2) break;
        ++stray;
        ++i;
    }
    return inSequences > 2 * stray;
}

// Windows-1252's letters other than ASCII: À to ÿ but × and ÷, Š Œ Ž š œ
// ž Ÿ ƒ, the ordinal indicators and µ.
bool isWesternLetter(unsigned char c) {
    if (c >= 0xC0) return c != 0xD7 && c != 0xF7;
    switch (c) {
    case 0x83: case 0x8A: case 0x8C: case 0x8E: case 0x9A: case 0x9C: case 0x9E: case 0x9F:
    case 0xAA: case 0xB5: case 0xBA:
        return true;
    default:
        return false;
    }
}

// The marks a Western text sets beside its words: € … ‘ ’ “ ” • – — the
// no-break space, ¡ £ § © « ® ° · » ¿.
bool isWesternMark(unsigned char c) {
    switch (c) {
    case 0x80: case 0x85: case 0x91: case 0x92: case 0x93: case 0x94: case 0x95: case 0x96: case 0x97:
    case 0xA0: case 0xA1: case 0xA3: case 0xA7: case 0xA9: case 0xAB: case 0xAE: case 0xB0: case 0xB7:
    case 0xBB: case 0xBF:
        return true;
    default:
        return false;
    }
}

long westernWeight(const unsigned char* p, std::size_t n) {
    long weight = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = p[i];
        if (c < 0x80) continue;
        const unsigned char before = i > 0 ? p[i - 1] : 0;
        const unsigned char after = i + 1 < n ? p[i + 1] : 0;
        if (isWesternLetter(c)) {
            weight += (isAsciiLetterByte(before) ? 1 : 0) + (isAsciiLetterByte(after) ? 1 : 0);
        } else if (isWesternMark(c)) {
            const auto ascii = [](unsigned char b) { return b >= 0x20 && b < 0x80; };
            if (ascii(before) || ascii(after)) ++weight;
        }
    }
    return weight;
}

long chineseWeight(const unsigned char* p, std::size_t n, bool truncated) {
    long weight = 0;
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        if (c == 0x80 || c == 0xFF) {
            weight -= 3;
            ++i;
            continue;
        }
        if (i + 1 >= n) {
            if (!truncated) weight -= 3;
            break;
        }
        const unsigned char trail = p[i + 1];
        if (trail >= 0x30 && trail <= 0x39) {
            // Four bytes: lead, digit, lead, digit; characters outside GBK.
            if (i + 3 >= n) {
                if (!truncated) weight -= 3;
                break;
            }
            if (p[i + 2] >= 0x81 && p[i + 2] <= 0xFE && p[i + 3] >= 0x30 && p[i + 3] <= 0x39) {
                i += 4;
            } else {
                weight -= 3;
                ++i;
            }
            continue;
        }
        if ((trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFE)) {
            const bool commonRow = (c >= 0xA1 && c <= 0xA9) || (c >= 0xB0 && c <= 0xF7);
            if (commonRow && trail >= 0xA1) weight += 2;
            i += 2;
            continue;
        }
        weight -= 3;
        ++i;
    }
    return weight;
}

}  // namespace

TextEncoding plausibleTextEncoding(std::string_view bytes, bool truncated) {
    if (isValidUtf8(truncated ? withoutCutCharacter(bytes) : bytes)) return TextEncoding::utf8;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    if (isMostlyUtf8(p, n, truncated)) return TextEncoding::utf8;
    return chineseWeight(p, n, truncated) > westernWeight(p, n) ? TextEncoding::gb18030 : TextEncoding::windows1252;
}

}  // namespace tavrin
