/*
 * Cuts history texts to length and decides when two queries are the same. historyQuery trims and
 * then lets historyText cut between grapheme clusters, while isSameHistoryQuery compares the bytes
 * first and turns to ICU's NFC form only when they differ.
 */
#include "sources/history/HistoryText.h"

#include "core/text/Graphemes.h"
#include "core/text/WhitespaceTrimming.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace tavrin {
namespace {

// The NFC form of valid UTF-8 text; nothing for invalid UTF-8.
std::optional<icu::UnicodeString> canonicalForm(std::string_view text) {
    const auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    std::string roundTrip;
    unicode.toUTF8String(roundTrip);
    // ICU puts U+FFFD in place of ill-formed bytes, so a changed round trip reveals invalid input.
    // Without this check, two different broken strings could normalise to the same text and count
    // as one query.
    if (roundTrip != text) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::nullopt;
    icu::UnicodeString normalized = nfc->normalize(unicode, status);
    if (U_FAILURE(status)) return std::nullopt;
    return normalized;
}

}  // namespace

std::string historyText(std::string_view text) {
    const auto clusters = graphemeClusters(text);
    if (clusters.size() <= kHistoryTextLimit) return std::string(text);
    const std::string_view last = clusters[kHistoryTextLimit - 1];
    return std::string(text.substr(0, static_cast<std::size_t>(last.data() + last.size() - text.data())));
}

std::optional<std::string> historyQuery(std::string_view query) {
    const std::string_view trimmed = trimmingWhitespaceAndNewlines(query);
    if (trimmed.empty()) return std::nullopt;
    return historyText(trimmed);
}

bool isSameHistoryQuery(std::string_view a, std::string_view b) {
    if (a == b) return true;
    // For example, U+00E9 and "e" followed by U+0301 differ in bytes but share one NFC form, so
    // they match.
    auto left = canonicalForm(a);
    auto right = canonicalForm(b);
    return left && right && *left == *right;
}

}  // namespace tavrin
