/*
 * Checks the recovery from a few stray Latin letters typed after a Chinese query. The split step
 * trims the query and cuts it into ideographs and letters, or yields nothing when the shape does
 * not fit. The results step takes such a split and a list of indexed items, and returns at most
 * three suggestion rows whose names match the ideographs but lack the letters. The two steps are
 * tested apart: the result tests start from a fixed split.
 */
#include <gtest/gtest.h>

#include "core/query/TrailingLatinTypoResults.h"
#include "core/query/TrailingLatinTypoSplit.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;

TEST(SplitTrailingLatinTypo, AcceptsChineseThenTwoToSixLetters) {
    // 42 ideographs plus six letters make 48 characters, the longest query accepted here. One more
    // ideograph makes 49 and is refused.
    const std::string longest = [] {
        std::string s;
        for (int i = 0; i < 42; ++i) s += "项";
        return s;
    }();
    // An accepted split holds the trimmed query, the ideographs and the letters, in that order;
    // the letters keep their case, as "AbC" shows. Length is counted in characters, not bytes:
    // "项目ab" passes with four, "项ab" fails with three.
    const struct {
        std::string query;
        std::optional<TrailingLatinTypoSplit> split;
    } cases[] = {
        {"项目计划ab", TrailingLatinTypoSplit{"项目计划ab", "项目计划", "ab"}},
        {" 项目计划AbC\n", TrailingLatinTypoSplit{"项目计划AbC", "项目计划", "AbC"}},
        {"项目ab", TrailingLatinTypoSplit{"项目ab", "项目", "ab"}},  // four characters
        {longest + "abcdef", TrailingLatinTypoSplit{longest + "abcdef", longest, "abcdef"}},  // 48
        {longest + "项abcdef", std::nullopt},                                                 // 49 characters
        {"项目计划abcdefg", std::nullopt},                                                    // seven letters
        {"项目计划a", std::nullopt},                                                          // one letter
        {"项ab", std::nullopt},   // too short, one ideograph
        {"项abc", std::nullopt},  // one ideograph
        {"项 a目xyz", std::nullopt},
        {"项a目xyz", std::nullopt},
        {"xyzabc", std::nullopt},
        {"项目计划ab1", std::nullopt},
        {"项目ｘｙ", std::nullopt},          // full-width letters
        {"かな項目ab", std::nullopt},        // kana
        {"\U00020000项目ab", std::nullopt},  // outside the basic block
        {"项目\xff"
         "ab",
         std::nullopt},  // not UTF-8
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(splitTrailingLatinTypo(c.query), c.split);
    }
}

// The id comes from the path and the search profile from the title, so a case can pair a title
// with a path that spells the name differently.
IndexedItem item(std::string title, std::string_view path, SearchResultKind kind = SearchResultKind::file) {
    return IndexedItem{.id = "custom:" + std::string(path),
                       .title = title,
                       .url = Url::fromFilePath(path),
                       .kind = kind,
                       .searchProfile = SearchTextProfile::forName(title)};
}

std::vector<std::string> titles(const std::vector<SearchResultItem>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.title);
    return out;
}

const TrailingLatinTypoSplit kSplit{"项目计划ab", "项目计划", "ab"};

TEST(TrailingLatinTypoResults, KeepsNameTextMatchesWhoseNameLacksTheLetters) {
    // Three of the ten items survive. The application and the bookmark drop out although their
    // titles equal the ideographs, so kind matters as well as name. The path with "./docs/.."
    // resolves to /home/u/项目计划书.docx, which is already listed, so it adds no second row.
    const std::vector<IndexedItem> items = {
        item("项目计划ab.docx", "/home/u/项目计划ab.docx"),          // the whole query is the name
        item("项目计划-ab版.docx", "/home/u/项目计划-ab版.docx"),    // the letters are in the name
        item("项目计划-ＡＢ版.docx", "/home/u/项目计划-AB版.docx"),  // ... in another width and case
        item("旧项目计划.txt", "/home/u/旧项目计划.txt"),            // contains: 800
        item("xiangmujihua.txt", "/home/u/xiangmujihua.txt"),        // pinyin only
        item("项目计划书.docx", "/home/u/项目计划书.docx"),          // prefix: 900
        item("项目计划", "/Applications/项目计划", SearchResultKind::application),
        item("项目计划", "/bookmarks/项目计划", SearchResultKind::browserBookmark),
        item("项目计划书 副本.docx", "/home/u/./docs/../项目计划书.docx"),  // same file again
        item("项目计划", "/home/u/项目计划/", SearchResultKind::folder),    // exact: 1000
    };
    const auto rows = trailingLatinTypoResults(kSplit, items);
    // Rows come in order of match strength, not input order: the folder is last in the list but
    // its exact match (1000) puts it ahead of the prefix (900) and the inner match (800).
    EXPECT_EQ(titles(rows), (std::vector<std::string>{"项目计划", "项目计划书.docx", "旧项目计划.txt"}));
}

TEST(TrailingLatinTypoResults, BuildsSuggestionRows) {
    IndexedItem source = item("项目计划书.docx", "/home/u/文档/项目计划书.docx");
    source.contentModificationDate = std::chrono::system_clock::time_point(5000s);
    source.lastUsedDate = std::chrono::system_clock::time_point(6000s);
    // The row's score is 420 with suggestion confidence, not the 900 of the prefix match behind
    // it. Id, URL and both dates are carried over from the item.
    const SearchResultItem expected{
        .id = source.id,
        .title = "项目计划书.docx",
        .subtitle = "/home/u/文档",
        .kind = SearchResultKind::file,
        .reason = "末尾的“ab”可能是误输入 · 名称里有“项目计划”",
        .url = source.url,
        .score = 420,
        .confidence = SearchMatchConfidence::suggestion,
        .contentModificationDate = source.contentModificationDate,
        .lastUsedDate = source.lastUsedDate,
    };
    EXPECT_EQ(trailingLatinTypoResults(kSplit, std::vector{source}), std::vector{expected});

    // A folder URL ends in a slash. The subtitle must still be the parent, /srv, and not the
    // folder itself.
    const auto folder = trailingLatinTypoResults(
        kSplit, std::vector{item("项目计划", "/srv/项目计划/", SearchResultKind::folder)});
    ASSERT_EQ(folder.size(), 1u);
    EXPECT_EQ(folder[0].subtitle, "/srv");
}

TEST(TrailingLatinTypoResults, OrdersEqualMatchesByNaturalTitleAndKeepsThree) {
    // All five titles start with the ideographs, so only the title order separates them. Natural
    // order reads digits as numbers and puts 2 before 10; plain character order would give 1, 10,
    // 2. The 10 and 书 titles fall outside the limit of three.
    const std::vector<IndexedItem> items = {
        item("项目计划书.docx", "/d/书.docx"), item("项目计划10.txt", "/d/10.txt"),
        item("项目计划2.txt", "/d/2.txt"),     item("项目计划1.txt", "/d/1.txt"),
        item("项目计划3.txt", "/d/3.txt"),
    };
    EXPECT_EQ(titles(trailingLatinTypoResults(kSplit, items)),
              (std::vector<std::string>{"项目计划1.txt", "项目计划2.txt", "项目计划3.txt"}));
    EXPECT_TRUE(trailingLatinTypoResults(kSplit, std::vector<IndexedItem>{}).empty());
}

}  // namespace
}  // namespace tavrin
