#include "core/crypto/SecureRandom.h"

#include "core/base/SystemRandom.h"

namespace tavrin {

std::expected<Bytes, CryptoError> secureRandomBytes(std::size_t count) {
    Bytes out(count);
    if (count == 0) return out;
    // The kernel's generator: the same source OpenSSL seeds from, without
    // setting up OpenSSL's own generator for the few bytes the first frame
    // needs (the start's write check names its temporary file).
    if (!fillFromSystemRandom(out)) return std::unexpected(CryptoError::randomUnavailable);
    return out;
}

}  // namespace tavrin
