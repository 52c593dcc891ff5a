/*
 * Seals and opens byte strings with AES-256-GCM through OpenSSL's EVP interface. The sealing
 * overload without a nonce draws one and hands over to the other, which lays out nonce, ciphertext
 * and tag in one buffer. Opening slices the buffer at the same offsets, decrypts, and releases the
 * plaintext only after the tag has matched. The associated data must be identical on both sides,
 * as it feeds the tag but is not stored.
 */
#include "core/crypto/AesGcm.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <memory>

namespace tavrin {
namespace {

// Frees the context on each return path; EVP_CIPHER_CTX_free also clears the key material held in
// it.
struct ContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_CIPHER_CTX, ContextFree>;

// EVP takes lengths as int, so a larger size would be mangled by the casts below.
bool fitsInt(std::size_t n) { return n <= static_cast<std::size_t>(INT_MAX); }

}  // namespace

std::expected<Bytes, CryptoError> sealAesGcm(const SymmetricKey& key, std::span<const std::uint8_t> plaintext,
                                             std::span<const std::uint8_t> associatedData) {
    std::array<std::uint8_t, kAesGcmNonceSize> nonce{};
    // A failure has to stop here: going on would seal with the all-zero array, and repeating a
    // nonce under one key breaks GCM.
    if (RAND_bytes(nonce.data(), static_cast<int>(nonce.size())) != 1) {
        return std::unexpected(CryptoError::randomUnavailable);
    }
    return sealAesGcm(key, plaintext, nonce, associatedData);
}

std::expected<Bytes, CryptoError> sealAesGcm(const SymmetricKey& key, std::span<const std::uint8_t> plaintext,
                                             const std::array<std::uint8_t, kAesGcmNonceSize>& nonce,
                                             std::span<const std::uint8_t> associatedData) {
    if (!fitsInt(plaintext.size()) || !fitsInt(associatedData.size())) {
        return std::unexpected(CryptoError::internalFailure);
    }
    Context context(EVP_CIPHER_CTX_new());
    if (!context) return std::unexpected(CryptoError::internalFailure);

    // A 5-byte plaintext takes 12 + 5 + 16 = 33 bytes, with the ciphertext at offset 12 and the
    // tag at 17.
    Bytes out(kAesGcmNonceSize + plaintext.size() + kAesGcmTagSize);
    std::copy(nonce.begin(), nonce.end(), out.begin());
    std::uint8_t* cipher = out.data() + kAesGcmNonceSize;
    // The chain below runs in the order GCM needs: key and nonce, associated data (marked by a
    // null output), plaintext, final step, and then the tag, which exists only after the final
    // step. Empty inputs are skipped.
    int length = 0;
    // A 12-byte nonce is GCM's default IV length.
    if (EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.bytes().data(), nonce.data()) != 1 ||
        (!associatedData.empty() && EVP_EncryptUpdate(context.get(), nullptr, &length, associatedData.data(),
                                                      static_cast<int>(associatedData.size())) != 1) ||
        (!plaintext.empty() && EVP_EncryptUpdate(context.get(), cipher, &length, plaintext.data(),
                                                 static_cast<int>(plaintext.size())) != 1) ||
        EVP_EncryptFinal_ex(context.get(), cipher + plaintext.size(), &length) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kAesGcmTagSize),
                            cipher + plaintext.size()) != 1) {
        return std::unexpected(CryptoError::internalFailure);
    }
    return out;
}

std::expected<Bytes, CryptoError> openAesGcm(const SymmetricKey& key, std::span<const std::uint8_t> sealed,
                                             std::span<const std::uint8_t> associatedData) {
    // Must come before the slicing, where a short input would make the size subtraction wrap.
    // Exactly 28 bytes is valid and holds an empty plaintext.
    if (sealed.size() < kAesGcmNonceSize + kAesGcmTagSize) return std::unexpected(CryptoError::invalidSealedBox);
    if (!fitsInt(sealed.size()) || !fitsInt(associatedData.size())) {
        return std::unexpected(CryptoError::internalFailure);
    }
    const auto nonce = sealed.first(kAesGcmNonceSize);
    const auto cipher = sealed.subspan(kAesGcmNonceSize, sealed.size() - kAesGcmNonceSize - kAesGcmTagSize);
    const auto tag = sealed.last(kAesGcmTagSize);

    Context context(EVP_CIPHER_CTX_new());
    if (!context) return std::unexpected(CryptoError::internalFailure);
    Bytes plain(cipher.size());
    int length = 0;
    // Nothing has been verified yet, so a failure in this chain counts as internal, not as a bad
    // tag. The expected tag must be set before the final step, which compares it.
    if (EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.bytes().data(), nonce.data()) != 1 ||
        (!associatedData.empty() && EVP_DecryptUpdate(context.get(), nullptr, &length, associatedData.data(),
                                                      static_cast<int>(associatedData.size())) != 1) ||
        (!cipher.empty() && EVP_DecryptUpdate(context.get(), plain.data(), &length, cipher.data(),
                                              static_cast<int>(cipher.size())) != 1) ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kAesGcmTagSize),
                            const_cast<std::uint8_t*>(tag.data())) != 1) {
        return std::unexpected(CryptoError::internalFailure);
    }
    if (EVP_DecryptFinal_ex(context.get(), plain.data() + plain.size(), &length) != 1) {
        // The buffer already holds decrypted but unverified bytes, so they are wiped before the
        // memory is released.
        OPENSSL_cleanse(plain.data(), plain.size());
        return std::unexpected(CryptoError::authenticationFailed);
    }
    return plain;
}

}  // namespace tavrin
