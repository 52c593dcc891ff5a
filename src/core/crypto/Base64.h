#pragma once
// Strict Base64 (RFC 4648 standard alphabet, padded). Decoding rejects any
// character outside the alphabet, white space included, wrong padding and
// non-zero trailing bits.

#include "core/base/Bytes.h"

#include <optional>
#include <string>
#include <string_view>

namespace tavrin {

std::string base64Encode(std::span<const std::uint8_t> bytes);
std::optional<Bytes> base64Decode(std::string_view text);

}  // namespace tavrin
