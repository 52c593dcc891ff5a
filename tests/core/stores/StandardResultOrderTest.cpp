#include "core/stores/StandardResultOrder.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(resultKindRank(K::webAction), resultKindRank(K::action));
    EXPECT_EQ(resultKindRank(K::browserBookmark), resultKindRank(K::action));
    // Same score, rank and title: the incoming order stays.
    const std::vector<SearchResultItem> rows = {row("web", 10, K::webAction, "Go"), row("command", 10, K::action, "Go"),
                                                row("mark", 10, K::browserBookmark, "Go")};
    EXPECT_EQ(ids(sortByScoreKindAndTitle(rows)), (std::vector<std::string>{"web", "command", "mark"}));
}

}  // namespace
}  // namespace tavrin
