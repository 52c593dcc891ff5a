#include "sources/bookmarks/NetscapeBookmarkParser.h"

#include "core/text/Utf8.h"
#include "core/websearch/WhitespaceTrimming.h"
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

// The position of the first `byte` at or after `from` when at most `bound`
// characters come before it; npos otherwise. `byte` is ASCII, so it never
// sits inside a longer character.
std::size_t findWithin(std::string_view text, std::size_t from, char byte, std::size_t bound) {
    if (from > text.size()) return std::string_view::npos;
    // A character takes at most four bytes.
    const std::size_t window = std::min(text.size() - from, bound * 4 + 1);
    const void* found = std::memchr(text.data() + from, byte, window);
    if (found == nullptr) return std::string_view::npos;
    const auto position = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
    if (position - from > bound) {
        std::size_t characters = 0;
        for (std::size_t i = from; i < position; ++i) {
            characters += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        }
        if (characters > bound) return std::string_view::npos;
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

std::optional<Match> matchAt(std::string_view text, std::size_t at) {
    constexpr auto npos = std::string_view::npos;
    const auto lower = [&](std::size_t i) { return i < text.size() ? asciiLower(text[i]) : '\0'; };
    if (lower(at + 1) == 'h' && lower(at + 2) == '3' && boundaryAfterWord(text, at + 3)) {
        const std::size_t close = findWithin(text, at + 3, '>', headingAttributes);
        if (close == npos) return std::nullopt;
        const std::size_t end = findWithin(text, close + 1, '<', headingText);
        if (end == npos || !hasFoldedAt(text, end, "</h3>")) return std::nullopt;
        return Match{Match::Kind::heading, text.substr(close + 1, end - close - 1), {}, end + 5};
    }
    if (lower(at + 1) == 'a' && boundaryAfterWord(text, at + 2)) {
        const std::size_t close = findWithin(text, at + 2, '>', linkAttributes);
        if (close == npos) return std::nullopt;
        const std::size_t end = findWithin(text, close + 1, '<', linkText);
        if (end == npos || !hasFoldedAt(text, end, "</a>")) return std::nullopt;
        return Match{Match::Kind::link, text.substr(at + 2, close - at - 2), text.substr(close + 1, end - close - 1),
                     end + 4};
    }
    if (lower(at + 1) == '/' && lower(at + 2) == 'd' && lower(at + 3) == 'l' && boundaryAfterWord(text, at + 4)) {
        const std::size_t close = findWithin(text, at + 4, '>', closingAttributes);
        if (close == npos) return std::nullopt;
        return Match{Match::Kind::closing, {}, {}, close + 1};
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
            return decodeHTMLEntities(value);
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
    for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at)) {
        const std::optional<Match> match = matchAt(text, at);
        if (!match) {
            ++at;
            continue;
        }
        at = match->end;
        if (cancellation.isCancelled()) return std::unexpected(Error::cancelled);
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
                return decodeHTMLEntities(attributes.substr(value + 1, close - value - 1));
            }
        }
        std::size_t end = value;
        while (end < attributes.size()) {
            std::size_t next = 0;
            const char32_t c = codePointAt(attributes, end, &next);
            if (c == '>' || isSpace(c)) break;
            end = next;
        }
        if (end > value) return decodeHTMLEntities(attributes.substr(value, end - value));
    }
    return std::nullopt;
}

}  // namespace tavrin
