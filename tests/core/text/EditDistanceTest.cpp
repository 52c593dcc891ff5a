/*
 * Checks boundedEditDistance, which counts insertions, deletions, replacements and swaps of
 * neighbours, and gives nothing when the count exceeds a limit. Fixed cases pin the edges, and
 * random pairs are then compared with a slow table that ignores the limit. A last test passes
 * spans of grapheme clusters, so that one character is one unit whatever its length in bytes.
 */
#include "core/text/EditDistance.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "core/text/Graphemes.h"

namespace tavrin {
namespace {

// Plain reference: the full optimal-string-alignment table, no band.
int fullTableDistance(std::string_view a, std::string_view b) {
    const std::size_t n = a.size(), m = b.size();
    // d[i][j] is the distance between the first i bytes of a and the first j of b. Row 0 and
    // column 0 are pure insertions or deletions.
    std::vector<std::vector<int>> d(n + 1, std::vector<int>(m + 1, 0));
    for (std::size_t i = 0; i <= n; ++i) d[i][0] = static_cast<int>(i);
    for (std::size_t j = 0; j <= m; ++j) d[0][j] = static_cast<int>(j);
    for (std::size_t i = 1; i <= n; ++i) {
        for (std::size_t j = 1; j <= m; ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // The swap builds on d[i - 2][j - 2], before both swapped bytes, so nothing can be
            // inserted between them later: "ca" to "abc" costs 3, not 2.
            if (i >= 2 && j >= 2 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[n][m];
}

TEST(BoundedEditDistance, NamedCases) {
    struct Case {
        std::string_view a, b;
        int limit;
        std::optional<int> expected;
    };
    const Case cases[] = {
        {"safari", "sfaari", 2, 1},          // one adjacent swap
        {"ca", "abc", 3, 3},                 // no substring is edited twice
        {"kitten", "sitting", 3, 3},
        {"kitten", "sitting", 2, std::nullopt},
        {"abc", "abcdef", 2, std::nullopt},  // lengths differ by more than the limit
        {"", "ab", 2, 2},
        {"ab", "", 1, std::nullopt},
        {"", "", 0, 0},
        {"same", "same", 0, 0},
        {"abcd", "abdc", -1, std::nullopt},  // a negative limit acts as 0
    };
    for (const auto& c : cases) {
        EXPECT_EQ(boundedEditDistance(c.a, c.b, c.limit), c.expected) << c.a << " / " << c.b << " limit " << c.limit;
    }
}

TEST(BoundedEditDistance, BandAgreesWithFullTable) {
    // The fixed seed repeats the same pairs on every run, so a failure can be reproduced.
    std::mt19937 random(20240611);
    const std::string alphabet = "abcab";  // small, so swaps and repeats are common
    const auto randomText = [&](std::size_t length) {
        std::string text;
        for (std::size_t i = 0; i < length; ++i) text.push_back(alphabet[random() % alphabet.size()]);
        return text;
    };
    for (int round = 0; round < 20000; ++round) {
        const std::string a = randomText(random() % 13);
        // Two rounds in three start from a copy of a, which keeps the distance near the limits of
        // 0 to 5; unrelated texts would mostly exceed them.
        std::string b = random() % 3 == 0 ? randomText(random() % 13) : a;
        // Deletions can empty b, and random() % b.size() would then divide by zero.
        for (int edits = static_cast<int>(random() % 4); edits > 0 && !b.empty(); --edits) {
            const std::size_t at = random() % b.size();
            switch (random() % 4) {
                case 0: b.erase(at, 1); break;
                case 1: b.insert(at, 1, alphabet[random() % 3]); break;
                case 2: b[at] = alphabet[random() % 3]; break;
                default: if (at + 1 < b.size()) std::swap(b[at], b[at + 1]);
            }
        }
        const int limit = static_cast<int>(random() % 6);
        const int truth = fullTableDistance(a, b);
        const std::optional<int> expected = truth <= limit ? std::optional<int>(truth) : std::nullopt;
        ASSERT_EQ(boundedEditDistance(a, b, limit), expected) << a << " / " << b << " limit " << limit;
    }
}

TEST(BoundedEditDistance, ComparesWholeCharacters) {
    const auto a = graphemeClusters("高德地图");
    const auto b = graphemeClusters("高地德图");
    EXPECT_EQ(boundedEditDistance(std::span<const std::string_view>(a), std::span<const std::string_view>(b), 1), 1);
    // Over bytes the same swap costs far more than one edit.
    EXPECT_EQ(boundedEditDistance("高德地图", "高地德图", 1), std::nullopt);
}

}  // namespace
}  // namespace tavrin
