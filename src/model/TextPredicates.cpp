/*
 * Answers small questions about a text for the search model. The two scalar tests share one UTF-8
 * walk that differs only in the condition handed to it, while the path test works on bytes after
 * trimming. No state is kept between calls, so they need no order.
 */
#include "model/TextPredicates_p.h"

#include "core/text/WhitespaceTrimming.h"

#include <unicode/utf8.h>

#include <cstdint>
#include <functional>

namespace tavrin::model_detail {

namespace {

// Calls `test` on each scalar until it answers true; invalid bytes are
// skipped.
bool anyScalar(std::string_view text, const std::function<bool(char32_t)>& test) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t offset = 0;
    while (offset < length) {
        UChar32 scalar = 0;
        // The macro moves offset itself, past malformed bytes too, where it yields a negative
        // scalar; that is why the loop always ends.
        U8_NEXT(bytes, offset, length, scalar);
        if (scalar >= 0 && test(static_cast<char32_t>(scalar))) return true;
    }
    return false;
}

bool isCJKIdeograph(char32_t scalar) {
    return (scalar >= 0x4E00 && scalar <= 0x9FFF) || (scalar >= 0x3400 && scalar <= 0x4DBF) ||
           (scalar >= 0x20000 && scalar <= 0x2FA1F);
}

// Only the text is folded, so the prefix must be given in lower case.
bool startsWithIgnoringASCIICase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

std::string trimmed(std::string_view text) { return std::string(trimmingWhitespaceAndNewlines(text)); }

bool containsCJKIdeograph(std::string_view text) { return anyScalar(text, isCJKIdeograph); }

bool containsNonASCIIScalar(std::string_view text) {
    return anyScalar(text, [](char32_t scalar) { return scalar > 0x7F; });
}

bool looksLikePath(std::string_view text) {
    std::string_view path = trimmingWhitespaceAndNewlines(text);
    // Each kind of quote is removed at most once per end, in list order, and the two ends need not
    // match: "'/tmp'" loses the double quotes first, then the single ones.
    for (std::string_view quote : {"\"", "'", "“", "”", "‘", "’"}) {
        if (path.starts_with(quote)) path.remove_prefix(quote.size());
        if (path.ends_with(quote)) path.remove_suffix(quote.size());
    }
    return path == "~" || path.starts_with("~/") || path.starts_with('/') || startsWithIgnoringASCIICase(path, "file://");
}

}  // namespace tavrin::model_detail
