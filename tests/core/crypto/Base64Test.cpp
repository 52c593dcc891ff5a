/*
 * Checks that Base64 text round-trips and that the decoder takes only the canonical padded form.
 */
#include "core/crypto/Base64.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(Base64, RoundTripsEveryLength) {
    for (std::size_t n = 0; n < 40; ++n) {
        Bytes data(n);
        for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<std::uint8_t>(i * 37 + 11);
        const auto text = base64Encode(data);
        EXPECT_EQ(base64Decode(text), data) << text;
    }
    EXPECT_EQ(base64Encode(bytesOf("foobar")), "Zm9vYmFy");
    EXPECT_EQ(base64Encode(bytesOf("fo")), "Zm8=");
}

TEST(Base64, RejectsAnythingNotStrict) {
    // "Zm9=" has the right shape, but its last digit sets bits that no byte uses; "Zm8=" is the
    // only spelling of "fo".
    const char* rejected[] = {"Zm8", "Zm8==", "Zm9=", "Zm 8=", "Zm8=\n", "Z===", "=Zm8", "Zm-_", "Zg=a"};
    for (const char* text : rejected) {
        EXPECT_FALSE(base64Decode(text).has_value()) << text;
    }
}

}  // namespace
}  // namespace tavrin
