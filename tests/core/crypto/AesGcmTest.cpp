/*
 * Checks AES-GCM sealing against published vectors, then round trips, and the error for each kind
 * of unusable box. A sealed box is the nonce, the ciphertext and the tag in one run of bytes. The
 * vectors pass their own nonce to get a repeatable result; the other calls leave it out and get a
 * new one each time.
 */
#include "core/crypto/AesGcm.h"
#include "core/crypto/Hex.h"
#include "core/crypto/SecureRandom.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

// A key of 32 equal bytes. That is the one length fromBytes takes, so the result is dereferenced
// without a check; different fills give different keys.
SymmetricKey keyOf(std::uint8_t fill) { return *SymmetricKey::fromBytes(Bytes(32, fill)); }

TEST(AesGcm, MatchesTheGcmSpecificationVectors) {
    // McGrew & Viega test cases 13 and 14: zero key, zero nonce.
    const std::array<std::uint8_t, 12> nonce{};
    auto empty = sealAesGcm(keyOf(0), {}, nonce, {});
    ASSERT_TRUE(empty);
    // With no plaintext the box is 28 bytes: the 12-byte nonce followed directly by the 16-byte
    // tag.
    EXPECT_EQ(hexLower(*empty), "000000000000000000000000" "530f8afbc74536b9a963b4f1c4cb738b");

    auto block = sealAesGcm(keyOf(0), Bytes(16, 0), nonce, {});
    ASSERT_TRUE(block);
    EXPECT_EQ(hexLower(*block), "000000000000000000000000"
                                "cea7403d4d606b6e074ec5d3baf39d18"
                                "d0d1c8a799996bf0265b98b5d48ab919");
    EXPECT_EQ(openAesGcm(keyOf(0), *block), Bytes(16, 0));
}

TEST(AesGcm, RoundTripsWithFreshNonces) {
    const Bytes plain = bytesOf("{\"history\":[\"东京时间\"]}");
    auto first = sealAesGcm(keyOf(7), plain, bytesOf("v1"));
    auto second = sealAesGcm(keyOf(7), plain, bytesOf("v1"));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->size(), kAesGcmNonceSize + plain.size() + kAesGcmTagSize);
    EXPECT_NE(*first, *second);  // a new nonce every time
    EXPECT_EQ(openAesGcm(keyOf(7), *first, bytesOf("v1")), plain);
}

TEST(AesGcm, RefusesEveryDamagedOrForeignBox) {
    const Bytes plain = bytesOf("secret");
    const Bytes sealed = *sealAesGcm(keyOf(1), plain);
    // Works on a copy, so each row damages exactly one bit and the other rows still see the intact
    // box.
    auto flipped = [&](std::size_t at) {
        Bytes copy = sealed;
        copy[at] ^= 0x01;
        return copy;
    };
    struct Case {
        const char* name;
        SymmetricKey key;
        Bytes box;
        Bytes associated;
        CryptoError expected;
    };
    // "secret" seals to 12 + 6 + 16 = 34 bytes, so the flips hit index 0, 12 and 33. Without its
    // last byte the box still has room for a nonce and a tag, so it fails authentication; boxes of
    // one or no bytes are too short to split and are reported as invalid.
    const Case cases[] = {
        {"wrong key", keyOf(2), sealed, {}, CryptoError::authenticationFailed},
        {"nonce changed", keyOf(1), flipped(0), {}, CryptoError::authenticationFailed},
        {"ciphertext changed", keyOf(1), flipped(kAesGcmNonceSize), {}, CryptoError::authenticationFailed},
        {"tag changed", keyOf(1), flipped(sealed.size() - 1), {}, CryptoError::authenticationFailed},
        {"other associated data", keyOf(1), sealed, bytesOf("x"), CryptoError::authenticationFailed},
        {"truncated to one byte", keyOf(1), Bytes(sealed.begin(), sealed.begin() + 1), {}, CryptoError::invalidSealedBox},
        {"tag cut off", keyOf(1), Bytes(sealed.begin(), sealed.end() - 1), {}, CryptoError::authenticationFailed},
        {"empty", keyOf(1), {}, {}, CryptoError::invalidSealedBox},
    };
    for (const auto& c : cases) {
        auto opened = openAesGcm(c.key, c.box, c.associated);
        ASSERT_FALSE(opened) << c.name;
        EXPECT_EQ(opened.error(), c.expected) << c.name;
    }
}

TEST(SymmetricKey, AcceptsOnlyThirtyTwoBytesAndDrawsDistinctKeys) {
    // One byte fewer and one byte more than the accepted length.
    EXPECT_FALSE(SymmetricKey::fromBytes(Bytes(31, 1)));
    EXPECT_FALSE(SymmetricKey::fromBytes(Bytes(33, 1)));
    auto a = SymmetricKey::random();
    auto b = SymmetricKey::random();
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(*a == *b);
    EXPECT_EQ(secureRandomBytes(48)->size(), 48u);
}

}  // namespace
}  // namespace tavrin
