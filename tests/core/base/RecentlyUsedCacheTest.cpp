/*
 * Checks a cache of limited size that drops the entry unused for longest when a new key does not
 * fit. A successful find and a repeated insert both count as a use and move the key to the safe
 * end. The table test replays short scripts of such steps and then compares the surviving keys.
 */
#include "core/base/RecentlyUsedCache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrin {
namespace {

// The keys still held, in the order given.
std::vector<std::string> held(RecentlyUsedCache<std::string, int>& cache, const std::vector<std::string>& keys) {
    std::vector<std::string> found;
    for (const auto& key : keys) {
        // A hit is itself a use, so this changes which entry would go next; it is meant for the
        // end of a test.
        if (cache.find(key)) found.push_back(key);
    }
    return found;
}

TEST(RecentlyUsedCacheTest, LetsGoOfTheLeastRecentlyUsedBeyondCapacity) {
    struct Case {
        const char* name;
        std::vector<std::string> steps;  // "+k" inserts k, "?k" finds k
        std::vector<std::string> kept;
    };
    // With room for three, a, b, c and then a find of a leave b as the oldest, so d pushes out b.
    // A find of the absent x leaves a oldest, and a goes.
    const Case cases[] = {
        {"the oldest goes", {"+a", "+b", "+c", "+d"}, {"b", "c", "d"}},
        {"a find is a use", {"+a", "+b", "+c", "?a", "+d"}, {"a", "c", "d"}},
        {"inserting again is a use", {"+a", "+b", "+c", "+a", "+d"}, {"a", "c", "d"}},
        {"a missed find changes nothing", {"+a", "+b", "+c", "?x", "+d"}, {"b", "c", "d"}},
    };
    for (const auto& c : cases) {
        RecentlyUsedCache<std::string, int> cache(3);
        for (const auto& step : c.steps) {
            if (step[0] == '+') cache.insert(step.substr(1), 1);
            else (void)cache.find(step.substr(1));
        }
        EXPECT_EQ(cache.size(), c.kept.size()) << c.name;
        EXPECT_EQ(held(cache, {"a", "b", "c", "d", "x"}), c.kept) << c.name;
    }
}

TEST(RecentlyUsedCacheTest, InsertingAgainReplacesTheValue) {
    RecentlyUsedCache<std::string, int> cache(2);
    cache.insert("a", 1);
    cache.insert("a", 2);
    ASSERT_NE(cache.find("a"), nullptr);
    EXPECT_EQ(*cache.find("a"), 2);
    EXPECT_EQ(cache.size(), 1u);
}

TEST(RecentlyUsedCacheTest, KeepsAtLeastOneEntry) {
    // A capacity of 0 is raised to 1, so the second insert replaces the first entry instead of
    // leaving the cache empty.
    RecentlyUsedCache<std::string, int> cache(0);
    cache.insert("a", 1);
    cache.insert("b", 2);
    EXPECT_EQ(cache.capacity(), 1u);
    EXPECT_EQ(held(cache, {"a", "b"}), std::vector<std::string>{"b"});
}

}  // namespace
}  // namespace tavrin
