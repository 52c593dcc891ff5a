#include "sources/bookmarks/NetscapeBookmarkParser.h"

#include "core/text/Utf8.h"
#include "core/websearch/WhitespaceTrimming.h"
#include "sources/bookmarks/BookmarkFileReading.h"
#include "sources/bookmarks/BookmarkIdentitySet_p.h"

#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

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

constexpr std::string_view mainPattern =
    "(?is)<h3\\b[^>]{0,500}>([^<]{0,400})</h3>|<a\\b([^>]{0,4000})>([^<]{0,2000})</a>|</dl\\b[^>]{0,200}>";
constexpr std::string_view numericReferencePattern = "(?i)&#(x[0-9a-f]+|[0-9]+);";
constexpr std::string_view attributeSuffix = "\\s*=\\s*(?:[\\\"]([^\\\"]+)[\\\"]|'([^']+)'|([^\\s>]+))";

// A compiled pattern shared by every call; matchers are made per call.
std::unique_ptr<icu::RegexPattern> compile(std::string_view pattern) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), 0, parseError, status));
    if (U_FAILURE(status)) return nullptr;
    return compiled;
}

const icu::RegexPattern* mainRegex() {
    static const std::unique_ptr<icu::RegexPattern> pattern = compile(mainPattern);
    return pattern.get();
}

const icu::RegexPattern* numericReferenceRegex() {
    static const std::unique_ptr<icu::RegexPattern> pattern = compile(numericReferencePattern);
    return pattern.get();
}

std::string toUTF8(const icu::UnicodeString& text) {
    std::string result;
    text.toUTF8String(result);
    return result;
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    std::string result;
    result.reserve(text.size());
    std::size_t start = 0;
    for (std::size_t found; (found = text.find(from, start)) != std::string::npos; start = found + from.size()) {
        result.append(text, start, found - start);
        result.append(to);
    }
    result.append(text, start);
    return result;
}

// The text decoded as UTF-8, else as UTF-16 (byte-order mark honoured,
// little-endian without one); nothing when it is neither.
std::optional<icu::UnicodeString> decodeDocument(std::span<const std::uint8_t> bytes) {
    const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (isValidUtf8(raw)) return icu::UnicodeString::fromUTF8(raw);
    if (bytes.size() % 2 != 0) return std::nullopt;
    bool bigEndian = false;
    std::size_t start = 0;
    if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        bigEndian = true;
        start = 2;
    } else if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        start = 2;
    }
    icu::UnicodeString text;
    for (std::size_t index = start; index < bytes.size(); index += 2) {
        const auto unit = static_cast<char16_t>(bigEndian ? (bytes[index] << 8) | bytes[index + 1]
                                                          : (bytes[index + 1] << 8) | bytes[index]);
        text.append(unit);
    }
    // Unpaired surrogates mean the bytes were not UTF-16 either.
    for (int32_t index = 0; index < text.length();) {
        UChar32 scalar = text.char32At(index);
        if (U_IS_SURROGATE(scalar)) return std::nullopt;
        index += U16_LENGTH(scalar);
    }
    return text;
}

struct NetscapeState {
    Uuid sourceID;
    std::vector<std::string> openFolders;
    int nodes = 0;
    BrowserBookmarkParseResult result;
    detail::BookmarkIdentitySet seen;
};

std::optional<Error> handleHeading(NetscapeState& state, const icu::UnicodeString& group) {
    std::string name(trimmingWhitespaceAndNewlines(decodeHTMLEntities(toUTF8(group))));
    if (name.size() > maximumNameBytes) return Error::limitExceeded;
    if (state.openFolders.size() >= maximumOpenFolders) return Error::limitExceeded;
    state.openFolders.push_back(name.empty() ? std::string(unnamedFolder) : std::move(name));
    return std::nullopt;
}

std::optional<Error> handleLink(NetscapeState& state, const icu::UnicodeString& attributes,
                                const icu::UnicodeString& textGroup) {
    const std::string text = decodeHTMLEntities(toUTF8(textGroup));
    if (text.size() > maximumNameBytes) return Error::limitExceeded;
    std::optional<std::string> href = attributeValue("href", toUTF8(attributes));
    std::optional<Url> url = href ? sanitizedBookmarkURL(*href) : std::nullopt;
    if (!url) {
        ++state.result.skippedUnsafeURLs;
        return std::nullopt;
    }
    std::string title(trimmingWhitespaceAndNewlines(text));
    if (title.empty()) title = *url->host();
    if (title.empty()) title = untitledBookmark;
    if (!state.seen.insert(BrowserBookmarkRoot::other, state.openFolders, title, url->text())) {
        ++state.result.skippedDuplicates;
        return std::nullopt;
    }
    state.result.bookmarks.push_back(ImportedBrowserBookmark{.sourceID = state.sourceID,
                                                             .title = std::move(title),
                                                             .folders = state.openFolders,
                                                             .root = BrowserBookmarkRoot::other,
                                                             .url = std::move(*url)});
    return std::nullopt;
}

}  // namespace

BrowserBookmarkParsing parseNetscapeHTML(std::span<const std::uint8_t> bytes, const Uuid& sourceID,
                                         const CancellationToken& cancellation) {
    std::optional<icu::UnicodeString> text = decodeDocument(bytes);
    if (!text) return std::unexpected(Error::invalidDocument);
    icu::UnicodeString lowered(*text);
    lowered.toLower(icu::Locale::getRoot());
    if (lowered.indexOf(u"netscape-bookmark-file") < 0 && lowered.indexOf(u"<dt>") < 0) {
        return std::unexpected(Error::unsupportedFormat);
    }
    const icu::RegexPattern* pattern = mainRegex();
    if (pattern == nullptr) return std::unexpected(Error::invalidDocument);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(*text, status));
    if (U_FAILURE(status)) return std::unexpected(Error::invalidDocument);

    NetscapeState state{.sourceID = sourceID};
    while (matcher->find(status) && U_SUCCESS(status)) {
        if (cancellation.isCancelled()) return std::unexpected(Error::cancelled);
        const bool heading = matcher->start(1, status) >= 0;
        const bool link = matcher->start(2, status) >= 0;
        if (!heading && !link) {
            if (!state.openFolders.empty()) state.openFolders.pop_back();
            continue;
        }
        if (++state.nodes > maximumNodes) return std::unexpected(Error::limitExceeded);
        std::optional<Error> error = heading ? handleHeading(state, matcher->group(1, status))
                                             : handleLink(state, matcher->group(2, status), matcher->group(3, status));
        if (error) return std::unexpected(*error);
    }
    if (U_FAILURE(status)) return std::unexpected(Error::invalidDocument);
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
    const icu::RegexPattern* pattern = numericReferenceRegex();
    if (pattern == nullptr || text.find("&#") == std::string::npos) return text;

    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(unicode, status));
    struct Replacement {
        int32_t start, end;
        UChar32 scalar;
    };
    std::vector<Replacement> replacements;
    while (U_SUCCESS(status) && matcher->find(status)) {
        const std::string body = toUTF8(matcher->group(1, status));
        const bool hex = body[0] == 'x' || body[0] == 'X';
        const std::string digits = hex ? body.substr(1) : body;
        std::uint64_t value = 0;
        bool fits = digits.size() <= (hex ? 8u : 10u);
        for (char c : digits) {
            if (!fits) break;
            value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(std::isdigit(static_cast<unsigned char>(c))
                                                                            ? c - '0'
                                                                            : std::tolower(c) - 'a' + 10);
        }
        fits = fits && value <= 0xFFFFFFFFull;
        if (!fits || (value >= 0xD800 && value <= 0xDFFF) || value >= 0x110000) continue;
        replacements.push_back({matcher->start(status), matcher->end(status), static_cast<UChar32>(value)});
    }
    for (auto it = replacements.rbegin(); it != replacements.rend(); ++it) {
        unicode.replace(it->start, it->end - it->start, icu::UnicodeString(it->scalar));
    }
    return toUTF8(unicode);
}

std::optional<std::string> attributeValue(std::string_view name, std::string_view attributes) {
    thread_local std::string cachedName;
    thread_local std::unique_ptr<icu::RegexPattern> cached;
    if (!cached || cachedName != name) {
        cached = compile("(?i)\\b\\Q" + std::string(name) + "\\E" + std::string(attributeSuffix));
        cachedName = name;
    }
    if (!cached) return std::nullopt;
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(attributes);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(cached->matcher(text, status));
    if (U_FAILURE(status) || !matcher->find(status) || U_FAILURE(status)) return std::nullopt;
    for (int group = 1; group <= 3; ++group) {
        if (matcher->start(group, status) >= 0) return decodeHTMLEntities(toUTF8(matcher->group(group, status)));
    }
    return std::nullopt;
}

}  // namespace tavrin
