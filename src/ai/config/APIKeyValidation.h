#pragma once
// Checks of API key text.
//
// `validateAPIKey`: trims white space and line breaks; empty gives
// `missingAPIKey`; a control or format character (Unicode categories Cc
// and Cf: a tab, a zero-width joiner) gives "API Key 包含无效字符，请重新复制。";
// otherwise the trimmed key. Used for keys read from the keyring and for
// the key the connection test was given.
//
// `validateAPIKeyInput`: the same for text the user typed that is saved or
// sent, and a trimmed key of more than 4096 UTF-8 bytes gives
// "API Key 过长，请检查复制内容后重试。" (checked before the characters).
//
// Pure; any thread. The key never appears in an error.

#include "ai/config/AIClientError.h"

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace tavrin {

inline constexpr std::size_t maximumAPIKeyInputBytes = 4096;

std::expected<std::string, AIClientError> validateAPIKey(std::string_view text);
std::expected<std::string, AIClientError> validateAPIKeyInput(std::string_view text);

}  // namespace tavrin
