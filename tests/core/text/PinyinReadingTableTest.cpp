#include "core/text/PinyinReadingTable.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

std::vector<std::string_view> readAll(const PinyinReadingTable& table, std::u32string_view text) {
    std::vector<std::string_view> out;
    table.read(text, out);
    return out;
}

TEST(PinyinReadingTable, LongestPhraseWinsThenCharacters) {
    const auto table = PinyinReadingTable::parse(
        "# test table\n"
        "[characters]\n"
        "zhong\t重中\n"
        "chang\t长\n"
        "qing\t庆\n"
        "[phrases]\n"
        "重庆\tchong qing\n"
        "重庆长\tchong qing zhang\n");
    ASSERT_TRUE(table) << table.error();
    EXPECT_EQ(readAll(*table, U"重庆长中"), (std::vector<std::string_view>{"chong", "qing", "zhang", "zhong"}));
    EXPECT_EQ(readAll(*table, U"重庆庆"), (std::vector<std::string_view>{"chong", "qing", "qing"}));
    EXPECT_EQ(readAll(*table, U"长重"), (std::vector<std::string_view>{"chang", "zhong"}));
    // Unknown characters are marked empty for the caller's fallback.
    EXPECT_EQ(readAll(*table, U"长鑫"), (std::vector<std::string_view>{"chang", ""}));
}

TEST(PinyinReadingTable, MalformedFilesNameTheLine) {
    struct Case {
        const char* text;
        const char* line;
    };
    const Case cases[] = {
        {"zhong\t重\n", "line 1"},                                  // no section
        {"[characters]\nzhong 重\n", "line 2"},                      // no tab
        {"[characters]\nZhong\t重\n", "line 2"},                     // not a toneless syllable
        {"[characters]\nzhōng\t重\n", "line 2"},
        {"[characters]\nzhong\t\xFF\n", "line 2"},                   // invalid UTF-8
        {"[phrases]\n# c\n重庆\tchong\n", "line 3"},                 // count differs
        {"[phrases]\n重\tzhong\n", "line 2"},                        // one character is no phrase
    };
    for (const auto& c : cases) {
        const auto table = PinyinReadingTable::parse(c.text);
        ASSERT_FALSE(table) << c.text;
        EXPECT_NE(table.error().find(c.line), std::string::npos) << table.error();
    }
    EXPECT_FALSE(PinyinReadingTable::load("/nonexistent/readings.txt"));
}

TEST(PinyinReadingTable, ShippedTableLoads) {
    EXPECT_FALSE(PinyinReadingTable::sharedLoadError().has_value()) << *PinyinReadingTable::sharedLoadError();
    EXPECT_GT(PinyinReadingTable::shared().characterCount(), 20000u);
    EXPECT_GT(PinyinReadingTable::shared().phraseCount(), 1000u);
}

TEST(PinyinReadingTable, EnvironmentOverridesResourceFolder) {
    const char* previous = std::getenv("LOMANTIS_RESOURCE_DIR");
    const std::string saved = previous ? previous : "";
    setenv("LOMANTIS_RESOURCE_DIR", "/opt/lomantis/resources", 1);
    EXPECT_EQ(PinyinReadingTable::installedFile(), "/opt/lomantis/resources/pinyin/readings.txt");
    unsetenv("LOMANTIS_RESOURCE_DIR");
    EXPECT_EQ(PinyinReadingTable::installedFile(), std::filesystem::path(TAVRIN_RESOURCE_DIR) / "pinyin/readings.txt");
    if (previous) setenv("LOMANTIS_RESOURCE_DIR", saved.c_str(), 1);
}

}  // namespace
}  // namespace tavrin
