/*
 * Creates, copies, compares and wipes a 32-byte key; both factories hand one out only after all
 * its bytes are set.
 */
#include "core/crypto/SymmetricKey.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>

namespace tavrin {

std::expected<SymmetricKey, CryptoError> SymmetricKey::random() {
    SymmetricKey key;
    if (RAND_bytes(key.bytes_.data(), static_cast<int>(kSize)) != 1) {
        return std::unexpected(CryptoError::randomUnavailable);
    }
    return key;
}

std::optional<SymmetricKey> SymmetricKey::fromBytes(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != kSize) return std::nullopt;
    SymmetricKey key;
    std::copy(bytes.begin(), bytes.end(), key.bytes_.begin());
    return key;
}

// The old key needs no separate wipe: the fixed-size array is overwritten in place.
SymmetricKey& SymmetricKey::operator=(const SymmetricKey& other) {
    bytes_ = other.bytes_;
    return *this;
}

// A plain memset here could be optimised away, since nothing reads the bytes afterwards.
SymmetricKey::~SymmetricKey() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }

bool SymmetricKey::operator==(const SymmetricKey& other) const {
    // Takes the same time wherever the first difference lies.
    return CRYPTO_memcmp(bytes_.data(), other.bytes_.data(), kSize) == 0;
}

}  // namespace tavrin
