#include "sources/files/TextFileContent.h"

#include "core/text/SearchFolding.h"
#include "core/text/Utf8.h"

#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrin {

namespace {

constexpr std::size_t binaryProbeBytes = 8 * 1024;

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// `bytes` without a trailing UTF-8 sequence that the cut left incomplete.
std::string_view withoutSplitCharacter(std::string_view bytes) {
    std::size_t back = 0;
    while (back < 4 && back < bytes.size() && isContinuationByte(bytes[bytes.size() - 1 - back])) ++back;
    if (back >= bytes.size()) return bytes;
    const auto lead = static_cast<unsigned char>(bytes[bytes.size() - 1 - back]);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return length > back + 1 ? bytes.substr(0, bytes.size() - 1 - back) : bytes;
}

// Decodes with ICU's converter `name`, refusing any invalid sequence.
std::optional<std::string> convertStrictly(const char* name, std::string_view bytes) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open(name, &status), ucnv_close);
    if (U_FAILURE(status)) return std::nullopt;
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status)) return std::nullopt;
    icu::UnicodeString text(bytes.data(), static_cast<int32_t>(bytes.size()), converter.get(), status);
    if (U_FAILURE(status)) return std::nullopt;
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

// A cut may split the last character: retry without up to three end bytes.
std::optional<std::string> convertCut(const char* name, std::string_view bytes, bool truncated, std::size_t unit) {
    for (std::size_t drop = 0; drop <= (truncated ? 3 : 0) && drop < bytes.size(); drop += unit) {
        if (auto text = convertStrictly(name, bytes.substr(0, bytes.size() - drop))) return text;
    }
    return std::nullopt;
}

// Whether folding can change `text` in a way that matters for a query:
// the fast passes already compared ASCII case, so only characters that fold
// to something else count. Two-byte characters (Latin, Greek, Cyrillic,
// combining marks, ...) always may; of the three-byte ones, U+3000, kana
// (voiced marks go), everything from U+A000 but Hangul syllables and the
// private use area (Latin letters, compatibility ideographs, ligatures,
// full-width letters and digits), and the general punctuation and
// letterlike symbols (U+2000-U+2FFF); full-width punctuation only when the
// query holds ASCII punctuation or a space; four-byte ones only in the
// first plane block with case (U+10000-U+10FFF). CJK ideographs and most CJK
// punctuation never change, so Chinese text is searched without folding.
bool mayChangeWhenFolded(std::string_view text, bool queryHasPunctuation) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = p[i];
        if (c < 0xC2) continue;
        if (c <= 0xDF) return true;
        if (c <= 0xEF && i + 2 < n) {
            const unsigned cp = ((c & 0x0Fu) << 12) | ((p[i + 1] & 0x3Fu) << 6) | (p[i + 2] & 0x3Fu);
            const bool fullWidthPunctuation = cp >= 0xFF01 && cp <= 0xFF5E &&
                                              !((cp >= 0xFF10 && cp <= 0xFF19) || (cp >= 0xFF21 && cp <= 0xFF3A) ||
                                                (cp >= 0xFF41 && cp <= 0xFF5A));
            if (fullWidthPunctuation) {
                if (queryHasPunctuation) return true;
            } else if (cp < 0x3000 || cp == 0x3000 || (cp >= 0x3040 && cp <= 0x30FF) ||
                       (cp >= 0xA000 && !(cp >= 0xAC00 && cp <= 0xD7A3) && !(cp >= 0xE000 && cp <= 0xF8FF))) {
                return true;
            }
            i += 2;
        } else if (c >= 0xF0 && i + 1 < n) {
            if (c == 0xF0 && p[i + 1] == 0x90) return true;
            i += 3;
        }
    }
    return false;
}

// For a text without a plain hit, in one pass: whether it is valid UTF-8
// (isValidUtf8) and, if so, whether folding may change it
// (mayChangeWhenFolded). Runs of ASCII are passed eight bytes at a time.
struct Utf8Survey {
    bool valid = false;
    bool mayChange = false;
};

Utf8Survey surveyUtf8(std::string_view text, bool queryHasPunctuation) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            i = nextNonAscii(text, i + 1);
            continue;
        }
        const std::size_t left = n - i;
        // CJK ideographs (U+4000 to U+9FFF, leads E4 to E9): valid when both
        // followers are continuation bytes, and never changed by folding.
        if (c >= 0xE4 && c <= 0xE9 && left >= 3 && (p[i + 1] & 0xC0) == 0x80 && (p[i + 2] & 0xC0) == 0x80) {
            i += 3;
            continue;
        }
        if (c >= 0xE0 && c <= 0xEF) {
            if (left < 3 || (p[i + 2] & 0xC0) != 0x80) return {};
            const unsigned char second = p[i + 1];
            if (second < (c == 0xE0 ? 0xA0 : 0x80) || second > (c == 0xED ? 0x9F : 0xBF)) return {};
            const unsigned cp = ((c & 0x0Fu) << 12) | ((second & 0x3Fu) << 6) | (p[i + 2] & 0x3Fu);
            i += 3;
            const bool fullWidthPunctuation = cp >= 0xFF01 && cp <= 0xFF5E &&
                                              !((cp >= 0xFF10 && cp <= 0xFF19) || (cp >= 0xFF21 && cp <= 0xFF3A) ||
                                                (cp >= 0xFF41 && cp <= 0xFF5A));
            const bool changes = fullWidthPunctuation
                                     ? queryHasPunctuation
                                     : cp <= 0x3000 || (cp >= 0x3040 && cp <= 0x30FF) ||
                                           (cp >= 0xA000 && !(cp >= 0xAC00 && cp <= 0xD7A3) &&
                                            !(cp >= 0xE000 && cp <= 0xF8FF));
            if (changes) return {isValidUtf8(text.substr(i)), true};
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF) {
            if (left < 2 || (p[i + 1] & 0xC0) != 0x80) return {};
            return {isValidUtf8(text.substr(i + 2)), true};
        }
        if (c >= 0xF0 && c <= 0xF4) {
            if (left < 4 || (p[i + 2] & 0xC0) != 0x80 || (p[i + 3] & 0xC0) != 0x80) return {};
            const unsigned char second = p[i + 1];
            if (second < (c == 0xF0 ? 0x90 : 0x80) || second > (c == 0xF4 ? 0x8F : 0xBF)) return {};
            i += 4;
            if (c == 0xF0 && second == 0x90) return {isValidUtf8(text.substr(i)), true};
            continue;
        }
        return {};
    }
    return {true, false};
}

}  // namespace

std::optional<std::string> decodeText(std::string_view bytes, bool truncated) {
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    else if (bytes.starts_with("\xFF\xFE")) return convertCut("UTF-16LE", bytes.substr(2), truncated, 1);
    else if (bytes.starts_with("\xFE\xFF")) return convertCut("UTF-16BE", bytes.substr(2), truncated, 1);
    if (bytes.substr(0, binaryProbeBytes).find('\0') != std::string_view::npos) return std::nullopt;
    const std::string_view utf8 = truncated ? withoutSplitCharacter(bytes) : bytes;
    if (isValidUtf8(utf8)) return std::string(utf8);
    return convertCut("GB18030", bytes, truncated, 1);
}

namespace {

struct RawText {
    std::string bytes;
    bool truncated = false;
};

std::optional<RawText> readBytes(const std::string& path, std::size_t maxBytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    const std::unique_ptr<int, void (*)(int*)> closer(new int(fd), [](int* p) {
        ::close(*p);
        delete p;
    });
    struct stat info{};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    const std::size_t wanted = std::min<std::size_t>(maxBytes, static_cast<std::size_t>(std::max<off_t>(info.st_size, 0)));
    std::string bytes(wanted, '\0');
    std::size_t filled = 0;
    while (filled < wanted) {
        const ssize_t got = ::read(fd, bytes.data() + filled, wanted - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return RawText{std::move(bytes), static_cast<std::size_t>(info.st_size) > filled};
}

}  // namespace

std::optional<std::string> readTextFile(const std::string& path, std::size_t maxBytes) {
    auto raw = readBytes(path, maxBytes);
    if (!raw) return std::nullopt;
    return decodeText(raw->bytes, raw->truncated);
}

std::optional<TextFileHit> findInTextFile(const std::string& path, const TextFinder& finder, std::size_t maxBytes) {
    if (finder.isEmpty()) return std::nullopt;
    auto raw = readBytes(path, maxBytes);
    if (!raw) return std::nullopt;
    const auto decodedHit = [&](std::optional<std::string> text) -> std::optional<TextFileHit> {
        if (!text) return std::nullopt;
        const auto offset = finder.find(*text);
        if (!offset) return std::nullopt;
        return TextFileHit{std::move(*text), *offset};
    };
    std::string_view view(raw->bytes);
    std::size_t bom = 0;
    if (view.starts_with("\xEF\xBB\xBF")) {
        bom = 3;
    } else if (view.starts_with("\xFF\xFE") || view.starts_with("\xFE\xFF")) {
        return decodedHit(decodeText(view, raw->truncated));
    }
    view.remove_prefix(bom);
    if (view.substr(0, binaryProbeBytes).find('\0') != std::string_view::npos) return std::nullopt;
    const std::string_view utf8 = raw->truncated ? withoutSplitCharacter(view) : view;
    // The plain search first: most files miss, and a miss in valid UTF-8
    // that folding cannot change needs no further pass.
    if (const auto plain = finder.findPlain(utf8)) {
        if (!isValidUtf8(utf8)) return decodedHit(decodeText(raw->bytes, raw->truncated));
    } else {
        const Utf8Survey survey = surveyUtf8(utf8, finder.hasPunctuation());
        if (!survey.valid) return decodedHit(decodeText(raw->bytes, raw->truncated));
        if (!survey.mayChange || !finder.findFolded(utf8)) return std::nullopt;
    }
    // Valid UTF-8 with a hit: the bytes read are the text.
    std::string text = std::move(raw->bytes);
    text.resize(bom + utf8.size());
    text.erase(0, bom);
    auto offset = finder.find(text);
    if (!offset) return std::nullopt;
    return TextFileHit{std::move(text), *offset};
}

TextFinder::TextFinder(std::string_view query) : folded_(searchFold(query)), isASCII_(isAsciiBytes(folded_)) {
    hasPunctuation_ = std::any_of(folded_.begin(), folded_.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x80 && !std::isalnum(byte);
    });
}

std::optional<std::size_t> TextFinder::findPlain(std::string_view text) const {
    if (folded_.empty()) return std::nullopt;
    std::string_view haystack = text;
    if (isASCII_) {
        // A lower-cased copy searched with memmem runs about twice as fast
        // as a searcher with a case-blind predicate.
        thread_local std::string lowered;
        lowered.resize(text.size());
        std::transform(text.begin(), text.end(), lowered.begin(), asciiLower);
        haystack = lowered;
    }
    // glibc's memmem compares byte pairs: far fewer false starts than a
    // search for the first byte, which in Chinese text is a common lead byte.
    const void* hit = ::memmem(haystack.data(), haystack.size(), folded_.data(), folded_.size());
    if (!hit) return std::nullopt;
    return static_cast<std::size_t>(static_cast<const char*>(hit) - haystack.data());
}

bool TextFinder::findFolded(std::string_view text) const {
    return searchFold(text).find(folded_) != std::string::npos;
}

std::optional<std::size_t> TextFinder::find(std::string_view text) const {
    if (folded_.empty()) return std::nullopt;
    if (const auto hit = findPlain(text)) return hit;
    if (!mayChangeWhenFolded(text, hasPunctuation_)) return std::nullopt;
    if (findFolded(text)) return 0;
    return std::nullopt;
}

std::string textAround(std::string_view text, std::size_t offset, std::size_t radius) {
    offset = std::min(offset, text.size());
    std::size_t begin = offset > radius ? offset - radius : 0;
    std::size_t end = std::min(text.size(), offset + radius);
    while (begin > 0 && begin < text.size() && isContinuationByte(text[begin])) --begin;
    while (end < text.size() && isContinuationByte(text[end])) ++end;
    return std::string(text.substr(begin, end - begin));
}

}  // namespace tavrin
