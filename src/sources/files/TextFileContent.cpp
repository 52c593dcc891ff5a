#include "sources/files/TextFileContent.h"

#include "core/text/SearchFolding.h"
#include "core/text/TextEncoding.h"
#include "core/text/Utf8.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// What one character with a lead byte other than ASCII and the CJK
// ideographs' (E4 to E9) means for a text without a plain hit: the text is
// invalid, folding may change the character, or neither. `length` is the
// character's length when it is neither.
enum class LeadVerdict { invalid, changes, unchanged };

LeadVerdict judgeLead(const unsigned char* p, std::size_t left, bool queryHasPunctuation, std::size_t& length) {
    const unsigned char c = p[0];
    if (c >= 0xE0 && c <= 0xEF) {
        if (left < 3 || (p[2] & 0xC0) != 0x80) return LeadVerdict::invalid;
        const unsigned char second = p[1];
        if (second < (c == 0xE0 ? 0xA0 : 0x80) || second > (c == 0xED ? 0x9F : 0xBF)) return LeadVerdict::invalid;
        const unsigned cp = ((c & 0x0Fu) << 12) | ((second & 0x3Fu) << 6) | (p[2] & 0x3Fu);
        const bool fullWidthPunctuation = cp >= 0xFF01 && cp <= 0xFF5E &&
                                          !((cp >= 0xFF10 && cp <= 0xFF19) || (cp >= 0xFF21 && cp <= 0xFF3A) ||
                                            (cp >= 0xFF41 && cp <= 0xFF5A));
        const bool changes = fullWidthPunctuation
                                 ? queryHasPunctuation
                                 : cp <= 0x3000 || (cp >= 0x3040 && cp <= 0x30FF) ||
                                       (cp >= 0xA000 && !(cp >= 0xAC00 && cp <= 0xD7A3) &&
                                        !(cp >= 0xE000 && cp <= 0xF8FF));
        length = 3;
        return changes ? LeadVerdict::changes : LeadVerdict::unchanged;
    }
    if (c >= 0xC2 && c <= 0xDF) {
        if (left < 2 || (p[1] & 0xC0) != 0x80) return LeadVerdict::invalid;
        length = 2;
        return LeadVerdict::changes;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (left < 4 || (p[2] & 0xC0) != 0x80 || (p[3] & 0xC0) != 0x80) return LeadVerdict::invalid;
        const unsigned char second = p[1];
        if (second < (c == 0xF0 ? 0x90 : 0x80) || second > (c == 0xF4 ? 0x8F : 0xBF)) return LeadVerdict::invalid;
        length = 4;
        return c == 0xF0 && second == 0x90 ? LeadVerdict::changes : LeadVerdict::unchanged;
    }
    return LeadVerdict::invalid;
}

// For a text without a plain hit, in one pass: whether it is valid UTF-8
// (isValidUtf8) and, if so, whether folding may change it
// (mayChangeWhenFolded). A text with a plain hit needs only the first: its
// survey goes on past the characters folding may change (and leaves
// mayChange false), which makes it a validation of the whole text.
struct Utf8Survey {
    bool valid = false;
    bool mayChange = false;
};

enum class SurveyAim { validityAndFolding, validityOnly };

// The survey from `i`, a character boundary, one character at a time; runs
// of ASCII are passed eight bytes at a time.
Utf8Survey surveyUtf8From(std::string_view text, std::size_t i, bool queryHasPunctuation, SurveyAim aim) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            i = nextNonAscii(text, i + 1);
            continue;
        }
        // CJK ideographs (U+4000 to U+9FFF, leads E4 to E9): valid when both
        // followers are continuation bytes, and never changed by folding.
        if (c >= 0xE4 && c <= 0xE9 && n - i >= 3 && (p[i + 1] & 0xC0) == 0x80 && (p[i + 2] & 0xC0) == 0x80) {
            i += 3;
            continue;
        }
        std::size_t length = 0;
        switch (judgeLead(p + i, n - i, queryHasPunctuation, length)) {
        case LeadVerdict::invalid: return {};
        case LeadVerdict::changes:
            if (aim == SurveyAim::validityAndFolding) return {isValidUtf8(text.substr(i)), true};
            [[fallthrough]];
        case LeadVerdict::unchanged: i += length; break;
        }
    }
    return {true, false};
}

#if defined(__SSE2__)
// The byte classes of 64 bytes as bit masks (bit k for byte k).
struct ChunkClasses {
    std::uint64_t nonAscii = 0, continuation = 0, lead2 = 0, lead3 = 0, lead4 = 0, beyond = 0, ideograph = 0;
};

ChunkClasses classify(const unsigned char* p) {
    ChunkClasses classes;
    for (int part = 0; part < 4; ++part) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
        // Signed compares: 0x80..0xBF are -128..-65, 0xC0 is -64, 0xE0 -32,
        // 0xF0 -16, 0xF8 -8, 0xE4 -28, 0xE9 -23.
        const auto bits = [&](__m128i mask) {
            return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(mask))) << (16 * part);
        };
        const std::uint64_t nonAscii = bits(x);
        const std::uint64_t continuation = bits(_mm_cmplt_epi8(x, _mm_set1_epi8(-64)));
        // (ASCII bytes are positive: the upper classes leave them out.)
        const std::uint64_t from3 = nonAscii & bits(_mm_cmpgt_epi8(x, _mm_set1_epi8(-33)));
        const std::uint64_t from4 = nonAscii & bits(_mm_cmpgt_epi8(x, _mm_set1_epi8(-17)));
        const std::uint64_t beyond = nonAscii & bits(_mm_cmpgt_epi8(x, _mm_set1_epi8(-9)));
        const std::uint64_t ideograph =
            bits(_mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(-29)), _mm_cmplt_epi8(x, _mm_set1_epi8(-22))));
        classes.nonAscii |= nonAscii;
        classes.continuation |= continuation;
        classes.lead2 |= nonAscii & ~continuation & ~from3;
        classes.lead3 |= from3 & ~from4;
        classes.lead4 |= from4 & ~beyond;
        classes.beyond |= beyond;
        classes.ideograph |= ideograph;
    }
    return classes;
}

// The classes of 64 bytes holding nothing but ASCII, continuation bytes and
// the lead bytes of CJK ideographs (most chunks of Chinese text); none when
// they hold anything else.
std::optional<ChunkClasses> classifyCommon(const unsigned char* p) {
    std::uint64_t nonAscii = 0, continuation = 0, ideograph = 0;
    for (int part = 0; part < 4; ++part) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
        const auto bits = [&](__m128i mask) {
            return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(mask))) << (16 * part);
        };
        nonAscii |= bits(x);
        continuation |= bits(_mm_cmplt_epi8(x, _mm_set1_epi8(-64)));
        ideograph |= bits(_mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(-29)), _mm_cmplt_epi8(x, _mm_set1_epi8(-22))));
    }
    if ((nonAscii & ~continuation & ~ideograph) != 0) return std::nullopt;
    return ChunkClasses{.nonAscii = nonAscii, .continuation = continuation, .lead3 = ideograph, .ideograph = ideograph};
}
#endif

// The survey 64 bytes at a time: the byte classes show whether every
// continuation byte stands where a lead byte asks for one, and only the
// characters other than ASCII and CJK ideographs (in Chinese text mostly
// punctuation) are looked at one by one. What the chunks cannot settle (a
// misplaced byte, the last bytes) goes to the survey above.
Utf8Survey surveyUtf8(std::string_view text, bool queryHasPunctuation,
                      SurveyAim aim = SurveyAim::validityAndFolding) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::uint64_t carried = 0;  // continuation bytes the last chunk's leads ask of this one
    for (; n - i >= 64; i += 64) {
        const std::optional<ChunkClasses> common = classifyCommon(p + i);
        if (common && common->nonAscii == 0 && carried == 0) continue;
        const ChunkClasses c = common ? *common : classify(p + i);
        const std::uint64_t expected =
            carried | (c.lead2 << 1) | (c.lead3 << 1) | (c.lead3 << 2) | (c.lead4 << 1) | (c.lead4 << 2) | (c.lead4 << 3);
        if (c.continuation != expected || c.beyond != 0) break;
        for (std::uint64_t others = (c.lead2 | c.lead3 | c.lead4) & ~c.ideograph; others != 0; others &= others - 1) {
            const std::size_t at = i + static_cast<std::size_t>(__builtin_ctzll(others));
            std::size_t length = 0;
            switch (judgeLead(p + at, n - at, queryHasPunctuation, length)) {
            case LeadVerdict::invalid: return {};
            case LeadVerdict::changes:
                if (aim == SurveyAim::validityAndFolding) return {isValidUtf8(text.substr(at)), true};
                break;
            case LeadVerdict::unchanged: break;
            }
        }
        carried = (c.lead2 >> 63) | (c.lead3 >> 63) | (c.lead3 >> 62) | (c.lead4 >> 63) | (c.lead4 >> 62) |
                  (c.lead4 >> 61);
    }
    // Back to the start of a character the last whole chunk left unfinished
    // (only the bytes after it show whether it is complete), or of the one
    // the chunks stopped in.
    if (carried != 0) {
        while (isContinuationByte(text[i - 1])) --i;
        --i;
    }
    for (int back = 0; back < 3 && i > 0 && i < n && isContinuationByte(text[i]); ++back) --i;
#endif
    return surveyUtf8From(text, i, queryHasPunctuation, aim);
}

// isValidUtf8 by the survey's 64-byte chunks: several times faster on text
// with Chinese in it, where the byte-wise check looks at every character.
bool isValidUtf8Text(std::string_view text) { return surveyUtf8(text, false, SurveyAim::validityOnly).valid; }

}  // namespace

namespace {

// What reading a file told besides its bytes.
struct ReadFacts {
    bool truncated = false;  // the bytes end at the read limit, not at the end of the file
    std::int64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;
};

// Reads up to `maxBytes` of the regular file at `path` into `bytes`
// (replacing what it held, reusing its storage); relative to the open
// `folder` holding it unless that is -1.
std::optional<ReadFacts> readBytes(const std::string& path, std::size_t maxBytes, std::string& bytes,
                                   int folder = -1) {
    const std::size_t slash = path.rfind('/');
    const char* const name = folder >= 0 && slash != std::string::npos ? path.c_str() + slash + 1 : path.c_str();
    const int fd = ::openat(folder >= 0 ? folder : AT_FDCWD, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info{};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    const std::size_t wanted = std::min<std::size_t>(maxBytes, static_cast<std::size_t>(std::max<off_t>(info.st_size, 0)));
    bool failed = false;
    bytes.resize_and_overwrite(wanted, [&](char* data, std::size_t size) {
        std::size_t filled = 0;
        while (filled < size) {
            const ssize_t got = ::read(fd, data + filled, size - filled);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) failed = true;
            if (got <= 0) break;
            filled += static_cast<std::size_t>(got);
        }
        return filled;
    });
    if (failed) return std::nullopt;
    return ReadFacts{static_cast<std::size_t>(info.st_size) > bytes.size(), static_cast<std::int64_t>(info.st_size),
                     static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

// Where textAround cuts: [begin, end).
std::pair<std::size_t, std::size_t> boundsAround(std::string_view text, std::size_t offset, std::size_t radius) {
    offset = std::min(offset, text.size());
    std::size_t begin = offset > radius ? offset - radius : 0;
    std::size_t end = std::min(text.size(), offset + radius);
    while (begin > 0 && begin < text.size() && isContinuationByte(text[begin])) --begin;
    while (end < text.size() && isContinuationByte(text[end])) ++end;
    return {begin, end};
}

// The hit of `text` at `offset`, with only the text around it when `radius`
// is given.
TextFileHit keptHit(std::string text, std::size_t offset, std::optional<std::size_t> radius, const ReadFacts& facts) {
    if (radius) {
        const auto [begin, end] = boundsAround(text, offset, *radius);
        text = text.substr(begin, end - begin);
        offset -= begin;
    }
    return TextFileHit{std::move(text), offset, facts.size, facts.modifiedNanoseconds};
}

// findInTextFile with the bytes read into `bytes`; the text kept whole, or
// `radius` bytes around the hit.
std::optional<TextFileHit> findInFile(const std::string& path, const TextFinder& finder, std::size_t maxBytes,
                                      std::string& bytes, std::optional<std::size_t> radius, int folder) {
    if (finder.isEmpty()) return std::nullopt;
    const auto facts = readBytes(path, maxBytes, bytes, folder);
    if (!facts) return std::nullopt;
    const auto decodedHit = [&](std::optional<std::string> text) -> std::optional<TextFileHit> {
        if (!text) return std::nullopt;
        const auto offset = finder.find(*text);
        if (!offset) return std::nullopt;
        return keptHit(std::move(*text), *offset, radius, *facts);
    };
    std::string_view view(bytes);
    std::size_t bom = 0;
    if (view.starts_with("\xEF\xBB\xBF")) {
        bom = 3;
    } else if (view.starts_with("\xFF\xFE") || view.starts_with("\xFE\xFF")) {
        return decodedHit(decodeText(view, facts->truncated));
    }
    view.remove_prefix(bom);
    // NUL bytes: UTF-16 without a byte-order mark, or a binary file.
    if (view.substr(0, binaryProbeBytes).find('\0') != std::string_view::npos) {
        return decodedHit(decodeText(view, facts->truncated));
    }
    const std::string_view utf8 = facts->truncated ? withoutSplitCharacter(view) : view;
    // The plain search first: most files miss, and a miss in valid UTF-8
    // that folding cannot change needs no further pass. A hit found only in
    // the folded text has no offset of its own: 0, as TextFinder::find
    // answers.
    std::size_t offset = 0;
    if (const auto plain = finder.findPlain(utf8)) {
        if (!isValidUtf8Text(utf8)) {
            if (auto hit = decodedHit(decodeText(bytes, facts->truncated))) return hit;
            // An ASCII word in the bytes is never lost to a decoding that
            // joined one of its letters to a character before it: the hit
            // shows the bytes' ASCII reading.
            if (!finder.isAscii()) return std::nullopt;
            std::string ascii = asciiOnlyText(bytes);
            const auto at = finder.findPlain(ascii);
            return keptHit(std::move(ascii), at.value_or(0), radius, *facts);
        }
        offset = *plain;
    } else {
        const Utf8Survey survey = surveyUtf8(utf8, finder.hasPunctuation());
        if (!survey.valid) return decodedHit(decodeText(bytes, facts->truncated));
        if (!survey.mayChange || !finder.findFolded(utf8)) return std::nullopt;
    }
    // Valid UTF-8 with a hit: the bytes read are the text.
    if (radius) {
        const auto [begin, end] = boundsAround(utf8, offset, *radius);
        return TextFileHit{std::string(utf8.substr(begin, end - begin)), offset - begin, facts->size,
                           facts->modifiedNanoseconds};
    }
    std::string text = std::move(bytes);
    text.resize(bom + utf8.size());
    text.erase(0, bom);
    return TextFileHit{std::move(text), offset, facts->size, facts->modifiedNanoseconds};
}

}  // namespace

std::optional<std::string> readTextFile(const std::string& path, std::size_t maxBytes) {
    std::string bytes;
    const auto facts = readBytes(path, maxBytes, bytes);
    if (!facts) return std::nullopt;
    return decodeText(bytes, facts->truncated);
}

std::optional<TextFileHit> findInTextFile(const std::string& path, const TextFinder& finder, std::size_t maxBytes) {
    std::string bytes;
    return findInFile(path, finder, maxBytes, bytes, std::nullopt, -1);
}

std::optional<TextFileHit> findInTextFile(const std::string& path, const TextFinder& finder, std::size_t maxBytes,
                                          std::string& buffer, std::size_t radius, int folder) {
    return findInFile(path, finder, maxBytes, buffer, radius, folder);
}

namespace {

// How common a byte is in the texts people keep, higher for more common: a
// rough order of English letters, the lead bytes of CJK ideographs, and the
// continuation bytes spread over 64 values.
int byteCommonness(unsigned char byte) {
    if (byte >= 0x80) {
        if (byte >= 0xE4 && byte <= 0xE9) return 250;
        return byte < 0xC0 ? 120 : 60;
    }
    static constexpr std::string_view byFrequency = " etaoinshrdlcumwfgypbvkjxqz";
    const auto at = byFrequency.find(asciiLower(static_cast<char>(byte)));
    if (at != std::string_view::npos) return 240 - static_cast<int>(at) * 7;
    if (byte >= '0' && byte <= '9') return 110;
    return byte == '\n' || byte == ',' || byte == '.' ? 180 : 70;
}

}  // namespace

TextFinder::TextFinder(std::string_view query) : folded_(searchFold(query)), isASCII_(isAsciiBytes(folded_)) {
    hasPunctuation_ = std::any_of(folded_.begin(), folded_.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x80 && !std::isalnum(byte);
    });
    // The two rarest bytes of the query, distinct where it has two, are
    // looked for first.
    const auto commonness = [&](std::size_t at) { return byteCommonness(static_cast<unsigned char>(folded_[at])); };
    for (std::size_t at = 1; at < folded_.size(); ++at) {
        if (commonness(at) < commonness(rare_[0])) rare_[0] = at;
    }
    rare_[1] = rare_[0];
    for (std::size_t at = 0; at < folded_.size(); ++at) {
        if (folded_[at] == folded_[rare_[0]]) continue;
        if (rare_[1] == rare_[0] || commonness(at) < commonness(rare_[1])) rare_[1] = at;
    }
}

std::optional<std::size_t> TextFinder::findPlain(std::string_view text) const {
    const std::size_t length = folded_.size();
    if (length == 0 || text.size() < length) return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* query = reinterpret_cast<const unsigned char*>(folded_.data());
    const std::size_t last = text.size() - length;  // the last possible start
    // The query is folded, so its letters are lower case: a byte of the text
    // matches one with its ASCII case ignored.
    const auto matchesAt = [&](std::size_t at) {
        for (std::size_t k = 0; k < length; ++k) {
            if (static_cast<unsigned char>(asciiLower(static_cast<char>(p[at + k]))) != query[k]) return false;
        }
        return true;
    };
    const unsigned char firstByte = query[rare_[0]], secondByte = query[rare_[1]];
    // Or-ing 0x20 lower-cases a letter; other bytes are compared as they are.
    const unsigned char firstCase = firstByte >= 'a' && firstByte <= 'z' ? 0x20 : 0;
    const unsigned char secondCase = secondByte >= 'a' && secondByte <= 'z' ? 0x20 : 0;
    std::size_t at = 0;
#if defined(__SSE2__)
    // Sixteen starts at a time: only where both rare bytes stand at their
    // places is the whole query compared.
    const __m128i first = _mm_set1_epi8(static_cast<char>(firstByte));
    const __m128i second = _mm_set1_epi8(static_cast<char>(secondByte));
    const __m128i firstFold = _mm_set1_epi8(static_cast<char>(firstCase));
    const __m128i secondFold = _mm_set1_epi8(static_cast<char>(secondCase));
    for (; last - at >= 15 && at <= last; at += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at + rare_[0]));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at + rare_[1]));
        auto candidates = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(a, firstFold), first)) &
                                                _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(b, secondFold), second)));
        for (; candidates != 0; candidates &= candidates - 1) {
            const std::size_t start = at + static_cast<std::size_t>(__builtin_ctz(candidates));
            if (matchesAt(start)) return start;
        }
    }
#endif
    for (; at <= last; ++at) {
        if ((p[at + rare_[0]] | firstCase) == firstByte && (p[at + rare_[1]] | secondCase) == secondByte &&
            matchesAt(at)) {
            return at;
        }
    }
    return std::nullopt;
}

bool TextFinder::findFolded(std::string_view text) const {
    return searchFold(text).find(folded_) != std::string::npos;
}

std::optional<std::size_t> TextFinder::find(std::string_view text) const {
    if (folded_.empty()) return std::nullopt;
    if (const auto hit = findPlain(text)) return hit;
    if (!surveyUtf8(text, hasPunctuation_).mayChange) return std::nullopt;
    if (findFolded(text)) return 0;
    return std::nullopt;
}

std::string textAround(std::string_view text, std::size_t offset, std::size_t radius) {
    const auto [begin, end] = boundsAround(text, offset, radius);
    return std::string(text.substr(begin, end - begin));
}

}  // namespace tavrin
