#include "sources/bookmarks/NetscapeBookmarkParser.h"

#include "core/text/Utf8.h"
#include "core/text/WhitespaceTrimming.h"
#include "sources/bookmarks/BookmarkFileReading.h"
#include "sources/bookmarks/BookmarkIdentitySet_p.h"

#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace tavrin {

namespace {

using Error = BrowserBookmarkImportError;

constexpr int maximumNodes = 10000;
constexpr std::size_t maximumNameBytes = 2048;
constexpr std::size_t maximumOpenFolders = 32;
constexpr std::string_view unnamedFolder = "未命名文件夹";
constexpr std::string_view untitledBookmark = "网页书签";

// The document is read by one forward scan over its UTF-8 bytes that finds
// exactly what this case-insensitive pattern finds, match after match:
//
//   <h3\b[^>]{0,500}>([^<]{0,400})</h3>  |  <a\b([^>]{0,4000})>([^<]{0,2000})</a>  |  </dl\b[^>]{0,200}>
//
// Every part is decided at its first chance ([^>] runs end at the first
// ">", [^<] runs at the first "<"), so no alternative ever needs to back
// up, and the bounds count characters, not bytes. The only letters are
// ASCII ones, which no other character folds to, and "\b" after the tag
// name is the boundary between a word character and the next one (a mark
// or format character continues the word). Attribute values are found the
// same way; see attributeValue below.
constexpr std::size_t headingAttributes = 500;
constexpr std::size_t headingText = 400;
constexpr std::size_t linkAttributes = 4000;
constexpr std::size_t linkText = 2000;
constexpr std::size_t closingAttributes = 200;
// Bytes scanned between two looks at the cancellation.
constexpr std::size_t cancellationInterval = 4096;

char32_t codePointAt(std::string_view text, std::size_t position, std::size_t* next = nullptr) {
    auto offset = static_cast<std::int32_t>(position);
    UChar32 scalar = 0;
    U8_NEXT(text.data(), offset, static_cast<std::int32_t>(text.size()), scalar);
    if (next != nullptr) *next = static_cast<std::size_t>(offset);
    return static_cast<char32_t>(scalar);
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A word character as the regular expressions' "\b" and "\w" know it.
bool isWordCharacter(char32_t c) {
    if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    if (c == 0x200C || c == 0x200D) return true;
    const auto scalar = static_cast<UChar32>(c);
    return u_hasBinaryProperty(scalar, UCHAR_ALPHABETIC) ||
           (U_GET_GC_MASK(scalar) & (U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK)) != 0;
}

// Marks and format characters, which never start or end a word.
bool continuesWord(char32_t c) {
    if (c < 0x80) return false;
    const auto scalar = static_cast<UChar32>(c);
    return u_hasBinaryProperty(scalar, UCHAR_GRAPHEME_EXTEND) || u_charType(scalar) == U_FORMAT_CHAR;
}

// White space as "\s" knows it.
bool isSpace(char32_t c) {
    if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

// "\b" at `position` right after a word character: the next character is
// neither a word character nor one that continues the word.
bool boundaryAfterWord(std::string_view text, std::size_t position) {
    if (position >= text.size()) return false;  // nothing can follow; the caller's match fails anyway
    const char32_t next = codePointAt(text, position);
    return !continuesWord(next) && !isWordCharacter(next);
}

// "\b" before a character of the given wordness at `position`: compares it
// with the nearest earlier character that does not continue a word.
bool boundaryBefore(std::string_view text, std::size_t position, bool nextIsWord) {
    auto offset = static_cast<std::int32_t>(position);
    bool previousIsWord = false;
    while (offset > 0) {
        UChar32 scalar = 0;
        U8_PREV(text.data(), 0, offset, scalar);
        const auto c = static_cast<char32_t>(scalar);
        if (!continuesWord(c)) {
            previousIsWord = isWordCharacter(c);
            break;
        }
    }
    return previousIsWord != nextIsWord;
}

// The first `byte` at or after a position, for positions that only move
// forward: a search reaches no further than the byte it finds, and the
// next one starts past the last, so one scan of the document costs at most
// one pass over it whatever its content. `byte` is ASCII, so it never sits
// inside a longer character.
class NextByteFinder {
public:
    explicit NextByteFinder(char byte) : byte_(byte) {}

    std::size_t find(std::string_view text, std::size_t from) {
        if (from > text.size()) return std::string_view::npos;
        if (searched_ && from >= searchedFrom_ && (found_ == std::string_view::npos || found_ >= from)) return found_;
        const void* hit = std::memchr(text.data() + from, byte_, text.size() - from);
        found_ = hit == nullptr ? std::string_view::npos
                                : static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
        searchedFrom_ = from;
        searched_ = true;
        return found_;
    }

private:
    char byte_;
    bool searched_ = false;
    std::size_t searchedFrom_ = 0;
    std::size_t found_ = 0;
};

// The number of characters before a position, kept for one position that
// moves mostly forward: each call counts only the bytes the position moved
// over.
class CharacterCursor {
public:
    std::size_t charactersBefore(std::string_view text, std::size_t position) {
        for (; position_ < position; ++position_) count_ += (static_cast<unsigned char>(text[position_]) & 0xC0) != 0x80;
        for (; position_ > position; --position_) count_ -= (static_cast<unsigned char>(text[position_ - 1]) & 0xC0) != 0x80;
        return count_;
    }

private:
    std::size_t position_ = 0;
    std::size_t count_ = 0;
};

// What one scan keeps between matches so that finding a bounded run's end
// costs no more than the bytes the scan moves over.
struct ScanCursors {
    NextByteFinder closingBracket{'>'};
    NextByteFinder openingBracket{'<'};
    CharacterCursor closingFrom, closingAt, openingFrom, openingAt;
};

// The position of the first `byte` at or after `from` when at most `bound`
// characters come before it; npos otherwise.
std::size_t findWithin(std::string_view text, std::size_t from, NextByteFinder& finder, CharacterCursor& fromCursor,
                       CharacterCursor& atCursor, std::size_t bound) {
    const std::size_t position = finder.find(text, from);
    if (position == std::string_view::npos) return position;
    if (position - from > bound &&
        atCursor.charactersBefore(text, position) - fromCursor.charactersBefore(text, from) > bound) {
        return std::string_view::npos;
    }
    return position;
}

// Whether `text` holds `lowered` (ASCII, lower case) at `position`, ASCII
// letters in any case.
bool hasFoldedAt(std::string_view text, std::size_t position, std::string_view lowered) {
    if (position > text.size() || text.size() - position < lowered.size()) return false;
    for (std::size_t i = 0; i < lowered.size(); ++i) {
        if (asciiLower(text[position + i]) != lowered[i]) return false;
    }
    return true;
}

// Whether the lower-cased text holds `needle` (ASCII, lower case). Besides
// the ASCII capitals, the Kelvin sign is the one character whose lower case
// is an ASCII letter ("k") that a needle can use.
bool lowerCasedContains(std::string_view text, std::string_view needle) {
    constexpr std::string_view kelvin = "\xE2\x84\xAA";
    for (std::size_t start = 0; start < text.size(); ++start) {
        std::size_t at = start;
        std::size_t matched = 0;
        while (matched < needle.size() && at < text.size()) {
            if (asciiLower(text[at]) == needle[matched]) {
                ++at;
            } else if (needle[matched] == 'k' && text.substr(at, kelvin.size()) == kelvin) {
                at += kelvin.size();
            } else {
                break;
            }
            ++matched;
        }
        if (matched == needle.size()) return true;
    }
    return false;
}

// `scalar` is a Unicode scalar value.
void appendUTF8(std::string& out, char32_t scalar) {
    char buffer[U8_MAX_LENGTH];
    std::int32_t length = 0;
    U8_APPEND_UNSAFE(buffer, length, static_cast<UChar32>(scalar));
    out.append(buffer, static_cast<std::size_t>(length));
}

// The text as UTF-8: the bytes themselves when they are UTF-8, else their
// UTF-16 reading (byte-order mark honoured, little-endian without one);
// nothing when they are neither.
std::optional<std::string> decodeUTF16(std::span<const std::uint8_t> bytes) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    bool bigEndian = false;
    std::size_t start = 0;
    if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        bigEndian = true;
        start = 2;
    } else if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        start = 2;
    }
    auto unitAt = [&](std::size_t index) {
        return static_cast<char16_t>(bigEndian ? (bytes[index] << 8) | bytes[index + 1]
                                               : (bytes[index + 1] << 8) | bytes[index]);
    };
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t index = start; index < bytes.size(); index += 2) {
        const char16_t unit = unitAt(index);
        if (!U16_IS_SURROGATE(unit)) {
            appendUTF8(text, unit);
            continue;
        }
        // Unpaired surrogates mean the bytes were not UTF-16 either.
        if (!U16_IS_LEAD(unit) || index + 2 >= bytes.size()) return std::nullopt;
        const char16_t trail = unitAt(index + 2);
        if (!U16_IS_TRAIL(trail)) return std::nullopt;
        appendUTF8(text, static_cast<char32_t>(U16_GET_SUPPLEMENTARY(unit, trail)));
        index += 2;
    }
    return text;
}

// One match of the document pattern.
struct Match {
    enum class Kind { heading, link, closing } kind;
    std::string_view first;   // heading text, or link attributes
    std::string_view second;  // link text
    std::size_t end = 0;
};

std::optional<Match> matchAt(std::string_view text, std::size_t at, ScanCursors& cursors) {
    constexpr auto npos = std::string_view::npos;
    const auto closingWithin = [&](std::size_t from, std::size_t bound) {
        return findWithin(text, from, cursors.closingBracket, cursors.closingFrom, cursors.closingAt, bound);
    };
    const auto openingWithin = [&](std::size_t from, std::size_t bound) {
        return findWithin(text, from, cursors.openingBracket, cursors.openingFrom, cursors.openingAt, bound);
    };
    const auto lower = [&](std::size_t i) { return i < text.size() ? asciiLower(text[i]) : '\0'; };
    if (lower(at + 1) == 'h' && lower(at + 2) == '3' && boundaryAfterWord(text, at + 3)) {
        const std::size_t close = closingWithin(at + 3, headingAttributes);
        if (close == npos) return std::nullopt;
        const std::size_t end = openingWithin(close + 1, headingText);
        if (end == npos || !hasFoldedAt(text, end, "</h3>")) return std::nullopt;
        return Match{Match::Kind::heading, text.substr(close + 1, end - close - 1), {}, end + 5};
    }
    if (lower(at + 1) == 'a' && boundaryAfterWord(text, at + 2)) {
        const std::size_t close = closingWithin(at + 2, linkAttributes);
        if (close == npos) return std::nullopt;
        const std::size_t end = openingWithin(close + 1, linkText);
        if (end == npos || !hasFoldedAt(text, end, "</a>")) return std::nullopt;
        return Match{Match::Kind::link, text.substr(at + 2, close - at - 2), text.substr(close + 1, end - close - 1),
                     end + 4};
    }
    if (lower(at + 1) == '/' && lower(at + 2) == 'd' && lower(at + 3) == 'l' && boundaryAfterWord(text, at + 4)) {
        const std::size_t close = closingWithin(at + 4, closingAttributes);
        if (close == npos) return std::nullopt;
        return Match{Match::Kind::closing, {}, {}, close + 1};
    }
    return std::nullopt;
}

// Where the scan goes on after a comment or the raw text of a script or
// style element starting at `at`, as a browser reads them: a comment ends
// at the first "-->" (an unclosed one runs to the end), a script or style
// element at the first closing tag of its name, in any case; none when no
// such content starts at `at`.
std::optional<std::size_t> endOfSkippedContent(std::string_view text, std::size_t at) {
    constexpr auto npos = std::string_view::npos;
    if (text.substr(at, 4) == "<!--") {
        const std::size_t end = text.find("-->", at + 2);
        return end == npos ? text.size() : end + 3;
    }
    const auto endsTagName = [&](std::size_t i) {
        if (i >= text.size()) return true;
        const char c = text[i];
        return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
    };
    for (const std::string_view name : {std::string_view("script"), std::string_view("style")}) {
        if (!hasFoldedAt(text, at + 1, name) || !endsTagName(at + 1 + name.size())) continue;
        for (std::size_t close = text.find("</", at + 1 + name.size()); close != npos; close = text.find("</", close + 2)) {
            if (hasFoldedAt(text, close + 2, name) && endsTagName(close + 2 + name.size())) return close;
        }
        return text.size();
    }
    return std::nullopt;
}

struct NetscapeState {
    Uuid sourceID;
    std::vector<std::string> openFolders;
    int nodes = 0;
    BrowserBookmarkParseResult result;
    detail::BookmarkIdentitySet seen;
};

std::optional<Error> handleHeading(NetscapeState& state, std::string_view group) {
    const std::string decoded = decodeHTMLEntities(group);
    std::string name(trimmingWhitespaceAndNewlines(decoded));
    if (name.size() > maximumNameBytes) return Error::limitExceeded;
    if (state.openFolders.size() >= maximumOpenFolders) return Error::limitExceeded;
    state.openFolders.push_back(name.empty() ? std::string(unnamedFolder) : std::move(name));
    return std::nullopt;
}

std::optional<Error> handleLink(NetscapeState& state, std::string_view attributes, std::string_view textGroup) {
    const std::string text = decodeHTMLEntities(textGroup);
    if (text.size() > maximumNameBytes) return Error::limitExceeded;
    std::optional<std::string> href = attributeValue("href", attributes);
    std::optional<Url> url = href ? sanitizedBookmarkURL(*href) : std::nullopt;
    if (!url) {
        ++state.result.skippedUnsafeURLs;
        return std::nullopt;
    }
    std::string title(trimmingWhitespaceAndNewlines(text));
    if (title.empty()) title = *url->host();
    if (title.empty()) title = untitledBookmark;
    state.seen.append(state.result, ImportedBrowserBookmark{.sourceID = state.sourceID,
                                                            .title = std::move(title),
                                                            .folders = state.openFolders,
                                                            .root = BrowserBookmarkRoot::other,
                                                            .url = std::move(*url)});
    return std::nullopt;
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    std::size_t found = text.find(from);
    if (found == std::string::npos) return text;
    std::string result;
    result.reserve(text.size());
    std::size_t start = 0;
    for (; found != std::string::npos; start = found + from.size(), found = text.find(from, start)) {
        result.append(text, start, found - start);
        result.append(to);
    }
    result.append(text, start);
    return result;
}

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }
bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// The scalar of a numeric reference's digits, or none when it does not fit
// in 32 bits or is no Unicode scalar.
std::optional<char32_t> referencedScalar(std::string_view digits, bool hex) {
    if (digits.size() > (hex ? 8u : 10u)) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        value = value * (hex ? 16 : 10) +
                static_cast<std::uint64_t>(isDecimalDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    if (value > 0xFFFFFFFFull || (value >= 0xD800 && value <= 0xDFFF) || value >= 0x110000) return std::nullopt;
    return static_cast<char32_t>(value);
}

// HTML's named character references: every name browsers know, sorted by
// its bytes, with the one or two characters it stands for. A name ends in
// ";" except the legacy ones, which browsers also take without it.
struct NamedCharacterReference {
    std::string_view name;
    char32_t first;
    char32_t second;  // 0 when the name stands for one character
};

#include "NamedCharacterReferences.inc"

const NamedCharacterReference* namedCharacterReference(std::string_view name) {
    const auto* end = std::end(namedCharacterReferences);
    const auto* found = std::lower_bound(std::begin(namedCharacterReferences), end, name,
                                         [](const NamedCharacterReference& r, std::string_view n) { return r.name < n; });
    return found != end && found->name == name ? found : nullptr;
}

bool isAsciiAlphanumeric(char c) {
    return (c >= '0' && c <= '9') || (asciiLower(c) >= 'a' && asciiLower(c) <= 'z');
}

// The longest reference name that `text` (what follows "&") starts with, as
// a browser matches it: names are letters and digits, ending in ";" unless
// legacy, so only the run of letters and digits with the ";" after it, or a
// beginning of that run no longer than a legacy name, can be one. At most
// seven look-ups of the sorted table for each "&".
const NamedCharacterReference* longestReferenceAt(std::string_view text) {
    std::size_t run = 0;
    while (run < text.size() && run < longestReferenceName && isAsciiAlphanumeric(text[run])) ++run;
    if (run == 0) return nullptr;
    if (run < text.size() && text[run] == ';') {
        if (const auto* reference = namedCharacterReference(text.substr(0, run + 1))) return reference;
    }
    for (std::size_t length = std::min(run, longestLegacyReferenceName); length > 0; --length) {
        if (const auto* reference = namedCharacterReference(text.substr(0, length))) return reference;
    }
    return nullptr;
}

// A numeric reference's value as a browser takes it: nothing is no
// character (U+FFFD), nor is a surrogate or a value past U+10FFFF, and the
// C1 range means the Windows-1252 characters.
char32_t browserReferencedScalar(std::uint64_t value) {
    constexpr char16_t windows1252[32] = {
        0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0xFFFD;
    if (value >= 0x80 && value <= 0x9F) return windows1252[value - 0x80];
    return static_cast<char32_t>(value);
}

// Character references in an attribute value, read as browsers read them:
// numeric references with or without ";", and the named references above,
// the longest name that matches; a name without ";" followed by "=" or a
// letter or digit stays as written ("&copy=1" in a URL's query is not
// "©=1"), and so does an "&" that starts no known name ("&hellipx;").
std::string decodeAttributeReferences(std::string_view text) {
    if (text.find('&') == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t amp = text.find('&', at);
        if (amp == std::string_view::npos) break;
        out.append(text, at, amp - at);
        at = amp + 1;
        if (at < text.size() && text[at] == '#') {
            const bool hex = at + 1 < text.size() && (text[at + 1] | 0x20) == 'x';
            std::size_t digits = at + (hex ? 2 : 1);
            std::uint64_t value = 0;
            const std::size_t start = digits;
            for (; digits < text.size() && (hex ? isHexDigit(text[digits]) : isDecimalDigit(text[digits])); ++digits) {
                const char c = text[digits];
                value = std::min<std::uint64_t>(value * (hex ? 16 : 10) +
                                                    static_cast<std::uint64_t>(isDecimalDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10),
                                                0x110000);
            }
            if (digits == start) {
                out.push_back('&');
                continue;
            }
            appendUTF8(out, browserReferencedScalar(value));
            at = digits < text.size() && text[digits] == ';' ? digits + 1 : digits;
            continue;
        }
        const NamedCharacterReference* reference = longestReferenceAt(text.substr(at));
        if (!reference) {
            out.push_back('&');
            continue;
        }
        const std::size_t after = at + reference->name.size();
        if (!reference->name.ends_with(';') && after < text.size() &&
            (text[after] == '=' || isAsciiAlphanumeric(text[after]))) {
            out.push_back('&');
            continue;
        }
        appendUTF8(out, reference->first);
        if (reference->second != 0) appendUTF8(out, reference->second);
        at = after;
    }
    out.append(text, at);
    return out;
}

// Names of one or more ASCII letters, digits, "-", "_" or ":" starting
// with a letter or digit are matched by the scan; any other name through
// the regular expression itself.
bool isPlainAttributeName(std::string_view name) {
    const auto alphanumeric = [](char c) { return (c >= '0' && c <= '9') || (asciiLower(c) >= 'a' && asciiLower(c) <= 'z'); };
    if (name.empty() || !alphanumeric(name[0])) return false;
    return std::all_of(name.begin(), name.end(), [&](char c) { return alphanumeric(c) || c == '-' || c == '_' || c == ':'; });
}

constexpr std::string_view attributeSuffix = "\\s*=\\s*(?:[\\\"]([^\\\"]+)[\\\"]|'([^']+)'|([^\\s>]+))";

std::optional<std::string> attributeValueByPattern(std::string_view name, std::string_view attributes) {
    thread_local std::string cachedName;
    thread_local std::unique_ptr<icu::RegexPattern> cached;
    if (!cached || cachedName != name) {
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError{};
        cached.reset(icu::RegexPattern::compile(
            icu::UnicodeString::fromUTF8("(?i)\\b\\Q" + std::string(name) + "\\E" + std::string(attributeSuffix)), 0,
            parseError, status));
        if (U_FAILURE(status)) cached.reset();
        cachedName = name;
    }
    if (!cached) return std::nullopt;
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(attributes);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(cached->matcher(text, status));
    if (U_FAILURE(status) || !matcher->find(status) || U_FAILURE(status)) return std::nullopt;
    for (int group = 1; group <= 3; ++group) {
        if (matcher->start(group, status) >= 0) {
            std::string value;
            matcher->group(group, status).toUTF8String(value);
            return decodeAttributeReferences(value);
        }
    }
    return std::nullopt;
}

}  // namespace

BrowserBookmarkParsing parseNetscapeHTML(std::span<const std::uint8_t> bytes, const Uuid& sourceID,
                                         const CancellationToken& cancellation) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::optional<std::string> decoded;
    if (!isValidUtf8(text)) {
        decoded = decodeUTF16(bytes);
        if (!decoded) return std::unexpected(Error::invalidDocument);
        text = *decoded;
    }
    if (!lowerCasedContains(text, "netscape-bookmark-file") && !lowerCasedContains(text, "<dt>")) {
        return std::unexpected(Error::unsupportedFormat);
    }

    NetscapeState state{.sourceID = sourceID};
    ScanCursors cursors;
    std::size_t nextCancellationCheck = 0;
    for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at)) {
        if (at >= nextCancellationCheck) {
            if (cancellation.isCancelled()) return std::unexpected(Error::cancelled);
            nextCancellationCheck = at + cancellationInterval;
        }
        if (const std::optional<std::size_t> skipped = endOfSkippedContent(text, at)) {
            at = *skipped;
            continue;
        }
        const std::optional<Match> match = matchAt(text, at, cursors);
        if (!match) {
            ++at;
            continue;
        }
        at = match->end;
        if (match->kind == Match::Kind::closing) {
            if (!state.openFolders.empty()) state.openFolders.pop_back();
            continue;
        }
        if (++state.nodes > maximumNodes) return std::unexpected(Error::limitExceeded);
        std::optional<Error> error = match->kind == Match::Kind::heading
                                         ? handleHeading(state, match->first)
                                         : handleLink(state, match->first, match->second);
        if (error) return std::unexpected(*error);
    }
    return std::move(state.result);
}

std::string decodeHTMLEntities(std::string_view input) {
    std::string text(input);
    if (text.find('&') == std::string::npos) return text;
    text = replaceAll(std::move(text), "&amp;", "&");
    text = replaceAll(std::move(text), "&lt;", "<");
    text = replaceAll(std::move(text), "&gt;", ">");
    text = replaceAll(std::move(text), "&quot;", "\"");
    text = replaceAll(std::move(text), "&#39;", "'");
    if (text.find("&#") == std::string::npos) return text;
    // The references are read in the text's well-formed copy (bytes that
    // are not UTF-8 each become U+FFFD), as a regular expression over it
    // would; "&#", the digits, "x" and ";" are ASCII, so the scan is bytes.
    if (!isValidUtf8(text)) {
        std::string wellFormed;
        icu::UnicodeString::fromUTF8(text).toUTF8String(wellFormed);
        text = std::move(wellFormed);
    }
    std::string result;
    result.reserve(text.size());
    std::size_t copied = 0;
    for (std::size_t at = text.find("&#"); at != std::string::npos; at = text.find("&#", at)) {
        const std::size_t body = at + 2;
        const bool hex = body < text.size() && (text[body] | 0x20) == 'x';
        const std::size_t digitsStart = hex ? body + 1 : body;
        std::size_t digitsEnd = digitsStart;
        while (digitsEnd < text.size() && (hex ? isHexDigit(text[digitsEnd]) : isDecimalDigit(text[digitsEnd]))) {
            ++digitsEnd;
        }
        if (digitsEnd == digitsStart || digitsEnd >= text.size() || text[digitsEnd] != ';') {
            at += 1;
            continue;
        }
        if (const std::optional<char32_t> scalar =
                referencedScalar(std::string_view(text).substr(digitsStart, digitsEnd - digitsStart), hex)) {
            result.append(text, copied, at - copied);
            appendUTF8(result, *scalar);
            copied = digitsEnd + 1;
        }
        at = digitsEnd + 1;
    }
    result.append(text, copied);
    return result;
}

std::optional<std::string> attributeValue(std::string_view name, std::string_view attributes) {
    if (!isPlainAttributeName(name) || !isValidUtf8(attributes)) return attributeValueByPattern(name, attributes);
    // "\b", the name in any case, "\s*=\s*", then a non-empty value in
    // double quotes, in single quotes, or a run of characters that are
    // neither white space nor ">". Each part is decided at its first
    // chance, so the first position where all of them hold is the match.
    const auto skipSpaces = [&](std::size_t at) {
        while (at < attributes.size()) {
            std::size_t next = 0;
            if (!isSpace(codePointAt(attributes, at, &next))) break;
            at = next;
        }
        return at;
    };
    for (std::size_t at = 0; at + name.size() <= attributes.size(); ++at) {
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i) same = asciiLower(attributes[at + i]) == asciiLower(name[i]);
        if (!same || !boundaryBefore(attributes, at, true)) continue;
        std::size_t value = skipSpaces(at + name.size());
        if (value >= attributes.size() || attributes[value] != '=') continue;
        value = skipSpaces(value + 1);
        if (value >= attributes.size()) continue;
        if (const char quote = attributes[value]; quote == '"' || quote == '\'') {
            const std::size_t close = attributes.find(quote, value + 1);
            if (close != std::string_view::npos && close > value + 1) {
                return decodeAttributeReferences(attributes.substr(value + 1, close - value - 1));
            }
        }
        std::size_t end = value;
        while (end < attributes.size()) {
            std::size_t next = 0;
            const char32_t c = codePointAt(attributes, end, &next);
            if (c == '>' || isSpace(c)) break;
            end = next;
        }
        if (end > value) return decodeAttributeReferences(attributes.substr(value, end - value));
    }
    return std::nullopt;
}

}  // namespace tavrin
