/*
 * Converts between UTF-8 and ICU strings and does the folding, trimming, splitting and pattern
 * work on the ICU side. Text is walked by whole code points, while offsets, including those in
 * `Match`, count UTF-16 units. The pattern functions share one compile step and keep no state
 * between calls. A pattern that fails to compile yields no match, so the replacing functions then
 * return their text unchanged.
 */
#include "ai/cloud/BookmarkLookupText_p.h"

#include <unicode/normalizer2.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>

#include <memory>

namespace tavrin::bookmark_text {

Text u16(std::string_view text) {
    return Text::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string utf8(const Text& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// Only characters whose decomposition is of the wide or narrow kind are mapped, so full-width "Ａ"
// becomes "A" and then "a", while "²" keeps its form. Case folding can lengthen the text ("ß"
// becomes "ss"), so offsets into the result do not fit the input.
Text fold(const Text& text) {
    UErrorCode status = U_ZERO_ERROR;
    // ICU owns this shared instance, so it must not be deleted. If it cannot be had, the status
    // check below keeps it from being used and only case is folded.
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    Text out;
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        i += U16_LENGTH(c);
        const auto type = u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE);
        Text mapped;
        if (U_SUCCESS(status) && (type == U_DT_WIDE || type == U_DT_NARROW) && nfkc->getDecomposition(c, mapped)) {
            out.append(mapped);
        } else {
            out.append(c);
        }
    }
    out.foldCase(U_FOLD_CASE_DEFAULT);
    return out;
}

// The tab is named separately because Unicode classes it as a control character. The no-break
// space and the ideographic space U+3000 are in the space category and count.
bool isWhite(UChar32 c) { return c == u'\t' || u_charType(c) == U_SPACE_SEPARATOR; }

namespace {

bool isNewline(UChar32 c) {
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Narrows a half-open range from both ends: for "  ab " it goes from 0–5 to 2–4. Text made up only
// of dropped characters ends with start equal to end and gives an empty result.
template <class Predicate>
Text trimming(const Text& text, Predicate drop) {
    int32_t start = 0;
    int32_t end = text.length();
    while (start < end) {
        const UChar32 c = text.char32At(start);
        if (!drop(c)) break;
        start += U16_LENGTH(c);
    }
    while (end > start) {
        // Steps back one code point, not one unit, so a surrogate pair is never cut in half.
        const int32_t previous = text.moveIndex32(end, -1);
        if (!drop(text.char32At(previous))) break;
        end = previous;
    }
    return Text(text, start, end - start);  // a copy: `text` may be a temporary
}

std::unique_ptr<icu::RegexPattern> compile(std::string_view pattern, Case matching) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError error;
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(u16(pattern), matching == Case::insensitive ? UREGEX_CASE_INSENSITIVE : 0, error, status));
    if (U_FAILURE(status)) return nullptr;
    return compiled;
}

}  // namespace

Text trimWhite(const Text& text) { return trimming(text, isWhite); }

Text trimWhiteAndNewlines(const Text& text) {
    return trimming(text, [](UChar32 c) { return isWhite(c) || isNewline(c); });
}

Text trimSpacesAndTabs(const Text& text) {
    return trimming(text, [](UChar32 c) { return c == u' ' || c == u'\t'; });
}

// A run of white space yields no empty pieces: "a  b" gives "a" and "b". Line breaks stay inside a
// piece.
std::vector<Text> splitAtWhite(const Text& text) {
    std::vector<Text> pieces;
    Text piece;
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        i += U16_LENGTH(c);
        if (isWhite(c)) {
            if (!piece.isEmpty()) pieces.push_back(piece);
            piece.remove();
        } else {
            piece.append(c);
        }
    }
    if (!piece.isEmpty()) pieces.push_back(piece);
    return pieces;
}

// Tabs and line feeds are control characters, so they count here too, as does the zero-width
// joiner.
bool containsUnsafeScalars(const Text& text) {
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        i += U16_LENGTH(c);
        const auto type = u_charType(c);
        if (type == U_CONTROL_CHAR || type == U_FORMAT_CHAR) return true;
    }
    return false;
}

bool matches(std::string_view pattern, const Text& text, Case matching) {
    auto compiled = compile(pattern, matching);
    if (!compiled) return false;
    UErrorCode status = U_ZERO_ERROR;
    // The matcher refers to both the pattern and `text` without copying them, so both must outlive
    // it.
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(text, status));
    if (U_FAILURE(status)) return false;
    const bool found = matcher->find(status);
    return U_SUCCESS(status) && found;
}

std::vector<Match> allMatches(std::string_view pattern, const Text& text) {
    std::vector<Match> out;
    auto compiled = compile(pattern, Case::sensitive);
    if (!compiled) return out;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(text, status));
    if (U_FAILURE(status)) return out;
    while (matcher->find(status) && U_SUCCESS(status)) {
        Match match;
        match.start = matcher->start(status);
        match.end = matcher->end(status);
        for (int32_t group = 1; group <= matcher->groupCount(); ++group) {
            // A negative start means the group took no part in the match. It is stored as nullopt,
            // which keeps it distinct from a group that matched empty text; `group1` is empty in
            // both cases.
            if (matcher->start(group, status) < 0) {
                match.groups.emplace_back();
            } else {
                match.groups.emplace_back(matcher->group(group, status));
            }
        }
        if (!match.groups.empty() && match.groups.front()) match.group1 = *match.groups.front();
        const bool empty = match.start == match.end;
        out.push_back(std::move(match));
        // An empty match at the end of the text is the last one possible, so the search stops
        // there.
        if (empty && out.back().end >= text.length()) break;
    }
    return out;
}

Text replacingAll(std::string_view pattern, const Text& text, const Text& replacement) {
    Text out = text;
    const auto found = allMatches(pattern, text);
    // Replaces from right to left, so the offsets still to be used stay valid when the length
    // changes. Replacing "-" by "::" in "a-b-c" changes offset 3 first, then offset 1, giving
    // "a::b::c".
    for (auto match = found.rbegin(); match != found.rend(); ++match) {
        out.replace(match->start, match->end - match->start, replacement);
    }
    return out;
}

Text replacingGroupOne(std::string_view pattern, const Text& text, const Text& replacement) {
    Text out = text;
    auto compiled = compile(pattern, Case::sensitive);
    if (!compiled) return out;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(text, status));
    if (U_FAILURE(status)) return out;
    std::vector<std::pair<int32_t, int32_t>> ranges;
    while (matcher->find(status) && U_SUCCESS(status)) {
        const int32_t start = matcher->start(1, status);
        // Matches in which group 1 took no part are left as they are.
        if (start >= 0) ranges.emplace_back(start, matcher->end(1, status));
    }
    for (auto range = ranges.rbegin(); range != ranges.rend(); ++range) {
        out.replace(range->first, range->second - range->first, replacement);
    }
    return out;
}

}  // namespace tavrin::bookmark_text
