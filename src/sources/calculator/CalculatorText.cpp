/*
 * Converts text between UTF-8 and UTF-32 and offers the character tests, trimming, searching and
 * replacing that work on the UTF-32 form. The three trimming functions differ only in the
 * predicate they hand to one shared loop, and they return views into the caller's buffer, which
 * must outlive the result. Replacing and removing build new strings instead. Character properties
 * and grapheme boundaries come from ICU, and no state is kept between calls.
 */
#include "sources/calculator/CalculatorText.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <memory>

namespace tavrin::calculator_text {

std::u32string toUtf32(std::string_view utf8) {
    std::u32string out;
    // The byte count is an upper bound, since each code point takes at least one byte.
    out.reserve(utf8.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const auto length = static_cast<std::int32_t>(utf8.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c = 0;
        // Advances i past the sequence it read and makes c negative when that is ill-formed, so
        // the bytes 41 FF 42 become A, U+FFFD, B.
        U8_NEXT(bytes, i, length, c);
        out.push_back(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
    }
    return out;
}

std::string toUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (const char32_t c : text) {
        std::uint8_t buffer[4];
        std::int32_t n = 0;
        UBool error = false;
        U8_APPEND(buffer, n, 4, static_cast<UChar32>(c), error);
        // Set for a value with no UTF-8 form: a surrogate such as 0xD800, or anything above
        // 0x10FFFF.
        if (error) {
            n = 0;
            U8_APPEND_UNSAFE(buffer, n, 0xFFFD);
        }
        out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
    }
    return out;
}

bool isWhiteSpace(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

bool isLineBreak(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isNumeric(char32_t c) {
    return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

namespace {

template <typename Drop>
std::u32string_view trimmedBy(std::u32string_view text, Drop drop) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && drop(text[begin])) ++begin;
    while (end > begin && drop(text[end - 1])) --end;
    // When every character is dropped, begin meets end and the view is empty.
    return text.substr(begin, end - begin);
}

}  // namespace

std::u32string_view trimmed(std::u32string_view text) { return trimmedBy(text, isWhiteSpace); }

std::u32string_view trimmedSpacesOnly(std::u32string_view text) {
    return trimmedBy(text, [](char32_t c) { return isWhiteSpace(c) && !isLineBreak(c); });
}

std::u32string_view trimmed(std::u32string_view text, std::u32string_view extra) {
    return trimmedBy(text, [extra](char32_t c) { return isWhiteSpace(c) || extra.find(c) != std::u32string_view::npos; });
}

bool contains(std::u32string_view text, std::u32string_view part) { return text.find(part) != std::u32string_view::npos; }
bool contains(std::u32string_view text, char32_t c) { return text.find(c) != std::u32string_view::npos; }

std::u32string replacingAll(std::u32string_view text, std::u32string_view from, std::u32string_view to) {
    std::u32string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (true) {
        const std::size_t hit = text.find(from, pos);
        if (hit == std::u32string_view::npos) break;
        out.append(text.substr(pos, hit - pos));
        out.append(to);
        // Resumes after the match in the source, so inserted text is never searched again:
        // replacing "aa" with "a" in "aaa" gives "aa".
        pos = hit + from.size();
    }
    out.append(text.substr(pos));
    return out;
}

std::u32string removingAll(std::u32string_view text, char32_t c) {
    std::u32string out;
    out.reserve(text.size());
    for (const char32_t x : text) {
        if (x != c) out.push_back(x);
    }
    return out;
}

std::size_t characterCount(std::u32string_view text) {
    const icu::UnicodeString s = icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(text.data()),
                                                                static_cast<std::int32_t>(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Without an iterator the count falls back to code points, which is never less than the number
    // of clusters.
    if (U_FAILURE(status)) return text.size();
    // The iterator keeps referring to s, so s has to live as long as it does.
    it->setText(s);
    std::size_t count = 0;
    // Each step lands on the end of one cluster, and the start boundary is not counted. An "e"
    // followed by a combining accent counts as 1, and empty text as 0.
    for (std::int32_t p = it->next(); p != icu::BreakIterator::DONE; p = it->next()) ++count;
    return count;
}

}  // namespace tavrin::calculator_text
