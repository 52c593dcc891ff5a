#include "core/crypto/SecureRandom.h"

#include <sys/random.h>

#include <cerrno>

namespace tavrin {

std::expected<Bytes, CryptoError> secureRandomBytes(std::size_t count) {
    Bytes out(count);
    if (count == 0) return out;
    // The kernel's generator: the same source OpenSSL seeds from, without
    // setting up OpenSSL's own generator (about 5 ms) for the few bytes the
    // first frame needs (the start's write check names its temporary file).
    std::size_t filled = 0;
    while (filled < count) {
        const ssize_t got = ::getrandom(out.data() + filled, count - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(CryptoError::randomUnavailable);
        }
        filled += static_cast<std::size_t>(got);
    }
    return out;
}

}  // namespace tavrin
