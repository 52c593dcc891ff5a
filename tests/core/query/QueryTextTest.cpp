// Clean-up, width normalisation, alias keys and word-table ordering.
#include <gtest/gtest.h>

#include "core/query/AliasKey.h"
#include "core/query/HalfwidthNormalized.h"
#include "core/query/LongestFirst.h"
#include "core/query/QueryCleanup.h"

namespace tavrin {
namespace {

TEST(TrimmingTrailingPunctuation, RemovesTrailingMarksAndSurroundingSpace) {
    const struct {
        const char* input;
        const char* cleaned;
        const char* suffix;
    } cases[] = {
        {"  微信 。！ ", "微信", "。！"},
        {"？", "", "？"},
        {" 微信\n", "微信", ""},
        {"。微信", "。微信", ""},    // leading punctuation stays
        {"a.b, c.", "a.b, c", "."},  // inner punctuation stays
        {"报告!?！", "报告", "!?！"},
        {"微信\u3000。\t", "微信", "。"},  // the ideographic space is white space
        {"...", "", "..."},
        {"", "", ""},
        {"微信~", "微信~", ""},            // not a sentence mark
        {"\xff\xfe。", "\xff\xfe", "。"},  // bytes that are not UTF-8 survive
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(trimmingTrailingPunctuation(c.input), (QueryCleanup{c.input, c.cleaned, c.suffix}));
    }
    // A pasted run of half a million marks, spaced out: one linear pass (a
    // quadratic one moves some 10^11 bytes here and takes minutes).
    std::string marks;
    for (int i = 0; i < 500000; ++i) marks += i % 2 ? "。" : " .";
    const QueryCleanup long_ = trimmingTrailingPunctuation("微信" + marks);
    EXPECT_EQ(long_.cleaned, "微信");
    EXPECT_EQ(long_.strippedSuffix.size(), marks.size() - 250000) << "the spaces between the marks are left out";
    EXPECT_TRUE(long_.strippedSuffix.starts_with(".。."));
}

TEST(HalfwidthNormalized, MapsFullwidthFormsAndTheIdeographicSpaceOnly) {
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"Ｗｘ１２！～", "Wx12!~"},  // U+FF01...U+FF5E, both ends
        {"微\u3000信", "微 信"},
        {"｟￠ｱ＀", "｟￠ｱ＀"},  // U+FF5F, U+FFE0, half-width kana, U+FF00 stay
        {"ａ\xef\xbc", "a\xef\xbc"},       // a cut-off sequence is kept as bytes
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(halfwidthNormalized(c.input), c.expected) << c.input;
}

TEST(AliasKey, IgnoresWidthCaseAccentsAndAllWhiteSpace) {
    const struct {
        const char* alias;
        const char* key;
    } cases[] = {
        {"WX", "wx"},      {"wx", "wx"},      {"Ｗｘ", "wx"},
        {" w\tx\n", "wx"}, {"微 信", "微信"}, {"\u3000Ps\u3000CC", "pscc"},
        {"Café", "cafe"},  {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(aliasKey(c.alias), c.key) << c.alias;
    EXPECT_NE(aliasKey("微信"), aliasKey("微博"));
}

TEST(LongestFirst, SortsByCharactersAndKeepsSourceOrderAmongEquals) {
    constexpr std::string_view words[] = {"就", "麻烦", "比如说", "帮我", "ab", "e\u0301", "我们要", "那"};
    const std::vector<std::string_view> expected = {"比如说", "我们要", "麻烦",    "帮我",
                                                    "ab",     "就",     "e\u0301", "那"};
    EXPECT_EQ(longestFirst(words), expected);
    EXPECT_TRUE(longestFirst({}).empty());
}

}  // namespace
}  // namespace tavrin
