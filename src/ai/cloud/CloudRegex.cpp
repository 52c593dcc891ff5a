/*
 * Runs ICU regular expressions over UTF-8 text and builds patterns that match given text
 * literally. The constructor compiles a pattern once and keeps it only if compilation succeeds;
 * the three lookups test for that first and otherwise report no match. Each lookup converts its
 * text to UTF-16 and makes its own matcher, so the compiled pattern is the only state they share.
 * `first` and `all` run the same loop with different limits, while `search` stops at a yes or no.
 */
#include "ai/cloud/CloudRegex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <limits>

namespace tavrin {

std::string regexLiteral(std::string_view text) {
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    std::string pattern;
    pattern.reserve(text.size() * 2);
    // Steps by code point, not by UTF-16 unit, so a character outside the basic plane becomes one
    // escape instead of two surrogate halves. For example "c++" becomes `c\x{2B}\x{2B}`.
    for (int32_t i = 0; i < unicode.length();) {
        const UChar32 c = unicode.char32At(i);
        i += U16_LENGTH(c);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            pattern += static_cast<char>(c);
            continue;
        }
        // The longest escape, `\x{10FFFF}`, takes 10 characters and a terminator, so 16 bytes are
        // enough.
        char escaped[16];
        std::snprintf(escaped, sizeof escaped, "\\x{%X}", static_cast<unsigned>(c));
        pattern += escaped;
    }
    return pattern;
}

CloudRegex::CloudRegex(std::string_view pattern, Case matching) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    const auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size())));
    pattern_.reset(icu::RegexPattern::compile(unicode, matching == Case::insensitive ? UREGEX_CASE_INSENSITIVE : 0,
                                              parseError, status));
    if (U_FAILURE(status)) pattern_.reset();
}

// Defined here because the header only forward-declares `icu::RegexPattern`, and `unique_ptr`
// needs the complete type to delete it.
CloudRegex::~CloudRegex() = default;
CloudRegex::CloudRegex(CloudRegex&&) noexcept = default;

namespace {

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace

namespace {

// The matches of `pattern` in `text`, at most `limit` of them.
std::vector<CloudRegex::Match> matchesOf(const icu::RegexPattern& pattern, std::string_view text, std::size_t limit) {
    std::vector<CloudRegex::Match> matches;
    const auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(unicode, status));
    if (U_FAILURE(status)) return matches;
    // The limit is tested before `find`, so a limit of 1 never searches for a second match.
    while (matches.size() < limit && matcher->find(status) && U_SUCCESS(status)) {
        CloudRegex::Match match;
        const int32_t start = matcher->start(status);
        const int32_t end = matcher->end(status);
        // `start` and `end` count UTF-16 units of `unicode`, not bytes of `text`, so the pieces
        // must be cut from `unicode` and then converted back.
        match.text = utf8(unicode.tempSubString(start, end - start));
        match.following = utf8(unicode.tempSubString(end));
        for (int32_t group = 1; group <= matcher->groupCount(); ++group) {
            // A start of -1 means the group took no part in the match. It is stored as nullopt,
            // distinct from a group that matched an empty string, and keeps later groups at their
            // own index: group n is at `groups[n - 1]`.
            if (matcher->start(group, status) < 0) {
                match.groups.emplace_back();
            } else {
                match.groups.emplace_back(utf8(matcher->group(group, status)));
            }
        }
        matches.push_back(std::move(match));
        // An empty match at the very end is kept, then the loop stops, since no further match can
        // follow it.
        if (end == start && end >= unicode.length()) break;
    }
    return matches;
}

}  // namespace

std::vector<CloudRegex::Match> CloudRegex::all(std::string_view text) const {
    if (!pattern_) return {};
    return matchesOf(*pattern_, text, std::numeric_limits<std::size_t>::max());
}

std::optional<CloudRegex::Match> CloudRegex::first(std::string_view text) const {
    if (!pattern_) return std::nullopt;
    auto matches = matchesOf(*pattern_, text, 1);
    if (matches.empty()) return std::nullopt;
    return std::move(matches.front());
}

bool CloudRegex::search(std::string_view text) const {
    if (!pattern_) return false;
    const auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(unicode, status));
    if (U_FAILURE(status)) return false;
    const bool found = matcher->find(status);
    return U_SUCCESS(status) && found;
}

}  // namespace tavrin
