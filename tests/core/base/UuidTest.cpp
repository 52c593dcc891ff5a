/*
 * Checks that random UUIDs carry the right marker bits and survive being printed and parsed, and
 * that the parser accepts one textual layout in either letter case.
 */
#include "core/base/Uuid.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(Uuid, RandomIsVersion4AndRoundTrips) {
    const Uuid id = Uuid::random();
    // The high four bits of byte 6 hold the version, 4. The top two bits of byte 8 hold the
    // variant, binary 10, which reads as 2 after the shift.
    EXPECT_EQ(id.bytes()[6] >> 4, 4);
    EXPECT_EQ(id.bytes()[8] >> 6, 2);
    EXPECT_EQ(Uuid::fromString(id.toString()), id);
    EXPECT_EQ(Uuid::fromString(id.toLowerString()), id);
    EXPECT_NE(Uuid::random(), id);
}

TEST(Uuid, ParsesOnlyTheHyphenatedForm) {
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"E621E1F8-C36C-495A-93FC-0C247A3E6E5F", true},
        {"e621e1f8-c36c-495a-93fc-0c247a3e6e5f", true},
        {"E621E1F8C36C495A93FC0C247A3E6E5F", false},
        {"E621E1F8-C36C-495A-93FC-0C247A3E6E5", false},
        {"G621E1F8-C36C-495A-93FC-0C247A3E6E5F", false},
        {"E621E1F8-C36C-495A-93FC_0C247A3E6E5F", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Uuid::fromString(c.text).has_value(), c.valid) << c.text;
    }
    // Letter case is not preserved: parsing lower case and printing with toString() gives upper
    // case.
    EXPECT_EQ(Uuid::fromString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f")->toString(),
              "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
}

}  // namespace
}  // namespace tavrin
