#include "sources/files/FileQueryRegex_p.h"

#include "core/text/Utf8.h"
#include "sources/files/FileQueryText_p.h"

#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace tavrin::file_query {

namespace {

// In ICU's units of 10,000 saved backtracking states.
constexpr int32_t kStepLimit = 5;

// What ICU's "\s" matches, and a little more (both definitions it has
// used): a prefilter may only ever let more texts through.
bool isSpace(UChar32 c) {
    if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
    if (u_isUWhiteSpace(c)) return true;
    const auto type = u_charType(c);
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

// Whether the text holds a white-space character: every such character is
// ASCII or starts with one of these byte pairs, and only those are decoded.
bool containsSpace(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length; ++i) {
        const uint8_t b = bytes[i];
        if (b < 0x80) {
            if (b == ' ' || (b >= '\t' && b <= '\r')) return true;
            continue;
        }
        if (i + 1 == length) break;
        const uint8_t next = bytes[i + 1];
        if ((b == 0xC2 && (next == 0x85 || next == 0xA0)) || (b == 0xE1 && (next == 0x9A || next == 0xA0)) ||
            (b == 0xE2 && (next == 0x80 || next == 0x81)) || (b == 0xE3 && next == 0x80)) {
            // "。" and "、" start with E3 80 as well: decode before deciding.
            int32_t at = i;
            UChar32 c;
            U8_NEXT(bytes, at, length, c);
            if (c >= 0 && isSpace(c)) return true;
        }
    }
    return false;
}

// The text without the white space at its end.
std::string_view withoutTrailingSpace(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    auto end = static_cast<int32_t>(text.size());
    while (end > 0) {
        int32_t before = end;
        UChar32 c;
        U8_PREV_OR_FFFD(bytes, 0, before, c);
        if (!isSpace(c)) break;
        end = before;
    }
    return text.substr(0, static_cast<std::size_t>(end));
}

// The text as UTF-16 (ICU matches UTF-16 text directly, several times
// faster than through a UTF-8 text iterator) with the UTF-8 byte offset of
// every UTF-16 index, so matches are reported in the caller's offsets.
// Ill-formed UTF-8 reads as U+FFFD per maximal ill-formed part, as ICU's
// UTF-8 text iterator reads it.
struct Utf16Text {
    std::string source;
    std::u16string units;
    icu::UnicodeString text;             // read-only alias of `units`
    std::vector<std::uint32_t> offsets;  // text.length() + 1 entries

    std::size_t byteOffset(int32_t index) const { return offsets[static_cast<std::size_t>(index)]; }
    // The UTF-16 index where the last `characters` code points begin.
    int32_t tailStart(std::size_t characters) const {
        int32_t at = text.length();
        for (std::size_t counted = 0; at > 0 && counted < characters; ++counted) at = text.moveIndex32(at, -1);
        return at;
    }
};

// The parser matches many patterns against the same text in a row: the
// last conversion on this thread is kept.
const Utf16Text& utf16(std::string_view text) {
    thread_local Utf16Text last;
    thread_local bool filled = false;
    if (filled && last.source == text) return last;
    last.source.assign(text);
    // At most one UTF-16 unit per byte: written in place, then cut to size.
    last.units.resize(text.size());
    last.offsets.resize(text.size() + 1);
    char16_t* units = last.units.data();
    std::uint32_t* offsets = last.offsets.data();
    std::size_t count = 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        const int32_t begin = i;
        if (bytes[i] < 0x80) {
            units[count] = bytes[i];
            offsets[count++] = static_cast<std::uint32_t>(begin);
            ++i;
            continue;
        }
        UChar32 c;
        U8_NEXT_OR_FFFD(bytes, i, length, c);
        if (c <= 0xFFFF) {
            units[count] = static_cast<char16_t>(c);
            offsets[count++] = static_cast<std::uint32_t>(begin);
        } else {
            units[count] = static_cast<char16_t>(U16_LEAD(c));
            offsets[count++] = static_cast<std::uint32_t>(begin);
            units[count] = static_cast<char16_t>(U16_TRAIL(c));
            offsets[count++] = static_cast<std::uint32_t>(begin);
        }
    }
    offsets[count] = static_cast<std::uint32_t>(text.size());
    last.units.resize(count);
    last.offsets.resize(count + 1);
    last.text.setTo(false, last.units.data(), static_cast<int32_t>(last.units.size()));
    filled = true;
    return last;
}

// Where the search of a pattern with a tail window starts: the byte offset
// of the window in a well-formed text, so that only the window is converted
// (searching the window alone is searching a region of the whole text with
// ICU's default opaque, anchoring bounds). Ill-formed text is converted
// whole and the window set as a region, as before.
std::optional<std::size_t> tailWindowStart(std::string_view text, std::size_t characters) {
    std::size_t at = text.size();
    for (std::size_t counted = 0; at > 0 && counted < characters; ++counted) {
        do {
            --at;
        } while (at > 0 && (static_cast<uint8_t>(text[at]) & 0xC0) == 0x80);
    }
    // The window starts with a lead byte, which the forward reading of any
    // bytes before it never takes into an ill-formed sequence: a well-formed
    // window reads the same alone as in the whole text.
    if (!isValidUtf8(text.substr(at))) return std::nullopt;
    return at;
}

}  // namespace

FileQueryRegex::FileQueryRegex(std::string_view pattern, bool caseInsensitive, std::size_t tailWindow,
                               Prefilter prefilter)
    : tailWindow_(tailWindow), prefilter_(std::move(prefilter)) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
        icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size()))),
        caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0, parseError, status));
    if (U_SUCCESS(status)) pattern_ = std::move(compiled);
}

FileQueryRegex::~FileQueryRegex() = default;

bool FileQueryRegex::mayMatch(std::string_view text) const {
    const auto& f = prefilter_;
    if (!f.containsAny.empty() && std::none_of(f.containsAny.begin(), f.containsAny.end(), [&](std::string_view literal) {
            return contains(text, literal);
        })) {
        return false;
    }
    if (!f.endsWithAny.empty()) {
        const std::string_view trimmed = withoutTrailingSpace(text);
        if (std::none_of(f.endsWithAny.begin(), f.endsWithAny.end(),
                         [&](std::string_view literal) { return trimmed.ends_with(literal); })) {
            return false;
        }
    }
    if (f.containsWhiteSpace && !containsSpace(text)) return false;
    return !f.holds || f.holds(text);
}

std::optional<RegexMatch> FileQueryRegex::first(std::string_view text) const {
    if (!pattern_ || !mayMatch(text)) return std::nullopt;
    if (tailWindow_ > 0) {
        if (const auto start = tailWindowStart(text, tailWindow_); start && *start > 0) {
            auto match = inWindow(text.substr(*start));
            if (match) {
                match->begin += *start;
                match->end += *start;
            }
            return match;
        }
    }
    return inWindow(text);
}

std::optional<RegexMatch> FileQueryRegex::inWindow(std::string_view text) const {
    const Utf16Text& input = utf16(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(input.text, status));
    if (U_FAILURE(status)) return std::nullopt;
    matcher->setTimeLimit(kStepLimit, status);
    if (tailWindow_ > 0) matcher->region(input.tailStart(tailWindow_), input.text.length(), status);
    if (!matcher->find(status) || U_FAILURE(status)) return std::nullopt;
    RegexMatch match;
    match.begin = input.byteOffset(matcher->start(status));
    match.end = input.byteOffset(matcher->end(status));
    const int32_t count = matcher->groupCount();
    match.groups.reserve(static_cast<std::size_t>(count));
    for (int32_t g = 1; g <= count; ++g) {
        const int32_t begin = matcher->start(g, status);
        const int32_t end = matcher->end(g, status);
        if (U_FAILURE(status) || begin < 0) {
            match.groups.emplace_back(std::nullopt);
            continue;
        }
        const std::size_t from = input.byteOffset(begin);
        match.groups.emplace_back(std::string(text.substr(from, input.byteOffset(end) - from)));
    }
    if (U_FAILURE(status)) return std::nullopt;
    return match;
}

std::optional<RegexMatch> FileQueryRegex::whole(std::string_view text) const {
    auto match = first(text);
    if (!match || match->begin != 0 || match->end != text.size()) return std::nullopt;
    return match;
}

bool FileQueryRegex::search(std::string_view text) const { return first(text).has_value(); }

std::string FileQueryRegex::replacingAll(std::string_view text, std::string_view replacement) const {
    if (!pattern_ || !mayMatch(text)) return std::string(text);
    if (tailWindow_ > 0) {
        if (const auto start = tailWindowStart(text, tailWindow_); start && *start > 0) {
            std::string out(text.substr(0, *start));
            out += replacingAllInWindow(text.substr(*start), replacement, false);
            return out;
        }
    }
    return replacingAllInWindow(text, replacement, true);
}

std::string FileQueryRegex::replacingAllInWindow(std::string_view text, std::string_view replacement,
                                                 bool windowed) const {
    const Utf16Text& input = utf16(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(input.text, status));
    if (U_FAILURE(status)) return std::string(text);
    matcher->setTimeLimit(kStepLimit, status);
    std::size_t regionStart = 0;
    if (tailWindow_ > 0 && windowed) {
        const int32_t start = input.tailStart(tailWindow_);
        regionStart = input.byteOffset(start);
        matcher->region(start, input.text.length(), status);
    }
    std::string out(text.substr(0, regionStart));
    std::size_t copied = regionStart;
    while (matcher->find(status) && U_SUCCESS(status)) {
        const auto begin = input.byteOffset(matcher->start(status));
        const auto end = input.byteOffset(matcher->end(status));
        out.append(text.substr(copied, begin - copied));
        out.append(replacement);
        copied = end;
    }
    out.append(text.substr(copied));
    return out;
}

}  // namespace tavrin::file_query
