/*
 * Checks the order that sortByScoreKindAndTitle gives to search rows: higher score first, then
 * kind rank, then title in natural order, with complete ties left as they came in. Rows are
 * written by hand or drawn at random, sorted, and reduced to their ids before comparing, so ids
 * must be unique within a list for a comparison to prove anything. The handwritten lists pin the
 * order itself, while the random ones pin that the sort agrees with precedesInStandardOrder.
 */
#include "core/stores/StandardResultOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace tavrin {
namespace {

SearchResultItem row(std::string id, std::int64_t score, SearchResultKind kind, std::string title) {
    SearchResultItem item;
    item.id = std::move(id);
    item.score = score;
    item.kind = kind;
    item.title = std::move(title);
    return item;
}

std::vector<std::string> ids(const std::vector<SearchResultItem>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.id);
    return out;
}

// "best" leads by a single point although its kind ranks last. "setting", "app" and "folder" share
// the title "Z", so kind alone separates them, and "bookmark" precedes "info" although its title
// sorts later. Natural order compares 2 with 10 as numbers; byte order would put file10 first.
TEST(StandardResultOrderTest, OrdersByScoreThenKindRankThenNaturalTitle) {
    using K = SearchResultKind;
    const std::vector<SearchResultItem> rows = {
        row("info", 500, K::information, "A"),   row("bookmark", 500, K::browserBookmark, "B"),
        row("file10", 500, K::file, "file10"),   row("file2", 500, K::file, "file2"),
        row("folder", 500, K::folder, "Z"),      row("app", 500, K::application, "Z"),
        row("setting", 500, K::systemSetting, "Z"), row("best", 501, K::information, "Z"),
    };
    EXPECT_EQ(ids(sortByScoreKindAndTitle(rows)),
              (std::vector<std::string>{"best", "setting", "app", "folder", "file2", "file10", "bookmark", "info"}));
}

TEST(StandardResultOrderTest, KindRanksAndStabilityAmongEqualRows) {
    using K = SearchResultKind;
    // The stability check below relies on these three kinds sharing one rank; with different ranks
    // it would test kind order instead.
    EXPECT_EQ(resultKindRank(K::webAction), resultKindRank(K::action));
    EXPECT_EQ(resultKindRank(K::browserBookmark), resultKindRank(K::action));
    // Same score, rank and title: the incoming order stays.
    const std::vector<SearchResultItem> rows = {row("web", 10, K::webAction, "Go"), row("command", 10, K::action, "Go"),
                                                row("mark", 10, K::browserBookmark, "Go")};
    EXPECT_EQ(ids(sortByScoreKindAndTitle(rows)), (std::vector<std::string>{"web", "command", "mark"}));
}

// The sort collates only rows that score and kind leave tied, and orders
// long tied runs through sort keys: it must agree with a plain stable sort
// by the full comparison, ties and all.
TEST(StandardResultOrderTest, AgreesWithAPlainStableSortOfTheWholeList) {
    using K = SearchResultKind;
    const K kinds[] = {K::application, K::systemSetting, K::browserBookmark, K::file,
                       K::folder,      K::webAction,     K::action,          K::information};
    // Near-equal titles on purpose: case, accent, full-width and leading-zero variants, a control
    // character, and bytes that are not valid UTF-8.
    const std::string titles[] = {"", "a", "A", "á", "file2", "file10", "File02", "报告-9", "报告-10", "北京",
                                  "上海", "ＡＢＣ", "abc", "a\x01", "a\xFF", "a\xFE", "Zed", "zed"};
    std::mt19937 random(20240611);
    // Small lists with few distinct scores, and long runs of ties that are
    // ordered through collation keys.
    const struct {
        std::size_t rows;
        // Both counts divide a random draw, so they stay at least 1 even for the empty list; kinds
        // also indexes the array above and cannot exceed 8.
        int scores;
        int kinds;
    } shapes[] = {{0, 1, 1}, {1, 1, 1}, {7, 2, 3}, {40, 3, 8}, {200, 2, 2}, {300, 1, 1}, {500, 40, 8}};
    for (const auto& shape : shapes) {
        for (int round = 0; round < 5; ++round) {
            std::vector<SearchResultItem> rows;
            for (std::size_t i = 0; i < shape.rows; ++i) {
                // The compiler chooses the order in which these draws are evaluated, so the fixed
                // seed repeats the lists within one build but not necessarily across compilers.
                rows.push_back(row("row" + std::to_string(i), static_cast<std::int64_t>(random() % shape.scores),
                                   kinds[random() % shape.kinds], titles[random() % std::size(titles)]));
            }
            auto expected = rows;
            std::stable_sort(expected.begin(), expected.end(), precedesInStandardOrder);
            EXPECT_EQ(ids(sortByScoreKindAndTitle(rows)), ids(expected))
                << shape.rows << " rows, " << shape.scores << " scores, " << shape.kinds << " kinds";
        }
    }
}

}  // namespace
}  // namespace tavrin
