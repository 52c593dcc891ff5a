/*
 * Wraps ICU's UTF-16 regular expressions for callers that hold UTF-32 text. Each call converts its
 * input, creates a matcher from the shared compiled pattern and, for the capturing calls, converts
 * the groups back. ICU errors are never reported to the caller: they come out as no match.
 */
#include "sources/calculator/IcuRegex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

namespace tavrin {
namespace {

icu::UnicodeString toUnicode(std::u32string_view text) {
    return icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(text.data()),
                                         static_cast<std::int32_t>(text.size()));
}

std::u32string toUtf32(const icu::UnicodeString& s) {
    std::u32string out;
    // An upper bound: a character outside the basic plane takes two UTF-16 units but gives one
    // element.
    out.reserve(static_cast<std::size_t>(s.length()));
    for (std::int32_t i = 0; i < s.length();) {
        const UChar32 c = s.char32At(i);
        out.push_back(static_cast<char32_t>(c));
        // Steps over both halves of a surrogate pair, so a character is never read twice.
        i += U16_LENGTH(c);
    }
    return out;
}

}  // namespace

IcuRegex::IcuRegex(std::string_view utf8Pattern, Options options) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    const std::uint32_t flags = options == Options::caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0;
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
        icu::UnicodeString::fromUTF8(icu::StringPiece(utf8Pattern.data(), static_cast<std::int32_t>(utf8Pattern.size()))),
        flags, parseError, status));
    // On failure `pattern_` stays null, which search() and match() test first.
    if (U_SUCCESS(status)) pattern_ = std::move(compiled);
}

// Defined here because the header only forward-declares RegexPattern, and unique_ptr needs the
// complete type to delete it.
IcuRegex::~IcuRegex() = default;

bool IcuRegex::search(std::u32string_view text) const {
    if (!pattern_) return false;
    const icu::UnicodeString input = toUnicode(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(input, status));
    if (U_FAILURE(status)) return false;
    const bool found = matcher->find(status);
    return U_SUCCESS(status) && found;
}

std::optional<std::vector<std::optional<std::u32string>>> IcuRegex::wholeMatch(std::u32string_view text) const {
    return match(text, true);
}

std::optional<std::vector<std::optional<std::u32string>>> IcuRegex::firstMatch(std::u32string_view text) const {
    return match(text, false);
}

std::optional<std::vector<std::optional<std::u32string>>> IcuRegex::match(std::u32string_view text,
                                                                           bool whole) const {
    if (!pattern_) return std::nullopt;
    // The matcher refers to this string rather than copying it, so it must be a named local that
    // outlives the matcher.
    const icu::UnicodeString input = toUnicode(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(input, status));
    if (U_FAILURE(status) || !matcher->find(status) || U_FAILURE(status)) return std::nullopt;
    // Both sides count UTF-16 units, so the converted input's length is compared, not that of
    // `text`.
    if (whole && (matcher->start(status) != 0 || matcher->end(status) != input.length())) return std::nullopt;
    std::vector<std::optional<std::u32string>> groups;
    for (std::int32_t g = 1; g <= matcher->groupCount(); ++g) {
        // ICU gives -1 for a group that took no part, which keeps it distinct from a group that
        // matched empty text.
        if (matcher->start(g, status) < 0) {
            groups.emplace_back(std::nullopt);
            continue;
        }
        groups.emplace_back(toUtf32(matcher->group(g, status)));
    }
    // ICU calls do nothing once `status` holds a failure, so this one check covers the whole loop.
    if (U_FAILURE(status)) return std::nullopt;
    return groups;
}

}  // namespace tavrin
