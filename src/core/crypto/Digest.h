#pragma once
// SHA-256 and HMAC-SHA256 (OpenSSL 3). Pure functions, any thread, no
// allocation beyond OpenSSL's own. They cannot fail on valid arguments; an
// OpenSSL failure here means a broken installation and aborts the process.

#include "core/base/Bytes.h"

#include <array>

namespace tavrin {

using Digest256 = std::array<std::uint8_t, 32>;

Digest256 sha256(std::span<const std::uint8_t> data);
Digest256 hmacSha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data);

}  // namespace tavrin
