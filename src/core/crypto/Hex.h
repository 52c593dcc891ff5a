#pragma once
// Lowercase hexadecimal text: two digits per byte from "0123456789abcdef",
// high nibble first, no separators.

#include "core/base/Bytes.h"

#include <optional>
#include <string>
#include <string_view>

namespace tavrin {

std::string hexLower(std::span<const std::uint8_t> bytes);

// Strict inverse of hexLower: even length, lowercase digits only.
std::optional<Bytes> hexDecodeLower(std::string_view text);

}  // namespace tavrin
