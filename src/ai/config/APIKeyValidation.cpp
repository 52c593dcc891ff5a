/*
 * Trims key text, refuses it when nothing is left, and scans the rest for control and format
 * characters. Both public checks end in that scan; the one for typed input puts a byte limit
 * before it.
 */
#include "ai/config/APIKeyValidation.h"

#include "core/text/WhitespaceTrimming.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace tavrin {

namespace {

bool hasControlCharacter(std::string_view text) {
    std::int32_t offset = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    while (offset < length) {
        UChar32 c = 0;
        // Moves offset past one code point and makes c negative for an ill-formed sequence, so the
        // loop advances on broken bytes too.
        U8_NEXT(text.data(), offset, length, c);
        if (c < 0) return true;  // not UTF-8 at all
        const auto type = u_charType(c);
        if (type == U_CONTROL_CHAR || type == U_FORMAT_CHAR) return true;
    }
    return false;
}

std::expected<std::string, AIClientError> checked(std::string_view trimmed) {
    if (hasControlCharacter(trimmed)) {
        return std::unexpected(AIClientError::invalidConfiguration("API Key 包含无效字符，请重新复制。"));
    }
    return std::string(trimmed);
}

}  // namespace

std::expected<std::string, AIClientError> validateAPIKey(std::string_view text) {
    const std::string_view trimmed = trimmingWhitespaceAndNewlines(text);
    if (trimmed.empty()) return std::unexpected(AIClientError::of(AIClientError::Kind::missingAPIKey));
    return checked(trimmed);
}

std::expected<std::string, AIClientError> validateAPIKeyInput(std::string_view text) {
    const std::string_view trimmed = trimmingWhitespaceAndNewlines(text);
    if (trimmed.empty()) return std::unexpected(AIClientError::of(AIClientError::Kind::missingAPIKey));
    // Measured in bytes after trimming, so blanks around the key don't count: 4096 bytes pass,
    // 4097 are refused.
    if (trimmed.size() > maximumAPIKeyInputBytes) {
        return std::unexpected(AIClientError::invalidConfiguration("API Key 过长，请检查复制内容后重试。"));
    }
    return checked(trimmed);
}

}  // namespace tavrin
