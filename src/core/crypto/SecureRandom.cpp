#include "core/crypto/SecureRandom.h"

#include <openssl/rand.h>

#include <climits>

namespace tavrin {

std::expected<Bytes, CryptoError> secureRandomBytes(std::size_t count) {
    Bytes out(count);
    if (count == 0) return out;
    if (count > static_cast<std::size_t>(INT_MAX)) return std::unexpected(CryptoError::internalFailure);
    if (RAND_bytes(out.data(), static_cast<int>(count)) != 1) return std::unexpected(CryptoError::randomUnavailable);
    return out;
}

}  // namespace tavrin
