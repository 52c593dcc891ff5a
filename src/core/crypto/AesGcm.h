#pragma once
// AES-256-GCM in the combined layout used by every sealed file:
//
//     nonce (12 bytes) | ciphertext (same length as the plaintext) | tag (16 bytes)
//
// `sealAesGcm` draws a fresh random nonce for every call. `openAesGcm`
// checks the tag before returning anything: a wrong key, a changed byte or a
// truncated box is `authenticationFailed` or `invalidSealedBox`, never
// garbage. Optional associated data is authenticated but not stored.
// Pure functions; any thread.

#include "core/base/Bytes.h"
#include "core/crypto/CryptoError.h"
#include "core/crypto/SymmetricKey.h"

#include <array>
#include <expected>

namespace tavrin {

inline constexpr std::size_t kAesGcmNonceSize = 12;
inline constexpr std::size_t kAesGcmTagSize = 16;

std::expected<Bytes, CryptoError> sealAesGcm(const SymmetricKey& key, std::span<const std::uint8_t> plaintext,
                                             std::span<const std::uint8_t> associatedData = {});

// Sealing with a caller-chosen nonce, for known-answer checks. Never reuse a
// nonce with the same key.
std::expected<Bytes, CryptoError> sealAesGcm(const SymmetricKey& key, std::span<const std::uint8_t> plaintext,
                                             const std::array<std::uint8_t, kAesGcmNonceSize>& nonce,
                                             std::span<const std::uint8_t> associatedData);

std::expected<Bytes, CryptoError> openAesGcm(const SymmetricKey& key, std::span<const std::uint8_t> sealed,
                                             std::span<const std::uint8_t> associatedData = {});

}  // namespace tavrin
