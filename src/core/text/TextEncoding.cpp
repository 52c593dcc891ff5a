#include "core/text/TextEncoding.h"

#include "core/text/Utf8.h"

#include <uchardet.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>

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

// The bytes in well-formed UTF-8 sequences other than ASCII, and the stray
// bytes between them.
struct Utf8Tally {
    std::size_t inSequences = 0, stray = 0;
};

Utf8Tally tallyUtf8(const unsigned char* p, std::size_t n, bool truncated) {
    Utf8Tally tally;
    for (std::size_t i = 0; i < n;) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        if (const std::size_t length = wellFormedSequenceAt(p, i, n)) {
            tally.inSequences += length;
            i += length;
            continue;
        }
        // A lead byte whose sequence the read limit cut is no stray byte.
        if (truncated && n - i < 4 && p[i] >= 0xC2) break;
        ++tally.stray;
        ++i;
    }
    return tally;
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

// How a two-byte GB18030 character weighs as Chinese text: the GB2312 rows
// of common characters 2, full-width punctuation and letters 1, its rows of
// rare characters -1, the GBK extension and the rows of kana, Greek,
// Cyrillic, box drawing and user-defined characters -2.
long chineseCharacterWeight(unsigned char lead, unsigned char trail) {
    if (trail < 0xA1 || trail == 0xFF) return -2;
    if (lead >= 0xB0 && lead <= 0xD7) return 2;
    if (lead >= 0xA1 && lead <= 0xA3) return 1;
    if (lead >= 0xD8 && lead <= 0xF7) return -1;
    return -2;
}

long chineseWeight(const unsigned char* p, std::size_t n, bool truncated) {
    constexpr long strayWeight = -3;
    long weight = 0;
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        if (c == 0x80 || c == 0xFF) {
            weight += strayWeight;
            ++i;
            continue;
        }
        if (i + 1 >= n) {
            if (!truncated) weight += strayWeight;
            break;
        }
        const unsigned char trail = p[i + 1];
        if (trail >= 0x30 && trail <= 0x39) {
            // Four bytes: lead, digit, lead, digit; characters outside GBK.
            if (i + 3 >= n) {
                if (!truncated) weight += strayWeight;
                break;
            }
            if (p[i + 2] >= 0x81 && p[i + 2] <= 0xFE && p[i + 3] >= 0x30 && p[i + 3] <= 0x39) {
                i += 4;
            } else {
                weight += strayWeight;
                ++i;
            }
            continue;
        }
        if ((trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFE)) {
            weight += chineseCharacterWeight(c, trail);
            i += 2;
            continue;
        }
        weight += strayWeight;
        ++i;
    }
    return weight;
}

// A GB18030 reading is implausible when one two-byte character in eight or
// more is from the GBK extension (a second byte below A1 or a first byte
// below A1): simplified Chinese text hardly uses them, Big5 text read so
// makes four in ten.
bool isPlausibleGB18030(const unsigned char* p, std::size_t n) {
    std::size_t characters = 0, extension = 0;
    for (std::size_t i = 0; i + 1 < n;) {
        const unsigned char c = p[i];
        if (c < 0x81 || c == 0xFF) {
            ++i;
            continue;
        }
        const unsigned char trail = p[i + 1];
        if (trail >= 0x30 && trail <= 0x39) {
            i += 4;
            continue;
        }
        ++characters;
        if (trail < 0xA1 || c < 0xA1) ++extension;
        i += 2;
    }
    return extension * 8 < characters || characters == 0;
}

// The detector's name for the encoding of the first bytes, upper case;
// empty when it cannot tell.
std::string detectorReading(std::string_view bytes) {
    constexpr std::size_t detectorBytes = 64 * 1024;
    const uchardet_t detector = uchardet_new();
    if (detector == nullptr) return {};
    std::string name;
    if (uchardet_handle_data(detector, bytes.data(), std::min(bytes.size(), detectorBytes)) == 0) {
        uchardet_data_end(detector);
        if (const char* charset = uchardet_get_charset(detector)) name = charset;
    }
    uchardet_delete(detector);
    return name;
}

// The ICU converter for a name the detector gives; empty when ICU has none
// or it is no reading of its own (UTF-8, ASCII).
std::string converterForDetected(const std::string& detected) {
    if (detected.empty() || detected == "UTF-8" || detected == "ASCII") return {};
    const std::string name = detected == "UHC" ? "windows-949" : detected == "SHIFT_JIS" ? "Shift_JIS" : detected;
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(name.c_str(), &status);
    if (converter == nullptr || U_FAILURE(status)) return {};
    ucnv_close(converter);
    return name;
}

// The detector's readings it tells from a few letters: Cyrillic and the
// East Asian multi-byte encodings.
bool isTrustedOnShortText(const std::string& detected) {
    static constexpr std::string_view trusted[] = {"WINDOWS-1251", "KOI8-R", "KOI8-U",    "IBM866", "IBM855",
                                                   "MAC-CYRILLIC", "ISO-8859-5", "SHIFT_JIS", "EUC-JP", "BIG5",
                                                   "EUC-TW",       "EUC-KR",     "UHC",       "GB18030"};
    return std::find(std::begin(trusted), std::end(trusted), detected) != std::end(trusted);
}

// Decodes with ICU's converter `name`, each invalid sequence replaced by
// U+FFFD; a last character cut by a read limit is dropped. `invalid`
// counts the replacements, `characters` the characters other than ASCII.
std::string convertCounting(const char* name, std::string_view bytes, bool truncated, std::size_t* invalid,
                            std::size_t* characters) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open(name, &status), ucnv_close);
    if (U_FAILURE(status)) return {};
    icu::UnicodeString text(bytes.data(), static_cast<int32_t>(bytes.size()), converter.get(), status);
    if (U_FAILURE(status)) return {};
    if (truncated && text.length() > 0 && text.charAt(text.length() - 1) == 0xFFFD) text.truncate(text.length() - 1);
    if (invalid != nullptr || characters != nullptr) {
        std::size_t replaced = 0, others = 0;
        for (int32_t k = 0; k < text.length(); ++k) {
            const char16_t unit = text.charAt(k);
            if (unit == 0xFFFD) ++replaced;
            if (unit >= 0x80 && !(unit >= 0xDC00 && unit <= 0xDFFF)) ++others;
        }
        if (invalid != nullptr) *invalid = replaced;
        if (characters != nullptr) *characters = others;
    }
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

// Whether the detector's reading decodes the bytes plausibly.
bool decodesPlausibly(const std::string& converter, std::string_view bytes, bool truncated) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    if (converter == "GB18030" && !isPlausibleGB18030(p, bytes.size())) return false;
    std::size_t invalid = 0, characters = 0;
    constexpr std::size_t sampleBytes = 64 * 1024;
    (void)convertCounting(converter.c_str(), bytes.substr(0, sampleBytes), truncated || bytes.size() > sampleBytes,
                          &invalid, &characters);
    return invalid * 16 <= characters;
}

// The weighing of short text, where the detector guesses.
std::optional<std::string> ownReading(const unsigned char* p, std::size_t n, bool truncated) {
    const long chinese = chineseWeight(p, n, truncated);
    const long western = westernWeight(p, n);
    if (chinese > 0 && chinese > western && isPlausibleGB18030(p, n)) return "GB18030";
    if (western > 0) return "windows-1252";
    return std::nullopt;
}

}  // namespace

std::optional<std::string> plausibleTextEncoding(std::string_view bytes, bool truncated) {
    // Below this many bytes other than ASCII the detector guesses.
    constexpr std::size_t detectorMinimumBytes = 48;
    if (isValidUtf8(truncated ? withoutCutCharacter(bytes) : bytes)) return "UTF-8";
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    const Utf8Tally tally = tallyUtf8(p, n, truncated);
    if (tally.inSequences > 2 * tally.stray) return "UTF-8";
    const std::string detected = detectorReading(bytes);
    if (tally.inSequences >= tally.stray && detected == "UTF-8") return "UTF-8";
    const std::size_t nonAscii = static_cast<std::size_t>(std::count_if(p, p + n, [](unsigned char c) { return c >= 0x80; }));
    const std::string converter = converterForDetected(detected);
    if (nonAscii < detectorMinimumBytes) {
        if (auto own = ownReading(p, n, truncated)) return own;
        if (!converter.empty() && isTrustedOnShortText(detected) && decodesPlausibly(converter, bytes, truncated)) {
            return converter;
        }
        return std::nullopt;
    }
    if (!converter.empty()) {
        if (decodesPlausibly(converter, bytes, truncated)) return converter;
        return std::nullopt;
    }
    return ownReading(p, n, truncated);
}

namespace {

constexpr std::size_t binaryProbeBytes = 8 * 1024;
constexpr std::size_t minimumUtf16Units = 4;

// Decodes with ICU's converter `name`, refusing any invalid sequence.
std::optional<std::string> convertStrictly(const char* name, std::string_view bytes) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open(name, &status), ucnv_close);
    if (U_FAILURE(status)) return std::nullopt;
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status)) return std::nullopt;
    icu::UnicodeString text(bytes.data(), static_cast<int32_t>(bytes.size()), converter.get(), status);
    if (U_FAILURE(status) || text.isBogus()) return std::nullopt;
    std::string utf8;
    text.toUTF8String(utf8);
    if (!isValidUtf8(utf8)) return std::nullopt;  // an unpaired surrogate
    return utf8;
}

// UTF-16 may be cut inside a character by a read limit: retry without up to
// three end bytes.
std::optional<std::string> convertUtf16(const char* name, std::string_view bytes, bool truncated) {
    for (std::size_t drop = 0; drop <= (truncated ? 3 : 0) && drop < bytes.size(); ++drop) {
        if (auto text = convertStrictly(name, bytes.substr(0, bytes.size() - drop))) return text;
    }
    return std::nullopt;
}

}  // namespace

// UTF-16 without a byte-order mark, told by its NUL bytes in the first
// units (four at least: fewer show nothing): 30 % or more of the high bytes
// and 2 % or less of the low bytes are NUL, and at most one unit in a hundred is a control character that
// no text holds. The converter's name, or none.
const char* utf16WithoutMark(std::string_view bytes, bool truncated) {
    if (bytes.size() < 2 || (bytes.size() % 2 != 0 && !truncated)) return nullptr;
    const std::string_view probe = bytes.substr(0, std::min(bytes.size(), binaryProbeBytes) & ~std::size_t{1});
    std::size_t evenNul = 0, oddNul = 0;
    for (std::size_t i = 0; i < probe.size(); i += 2) {
        evenNul += probe[i] == '\0';
        oddNul += probe[i + 1] == '\0';
    }
    const std::size_t units = probe.size() / 2;
    if (units < minimumUtf16Units) return nullptr;
    const auto most = [&](std::size_t count) { return count * 10 >= units * 3; };
    const auto few = [&](std::size_t count) { return count * 100 <= units * 2; };
    const bool little = most(oddNul) && few(evenNul);
    if (!little && !(most(evenNul) && few(oddNul))) return nullptr;
    std::size_t controls = 0;
    for (std::size_t i = 0; i < probe.size(); i += 2) {
        const auto low = static_cast<unsigned char>(probe[little ? i : i + 1]);
        const auto high = static_cast<unsigned char>(probe[little ? i + 1 : i]);
        const unsigned unit = (unsigned{high} << 8) | low;
        const bool allowed = unit == '\t' || unit == '\n' || unit == '\r' || unit == '\f';
        if ((unit < 0x20 && !allowed) || (unit >= 0x7F && unit <= 0x9F)) ++controls;
    }
    if (controls * 100 > units) return nullptr;
    return little ? "UTF-16LE" : "UTF-16BE";
}

std::string asciiOnlyText(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t other = nextNonAscii(bytes, i);
        text.append(bytes.substr(i, other - i));
        if (other == bytes.size()) break;
        text += "\xEF\xBF\xBD";
        i = other;
        while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) >= 0x80) ++i;
    }
    return text;
}

std::optional<std::string> decodeText(std::string_view bytes, bool truncated, UnknownEncoding unknown) {
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    else if (bytes.starts_with("\xFF\xFE")) return convertUtf16("UTF-16LE", bytes.substr(2), truncated);
    else if (bytes.starts_with("\xFE\xFF")) return convertUtf16("UTF-16BE", bytes.substr(2), truncated);
    if (bytes.substr(0, binaryProbeBytes).find('\0') != std::string_view::npos) {
        const char* utf16 = utf16WithoutMark(bytes, truncated);
        if (utf16 == nullptr) return std::nullopt;
        return convertUtf16(utf16, truncated ? bytes.substr(0, bytes.size() & ~std::size_t{1}) : bytes, truncated);
    }
    const std::string_view utf8 = truncated ? withoutCutCharacter(bytes) : bytes;
    if (isValidUtf8(utf8)) return std::string(utf8);
    const auto encoding = plausibleTextEncoding(bytes, truncated);
    if (!encoding) {
        if (unknown == UnknownEncoding::refuse) return std::nullopt;
        return asciiOnlyText(bytes);
    }
    if (*encoding == "UTF-8") return convertCounting("UTF-8", utf8, false, nullptr, nullptr);
    return convertCounting(encoding->c_str(), bytes, truncated, nullptr, nullptr);
}

}  // namespace tavrin
