/*
 * Checks that bestNameMatches returns exactly the rows a full scan and sort would, whether it runs
 * on the caller alone or splits its work over a pool. A fixed set of generated names feeds both
 * sides: plainRanking scores and sorts all of it, the search under test picks its best rows, and
 * both are turned into text and compared. Further tests check that a PreparedNameList holds the
 * same profiles as building each name alone, and that a cancelled search gives no answer rather
 * than an empty one.
 */
#include "core/async/CancellationSource.h"
#include "core/async/ManualExecutor.h"
#include "core/async/ThreadPool.h"
#include "core/text/BestNameMatches.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace tavrin {
namespace {

// Many names alike enough that a query has far more matches than rows, with
// ties at every value, one-letter and Chinese names, and extensions.
const std::vector<std::string>& generatedNames() {
    // Built once and shared, so positions mean the same name in every test and the references
    // handed out stay valid. The seed is fixed, so each run sees the same list.
    static const std::vector<std::string> names = [] {
        const std::vector<std::string> words = {"report", "rep",  "Résumé", "budget", "2024", "项目",
                                                "计划",   "重庆", "银行",   "招商",   "地图", "qtr",
                                                "sales",  " ",    "_",      "x"};
        const std::vector<std::string> extensions = {"", ".txt", ".pdf", ".tar.gz"};
        std::mt19937 random(11);
        std::vector<std::string> generated;
        for (std::size_t i = 0; i < 13'000; ++i) {
            std::string name;
            // Joins one to three words with no separator, so names such as "reportrep" arise and
            // many repeat.
            for (int n = 1 + static_cast<int>(random() % 3); n > 0; --n)
                name += words[random() % words.size()];
            generated.push_back(name + extensions[random() % extensions.size()]);
        }
        return generated;
    }();
    return names;
}

// Their profiles; every seventh with a title that does not begin with its
// stem (only the field-wise constructor makes one).
const std::vector<SearchTextProfile>& generatedProfiles() {
    static const std::vector<SearchTextProfile> profiles = [] {
        std::vector<SearchTextProfile> made;
        for (const auto& name : generatedNames()) {
            made.push_back(SearchTextProfile::forName(name));
            if (made.size() % 7 == 0) {
                // Refers to the very element being replaced. That works because the new profile is
                // fully built from it before the assignment changes it.
                const SearchTextProfile& own = made.back();
                made.back() = SearchTextProfile(own.fullTitle(), own.pinyinFull(), own.pinyinFull(),
                                                own.pinyinInitials());
            }
        }
        return made;
    }();
    return profiles;
}

// One pass, every verdict, everything sorted: the answer by definition.
std::vector<NameMatch> plainRanking(const PreparedSearchQuery& query,
                                    const std::vector<SearchTextProfile>& profiles) {
    std::vector<NameMatch> all;
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        // A profile that does not match yields no verdict and is left out, so the ranking can be
        // shorter than the limit or empty.
        if (const auto verdict = matchVerdict(query, profiles[i].view())) {
            all.push_back({static_cast<std::uint32_t>(i), *verdict});
        }
    }
    // Matches were collected by position, and a stable sort keeps that order among equal values.
    // The search under test must therefore break ties by the lower position.
    std::stable_sort(all.begin(), all.end(), [](const NameMatch& a, const NameMatch& b) {
        return a.verdict.value > b.verdict.value;
    });
    return all;
}

// Writes each row as position:value:reason, so one string comparison covers all three and a
// failure shows where the lists part. The limit cuts the full ranking down; results under test are
// listed without it, so surplus rows would show up.
std::string listed(const std::vector<NameMatch>& rows, std::size_t limit = SIZE_MAX) {
    std::ostringstream text;
    for (const auto& row : std::span(rows).first(std::min(limit, rows.size()))) {
        text << row.position << ":" << row.verdict.value << ":" << row.verdict.reason << " ";
    }
    return text.str();
}

TEST(BestNameMatches, EqualsSortingEveryMatchOnOneThreadAndSplitOverAPoolWithOrWithoutLeadingBytes) {
    const std::vector<SearchTextProfile>& profiles = generatedProfiles();
    PreparedNameList list;
    // Appends one profile at a time, including the altered ones, which preparing from names would
    // not produce.
    for (const auto& profile : profiles) list.append(profile);
    ManualExecutor unrun;  // the caller then scores every range itself, in order
    ThreadPool pool(3, "test-best");
    // Three ranges of 4,333 names each.
    const NameListScoring ways[] = {{},
                                    {.pool = &unrun, .poolThreads = 3, .parallelMinimum = 8192},
                                    {.pool = &pool, .poolThreads = 3, .parallelMinimum = 8192}};
    // Mixes single letters, whole words and letters picked out of a word with Chinese text and its
    // Pinyin: "xiangmu" spells 项目, and "zsyh" takes the initials of 招商银行.
    const char* queries[] = {"r",  "x",   "rep",    "report2024", "项目", "项", "xiangmu",  "zsyh",
                             "qs", "bgt", "resume", "zzz",        "2",    "_",  "chongqing"};
    for (const char* text : queries) {
        const PreparedSearchQuery query = PreparedSearchQuery::make(text);
        const std::vector<NameMatch> ranking = plainRanking(query, profiles);
        // 5000 is more than the 4,333 names of one range, so an answer of that length must combine
        // rows from several ranges.
        for (std::size_t limit : {std::size_t{1}, std::size_t{40}, std::size_t{5000}}) {
            const std::string expected = listed(ranking, limit);
            for (const auto& way : ways) {
                const auto rows = bestNameMatches(query, profiles, limit, {}, way);
                ASSERT_TRUE(rows.has_value());
                EXPECT_EQ(listed(*rows), expected)
                    << text << ", best " << limit << ", pool threads " << way.poolThreads;
                const auto fromList = bestNameMatches(query, list, limit, {}, way);
                ASSERT_TRUE(fromList.has_value());
                EXPECT_EQ(listed(*fromList), expected)
                    << text << ", best " << limit << ", leading bytes, pool threads " << way.poolThreads;
            }
        }
    }
}

TEST(BestNameMatches, AListPreparedOverAPoolHoldsEachNamesOwnProfileInOrder) {
    const std::vector<std::string>& names = generatedNames();
    ThreadPool pool(3, "test-prepare");
    // 13,000 names exceed the minimum of 8192, so preparing may be split. Ranges can finish in any
    // order, yet entry i must still belong to name i.
    const PreparedNameList list =
        PreparedNameList::prepare(names, {.pool = &pool, .poolThreads = 3, .parallelMinimum = 8192});
    // Checked first with ASSERT so the loop below never indexes past the end of the list.
    ASSERT_EQ(list.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        ASSERT_EQ(list[i], SearchTextProfile::forName(names[i])) << names[i];
}

// Names of every kind a list prepares into its pools, against the profile
// each builds alone; copies of the list's profiles must outlive the list.
TEST(BestNameMatches, AListKeepsEachKindOfNameAsItsOwnProfileAndCopiesOutliveIt) {
    // Covers the empty name, a path, combining and precomposed accents, full-width letters, emoji
    // and malformed UTF-8. The name with a NUL passes its length of 8, since a constructor without
    // it would stop after "nul". The 70,000 letters exceed 65,535, the largest 16-bit length, and
    // the 30,000 lone lead bytes make a long run of invalid input.
    std::vector<std::string> names = {
        "",
        "report.txt",
        "Quarterly REPORT 2024.PDF",
        "/home/ana/Documents/budget draft.tar.gz",
        "Résumé Crème brûlée.docx",
        "Straße ＡＢＣ１.md",
        "项目计划 v2.xlsx",
        "重庆银行 模板.txt",
        "カメラ 写真.jpg",
        "😀 party 🎉.png",
        "e\xCC\x81t\xC3\xA9",
        std::string("bad \xFF\xFE name\xC3.txt"),
        std::string("nul\0byte", 8),
        std::string(70'000, 'a') + ".log",
        std::string(30'000, '\xE4') + "项",
    };
    // Declared outside the block so these copies are still there after the list and its own copy
    // are destroyed.
    std::vector<SearchTextProfile> copies;
    {
        const PreparedNameList list = PreparedNameList::prepare(names);
        ASSERT_EQ(list.size(), names.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            const SearchTextProfile alone = SearchTextProfile::forName(names[i]);
            EXPECT_EQ(list[i], alone) << i;
            // The count and both sketches are compared separately, so the test does not rely on
            // operator== covering them.
            EXPECT_EQ(list[i].stemCharacterCount(), alone.stemCharacterCount()) << i;
            EXPECT_EQ(list[i].byteSketch(), alone.byteSketch()) << i;
            EXPECT_EQ(list[i].phoneticSketch(), alone.phoneticSketch()) << i;
        }
        copies.assign(list.profiles().begin(), list.profiles().end());
        const PreparedNameList copy = list;
        for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(copy[i], list[i]) << i;
    }
    // By now the list is gone, so a copy that merely pointed into its storage would read freed
    // memory here.
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(copies[i], SearchTextProfile::forName(names[i])) << i;
}

TEST(BestNameMatches, ACancelledSearchAnswersNothing) {
    const std::vector<SearchTextProfile>& profiles = generatedProfiles();
    ManualExecutor unrun;
    CancellationSource source;
    // Cancelled before any search begins, so the outcome does not depend on timing.
    source.cancel();
    const PreparedSearchQuery query = PreparedSearchQuery::make("rep");
    EXPECT_FALSE(bestNameMatches(query, profiles, 40, source.token()).has_value());
    EXPECT_FALSE(bestNameMatches(query, profiles, 40, source.token(),
                                 {.pool = &unrun, .poolThreads = 3, .parallelMinimum = 8192})
                     .has_value());
    // Even with nothing to score the result is absent, which lets a caller tell a cancelled search
    // from one that found no match.
    EXPECT_FALSE(
        bestNameMatches(query, std::span<const SearchTextProfile>(), 40, source.token()).has_value());
}

}  // namespace
}  // namespace tavrin
