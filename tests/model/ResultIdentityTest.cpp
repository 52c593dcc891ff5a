// The identity of a file row skips standardizing a path that is standard
// already; whatever the path, it must be the one the full standardization
// gives.

#include "model/ResultIdentity.h"
#include "sources/files/StandardizedPath.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(ResultIdentity, FileIdentityIsTheStandardizedPath) {
    const char* const addresses[] = {
        "file:///",          "file:////",          "file:///a",          "file:///a/",
        "file:///a//b",      "file:///a/./b",      "file:///a/../b",     "file:///..",
        "file:///.",         "file:///a/.",        "file:///a/..",       "file:///.hidden",
        "file:///a/..b",     "file:///a/b..",      "file:///a/.../b",    "file:///a/%2E%2E/b",
        "file:///a/%2e/b",   "file:///a%2F..%2Fb", "file:///a/b%2F",     "file:///%E6%8A%A5%E5%91%8A%201.txt",
        "file:///home/u/docs/%E6%8A%A5%E5%91%8A/./x", "file:///a/%FF%FE",
    };
    for (const char* address : addresses) {
        const auto url = Url::parse(address);
        ASSERT_TRUE(url) << address;
        SearchResultItem row;
        row.id = "custom:row";
        row.url = *url;
        EXPECT_EQ(resultIdentity(row), "file:" + standardizedPath(url->path())) << address;
    }
}

}  // namespace
}  // namespace tavrin
