/*
 * Walks UTF-8 text scalar by scalar with ICU's macros and builds trimming, letter tests and word
 * matching on top. scalarAt steps forward and scalarBefore steps back; both report the byte range
 * they consumed, and loops move by that range instead of a fixed width. Invalid bytes come out as
 * -1, which is tested before ICU is asked for a property.
 */
#include "core/query/UnicodeScan_p.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstring>

namespace tavrin::query_detail {

// `offset` must be below the size: U8_NEXT reads the first byte before it looks at the length.
Scalar scalarAt(std::string_view text, std::size_t offset) {
    int32_t i = static_cast<int32_t>(offset);
    const auto length = static_cast<int32_t>(text.size());
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, length, c);
    return Scalar{c < 0 ? -1 : c, offset, static_cast<std::size_t>(i)};
}

// U8_PREV moves `i` back to the first byte of the sequence, so `i` becomes the scalar's begin.
Scalar scalarBefore(std::string_view text, std::size_t end) {
    int32_t i = static_cast<int32_t>(end);
    UChar32 c = 0;
    U8_PREV(reinterpret_cast<const uint8_t*>(text.data()), 0, i, c);
    return Scalar{c < 0 ? -1 : c, static_cast<std::size_t>(i), end};
}

bool isWhitespaceOrNewline(int c) {
    if (c < 0) return false;
    // These are control, line and paragraph separator characters, outside category Zs, so the test
    // below would miss them.
    if (c == 0x09 || (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029) return true;
    return u_charType(c) == U_SPACE_SEPARATOR;
}

std::string_view trimmingWhitespace(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end) {
        const Scalar s = scalarAt(text, begin);
        if (!isWhitespaceOrNewline(s.codePoint)) break;
        begin = s.end;
    }
    // Text of white space alone is used up by the first loop, so this one does not run and the
    // result is empty.
    while (end > begin) {
        const Scalar s = scalarBefore(text, end);
        if (!isWhitespaceOrNewline(s.codePoint)) break;
        end = s.begin;
    }
    // The result points into `text`, whose storage must outlive it.
    return text.substr(begin, end - begin);
}

bool containsLetterOrNumber(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const Scalar s = scalarAt(text, i);
        if (s.codePoint >= 0) {
            // The mask has one bit set for the scalar's category, so a single AND covers all
            // subcategories of L and N.
            const auto mask = U_GET_GC_MASK(s.codePoint);
            if (mask & (U_GC_L_MASK | U_GC_N_MASK)) return true;
        }
        i = s.end;
    }
    return false;
}

bool isCharacterBoundary(std::string_view text, std::size_t offset) {
    // Both ends of the text count as boundaries, which also keeps scalarAt within range.
    if (offset == 0 || offset >= text.size()) return true;
    const int c = scalarAt(text, offset).codePoint;
    if (c < 0) return true;
    const auto kind = u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK);
    return kind != U_GCB_EXTEND && kind != U_GCB_ZWJ && kind != U_GCB_SPACING_MARK;
}

bool startsWithWord(std::string_view text, std::string_view word) {
    return !word.empty() && text.starts_with(word) && isCharacterBoundary(text, word.size());
}

bool endsWithWord(std::string_view text, std::string_view word) {
    // The boundary to check is in front of the word, since its end is the end of the text.
    return !word.empty() && text.ends_with(word) && isCharacterBoundary(text, text.size() - word.size());
}

namespace {

// The first occurrence of `word` at or after `from`. glibc's memmem: a
// first-byte scan (string_view::find) stops at every character of CJK text,
// whose characters share their first bytes.
std::size_t occurrence(std::string_view text, std::string_view word, std::size_t from) {
    // Without this, the unsigned subtraction below would wrap.
    if (from > text.size()) return std::string_view::npos;
    const void* at = ::memmem(text.data() + from, text.size() - from, word.data(), word.size());
    return at ? static_cast<std::size_t>(static_cast<const char*>(at) - text.data()) : std::string_view::npos;
}

}  // namespace

std::size_t findWord(std::string_view text, std::string_view word) {
    if (word.empty()) return std::string_view::npos;
    for (std::size_t at = occurrence(text, word, 0); at != std::string_view::npos;
         at = occurrence(text, word, at + 1)) {
        // A hit that splits a character is passed over and the search resumes one byte later, so
        // overlapping hits are still seen.
        if (isCharacterBoundary(text, at) && isCharacterBoundary(text, at + word.size())) return at;
    }
    return std::string_view::npos;
}

}  // namespace tavrin::query_detail
