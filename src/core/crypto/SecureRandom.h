#pragma once
// Bytes from the system's cryptographically secure random source (the
// kernel's, through getrandom). Any thread.

#include "core/base/Bytes.h"
#include "core/crypto/CryptoError.h"

#include <cstddef>
#include <expected>

namespace tavrin {

std::expected<Bytes, CryptoError> secureRandomBytes(std::size_t count);

}  // namespace tavrin
