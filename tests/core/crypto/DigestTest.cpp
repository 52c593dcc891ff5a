#include "core/crypto/Digest.h"
#include "core/crypto/Hex.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(Digest, Sha256KnownAnswers) {
    EXPECT_EQ(hexLower(sha256(bytesOf("abc"))), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(hexLower(sha256({})), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Digest, HmacSha256KnownAnswers) {
    // RFC 4231 test cases 1 and 2.
    const Bytes key1(20, 0x0b);
    EXPECT_EQ(hexLower(hmacSha256(key1, bytesOf("Hi There"))),
              "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
    EXPECT_EQ(hexLower(hmacSha256(bytesOf("Jefe"), bytesOf("what do ya want for nothing?"))),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    // RFC 4231 test case 6: a key longer than the block is hashed first.
    EXPECT_EQ(hexLower(hmacSha256(Bytes(131, 0xaa), bytesOf("Test Using Larger Than Block-Size Key - Hash Key First"))),
              "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
    // An empty key is valid HMAC input, distinct from plain SHA-256.
    EXPECT_NE(hmacSha256({}, bytesOf("abc")), sha256(bytesOf("abc")));
}

TEST(Digest, RepeatedDigestEqualsTheOneShotFunctions) {
    // Keys shorter than, equal to and longer than the block; messages that
    // fit one block with the padding, need two, or span several.
    const Bytes keys[] = {Bytes{}, Bytes(20, 0x0b), Bytes(64, 0x5a), Bytes(131, 0xaa)};
    const Bytes messages[] = {Bytes{}, bytesOf("custom:2049:131075"), Bytes(55, 'x'), Bytes(64, 'y'), Bytes(200, 'z')};
    const RepeatedDigest256 plain(std::nullopt);
    for (const auto& message : messages) EXPECT_EQ(plain(message), sha256(message)) << message.size();
    for (const auto& key : keys) {
        const RepeatedDigest256 keyed(key);
        for (const auto& message : messages) {
            EXPECT_EQ(keyed(message), hmacSha256(key, message)) << key.size() << "/" << message.size();
        }
    }
}

TEST(Hex, RoundTripsAndRejectsAnythingButLowercasePairs) {
    const Bytes data{0x00, 0x0f, 0xa5, 0xff};
    EXPECT_EQ(hexLower(data), "000fa5ff");
    EXPECT_EQ(hexDecodeLower("000fa5ff"), data);
    for (const char* text : {"0", "0F", "zz", "00 1"}) EXPECT_FALSE(hexDecodeLower(text)) << text;
}

}  // namespace
}  // namespace tavrin
