/*
 * Raw text passes through one chain of checks here: parseModelReply cuts the JSON object out of a
 * model's reply and checks its shape, then hands plain strings to validated, which trims, measures
 * and filters them. A failure at either stage comes back as the error value of std::expected.
 * Trimming comes before measuring throughout, so surrounding white space neither counts towards a
 * limit nor ends up in the result. The functions keep no state between calls.
 */
#include "sources/apps/ApplicationPurposeDraft.h"

#include "core/text/Graphemes.h"
#include "sources/apps/ApplicationSuggestionCatalog.h"
#include "sources/apps/AsciiCase.h"

#include <nlohmann/json.hpp>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <array>
#include <set>

namespace tavrin {
namespace {

constexpr std::string_view nameRefusal = "这个应用名称不能用于补用途。";
constexpr std::array<char32_t, 7> lineBreaks = {0x0A, 0x0B, 0x0C, 0x0D, 0x85, 0x2028, 0x2029};

bool isAllowedText(std::string_view text) {
    for (const std::string_view fragment : {"/", "\\", ":", "文件"}) {
        if (text.find(fragment) != std::string_view::npos) return false;
    }
    const std::string lower = lowercased(text);
    return lower.find("http") == std::string::npos && lower.find("www.") == std::string::npos;
}

bool hasLineBreak(std::string_view text) {
    // Testing only the first code point of each cluster is enough: Unicode segmentation breaks
    // around control characters and separators, so a line break starts its own cluster. The one
    // pair kept together is CR LF, which begins with CR and is therefore found.
    for (const std::string_view cluster : graphemeClusters(text)) {
        const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(cluster.data(), static_cast<int32_t>(cluster.size())));
        if (unicode.isEmpty()) continue;
        const UChar32 first = unicode.char32At(0);
        for (const char32_t c : lineBreaks) {
            if (static_cast<UChar32>(c) == first) return true;
        }
    }
    return false;
}

// Both bounds are inclusive, and an empty text counts as 0, so any low bound of 1 or more refuses
// it.
bool lengthWithin(std::string_view text, std::size_t low, std::size_t high) {
    const std::size_t count = graphemeCount(text);
    return count >= low && count <= high;
}

}  // namespace

std::string trimmedText(std::string_view text) {
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    int32_t start = 0;
    int32_t end = unicode.length();
    while (start < end && u_isUWhiteSpace(unicode.char32At(start))) start = unicode.moveIndex32(start, 1);
    // Moves back by whole code points, because stepping by UTF-16 units could land inside a
    // surrogate pair. A text of white space only has start == end already and gives an empty
    // string.
    while (end > start) {
        const int32_t previous = unicode.moveIndex32(end, -1);
        if (!u_isUWhiteSpace(unicode.char32At(previous))) break;
        end = previous;
    }
    std::string out;
    unicode.tempSubStringBetween(start, end).toUTF8String(out);
    return out;
}

std::expected<std::string, ApplicationPurposeError> ApplicationPurposeDraft::validatedApplicationName(std::string_view name) {
    const std::string trimmed = trimmedText(name);
    const bool valid = lengthWithin(trimmed, 1, 80) && !hasLineBreak(trimmed) &&
                       trimmed.find('/') == std::string::npos && lowercased(trimmed).find("http") == std::string::npos;
    if (!valid) return std::unexpected(ApplicationPurposeError::invalidConfiguration(std::string(nameRefusal)));
    return trimmed;
}

std::expected<ApplicationPurposeDraft, ApplicationPurposeError> ApplicationPurposeDraft::validated(
    std::string_view title, const std::vector<std::string>& phrases) {
    const std::string cleanTitle = trimmedText(title);
    if (!lengthWithin(cleanTitle, 2, 20) || !isAllowedText(cleanTitle)) {
        return std::unexpected(ApplicationPurposeError::invalidResponse());
    }
    ApplicationPurposeDraft draft{cleanTitle, {}};
    std::set<std::string> seen;
    for (const std::string& phrase : phrases) {
        // The limit counts kept phrases, not those offered. With six phrases of which the second
        // is too long and the third repeats the first, the first, fourth, fifth and sixth are
        // kept.
        if (draft.phrases.size() == 4) break;
        std::string clean = trimmedText(phrase);
        if (!lengthWithin(clean, 2, 12) || !isAllowedText(clean)) continue;
        // The normalised form serves only to detect repeats; the trimmed spelling is what gets
        // stored. Inserting after the length and content tests keeps a refused phrase from
        // blocking a later acceptable one.
        if (!seen.insert(ApplicationSuggestionCatalog::normalizedPhrase(clean)).second) continue;
        draft.phrases.push_back(std::move(clean));
    }
    if (draft.phrases.empty()) return std::unexpected(ApplicationPurposeError::invalidResponse());
    return draft;
}

std::expected<ApplicationPurposeDraft, ApplicationPurposeError> ApplicationPurposeDraft::parseModelReply(std::string_view reply) {
    const std::string trimmed = trimmedText(reply);
    const auto open = trimmed.find('{');
    const auto close = trimmed.rfind('}');
    // Text such as "} {" has its last closing brace before its first opening one; without this
    // test the length computed below would wrap around.
    if (open == std::string::npos || close == std::string::npos || close < open) {
        return std::unexpected(ApplicationPurposeError::invalidResponse());
    }
    // The false argument turns parse exceptions off, so bad input yields a discarded value to test
    // for.
    const nlohmann::json value = nlohmann::json::parse(trimmed.substr(open, close - open + 1), nullptr, false);
    if (value.is_discarded()) return std::unexpected(ApplicationPurposeError{ApplicationPurposeError::Kind::malformedJSON, {}, {}});
    // Size 2 together with both names present means that no further member exists.
    if (!value.is_object() || value.size() != 2 || !value.contains("title") || !value.contains("phrases")) {
        return std::unexpected(ApplicationPurposeError::invalidResponse());
    }
    const auto& title = value.at("title");
    const auto& phrases = value.at("phrases");
    if (!title.is_string() || !phrases.is_array()) return std::unexpected(ApplicationPurposeError::invalidResponse());
    std::vector<std::string> texts;
    for (const auto& phrase : phrases) {
        // One element that is not a string refuses the whole reply, whereas a string that breaks
        // the limits is merely skipped by validated.
        if (!phrase.is_string()) return std::unexpected(ApplicationPurposeError::invalidResponse());
        texts.push_back(phrase.get<std::string>());
    }
    return validated(title.get<std::string>(), texts);
}

}  // namespace tavrin
