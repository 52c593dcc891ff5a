/*
 * Checks how ranked local results are narrowed to the rows of one tab and how they are put in
 * order. Small helpers build rows of a chosen kind and confidence and join their ids into one
 * string, so an expected order reads as plain text. The limits and the sorting are tested directly
 * on lists, without a model. The tab tests go through the model instead: the ranked rows are put
 * into its state, a filter is applied, and the visible rows and the selection are read back.
 */
#include "model/LocalResultOrdering.h"
#include "support/model/ModelHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace tavrin {
namespace {

using testing::ModelHarness;
using Rows = std::vector<SearchResultItem>;

SearchResultItem row(std::string id, SearchResultKind kind, SearchMatchConfidence confidence = SearchMatchConfidence::direct) {
    SearchResultItem item;
    item.id = std::move(id);
    item.title = item.id;
    item.kind = kind;
    item.confidence = confidence;
    return item;
}

// Numbers the ids from 0 after the prefix, so three rows with prefix s are s0, s1 and s2.
Rows files(int count, SearchMatchConfidence confidence, std::string_view prefix) {
    Rows rows;
    for (int i = 0; i < count; ++i) rows.push_back(row(std::string(prefix) + std::to_string(i), SearchResultKind::file, confidence));
    return rows;
}

Rows concat(Rows a, const Rows& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string ids(const Rows& rows) {
    std::string text;
    // The separator goes in front of each id but the first, so there is no stray space to allow
    // for, and an empty list gives an empty string.
    for (const auto& r : rows) text += (text.empty() ? "" : " ") + r.id;
    return text;
}

TEST(ResultFilter, LimitsSuggestionsAndTheTopApplication) {
    const auto direct = SearchMatchConfidence::direct;
    const auto suggestion = SearchMatchConfidence::suggestion;
    Rows appTenth = files(9, direct, "f");
    appTenth.push_back(row("app:x", SearchResultKind::application));
    // The application is row 56, past the limit of 50, so it can only appear if it is looked for
    // before the list is cut.
    Rows appBeyondLimit = concat(files(55, direct, "f"), {row("app:x", SearchResultKind::application)});

    struct Case {
        const char* name;
        LocalResultFilter tab;
        Rows rows;
        std::size_t size;
        // Left empty, it matches any list, because every string starts with the empty one; only
        // the size is then checked.
        std::string head;  // ids of the first rows, when checked
    };
    // The sizes trace the limits. Of 63 rows 50 remain; 7 direct rows leave room for 5 of the 9
    // suggestions, giving 12; with 8 direct rows the suggestions are dropped altogether. An
    // application moves up to second place on the all tab only, so on the files tab it is simply
    // filtered out and 9 rows remain.
    const Case cases[] = {
        {"60 direct, 3 suggestions", LocalResultFilter::all, concat(files(60, direct, "d"), files(3, suggestion, "s")), 50, ""},
        {"7 direct, 9 suggestions", LocalResultFilter::all, concat(files(7, direct, "d"), files(9, suggestion, "s")), 12, ""},
        {"exactly 8 direct", LocalResultFilter::all, concat(files(8, direct, "d"), files(3, suggestion, "s")), 8, ""},
        {"only suggestions", LocalResultFilter::files, files(9, suggestion, "s"), 5, "s0 s1 s2 s3 s4"},
        {"application tenth", LocalResultFilter::all, appTenth, 10, "f0 app:x f1"},
        {"application beyond the limit", LocalResultFilter::all, appBeyondLimit, 50, "f0 app:x f1"},
        {"no promotion on its tab", LocalResultFilter::applications, appTenth, 1, "app:x"},
        {"no promotion on files", LocalResultFilter::files, appTenth, 9, "f0 f1"},
        {"nothing", LocalResultFilter::bookmarks, appTenth, 0, ""},
    };
    for (const auto& c : cases) {
        const Rows shown = apply(c.tab, c.rows, SearchAppModel::resultFilterLimits);
        EXPECT_EQ(shown.size(), c.size) << c.name << ": " << ids(shown);
        EXPECT_TRUE(ids(shown).starts_with(c.head)) << c.name << ": " << ids(shown);
    }
    // The table checks only the size of this mix. Here the whole order is spelled out: direct rows
    // first, then the first five suggestions in their given order.
    const Rows mixed = apply(LocalResultFilter::all, concat(files(7, direct, "d"), files(9, suggestion, "s")),
                             SearchAppModel::resultFilterLimits);
    EXPECT_EQ(ids(mixed), "d0 d1 d2 d3 d4 d5 d6 s0 s1 s2 s3 s4");
}

TEST(ResultFilter, TabNamesAreExact) {
    EXPECT_EQ(localResultFilterFromString("files"), LocalResultFilter::files);
    EXPECT_EQ(localResultFilterFromString("Files"), std::nullopt);
}

// Puts four ranked rows into the state and applies the filter once, which fills the visible
// results. Both state values have to be set before that call. The tests start on the all tab,
// where the rows have indices 0 to 3.
struct FilterFixture : ::testing::Test {
    FilterFixture() {
        h.state().rankedLocalResults.set({row("app:a", SearchResultKind::application), row("file:1", SearchResultKind::file),
                                          row("folder:1", SearchResultKind::folder),
                                          row("file:2", SearchResultKind::file, SearchMatchConfidence::suggestion)});
        h.state().canFilterLocalResults.set(true);
        h.model().applyLocalResultFilter(std::nullopt);
    }
    ModelHarness h;
};

TEST_F(FilterFixture, ChoosingATabKeepsTheSelectedRowWhenItStaysVisible) {
    h.state().selectedIndex.set(1);  // file:1
    // The selection follows the row, not the index: file:1 is at 1 among all rows and at 0 among
    // the files.
    h.model().setLocalResultFilter(LocalResultFilter::files);
    EXPECT_EQ(ids(h.state().results.get()), "file:1 file:2");
    EXPECT_EQ(h.state().selectedIndex.get(), 0);
    EXPECT_EQ(h.model().selectedResult()->id, "file:1");

    h.state().selectedIndex.set(1);  // file:2
    h.model().setLocalResultFilter(LocalResultFilter::folders);
    EXPECT_EQ(h.model().selectedResult()->id, "folder:1") << "a hidden row gives way to the first";
}

TEST_F(FilterFixture, TabsAreIgnoredWhileNotOffered) {
    h.state().canFilterLocalResults.set(false);
    h.model().setLocalResultFilter(LocalResultFilter::files);
    EXPECT_EQ(h.state().localResultFilter.get(), LocalResultFilter::all);
}

// file:2 is only a suggestion and still counts, so the files tab reports 2.
TEST_F(FilterFixture, CountsIgnoreLimitsAndConfidence) {
    EXPECT_EQ(h.model().localResultCount(LocalResultFilter::all), 4u);
    EXPECT_EQ(h.model().localResultCount(LocalResultFilter::files), 2u);
    EXPECT_EQ(h.model().localResultCount(LocalResultFilter::bookmarks), 0u);
}

TEST(LocalResultOrdering, PinsThenDatesThenScoreThenNaturalTitles) {
    using namespace std::chrono;
    // Read once and shared, so rows dated 24 hours back have exactly equal dates and really fall
    // through to the score and the title.
    const auto today = system_clock::now();
    auto dated = [&](std::string title, std::optional<system_clock::time_point> modified, std::int64_t score,
                     bool pinned = false) {
        // Copies the title into the id, so it must come before the next line moves the title away.
        // The ids then spell out the sorted order.
        SearchResultItem item = row(title, SearchResultKind::file);
        item.title = std::move(title);
        item.contentModificationDate = modified;
        item.lastUsedDate = today - hours(1000);  // plays no part under modification dates
        item.score = score;
        item.isPinned = pinned;
        return item;
    };
    Rows rows = {dated("无日期", std::nullopt, 900), dated("报告10", today - hours(24), 500),
                 dated("今天", today, 100), dated("报告2", today - hours(24), 500),
                 dated("高分", today - hours(24), 800), dated("固定", std::nullopt, 0, true)};
    // The pinned row leads despite having no date and a score of 0. Next comes today's row with
    // only 100, then the three from yesterday: 800 first, and the tie at 500 settled by title with
    // 2 before 10, where a plain text comparison would put 10 first. The undated row is last even
    // with the highest score, 900.
    sortLocalResults(rows, LocalResultSort::modificationDate);
    EXPECT_EQ(ids(rows), "固定 今天 高分 报告2 报告10 无日期");

    // Reversed, the list has its pinned row last and its scores out of order, so any sorting under
    // relevance would show.
    Rows unchanged = rows;
    std::reverse(unchanged.begin(), unchanged.end());
    Rows relevance = unchanged;
    sortLocalResults(relevance, LocalResultSort::relevance);
    EXPECT_EQ(ids(relevance), ids(unchanged));
}

}  // namespace
}  // namespace tavrin
