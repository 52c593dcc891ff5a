#include "sources/files/TextFileContent.h"

#include "core/text/SearchFolding.h"
#include "core/text/Utf8.h"

#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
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

std::optional<std::string> readTextFile(const std::string& path, std::size_t maxBytes) {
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
    const bool truncated = static_cast<std::size_t>(info.st_size) > filled;
    return decodeText(bytes, truncated);
}

TextFinder::TextFinder(std::string_view query) : folded_(searchFold(query)), isASCII_(isAsciiBytes(folded_)) {
    hasPunctuation_ = std::any_of(folded_.begin(), folded_.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x80 && !std::isalnum(byte);
    });
}

std::optional<std::size_t> TextFinder::find(std::string_view text) const {
    if (folded_.empty()) return std::nullopt;
    if (isASCII_) {
        // A lower-cased copy searched with find (memchr and memcmp) runs
        // about twice as fast as a searcher with a case-blind predicate.
        thread_local std::string lowered;
        lowered.resize(text.size());
        std::transform(text.begin(), text.end(), lowered.begin(), asciiLower);
        if (const auto hit = std::string_view(lowered).find(folded_); hit != std::string_view::npos) return hit;
    } else if (const auto hit = text.find(folded_); hit != std::string_view::npos) {
        return hit;
    }
    if (!mayChangeWhenFolded(text, hasPunctuation_)) return std::nullopt;
    if (searchFold(text).find(folded_) != std::string::npos) return 0;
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
