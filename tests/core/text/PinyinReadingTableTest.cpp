/*
 * Checks how a table of pinyin readings is parsed, looked up and found on disk. The first tests
 * build small tables from literal text through parse, so each expected syllable can be traced to a
 * line of that text. Later ones use the shared table that ships with the program and compare it
 * with a fixture list of words. Lookups take UTF-32 text, so positions and lengths count code
 * points. The last test changes the process environment and puts it back afterwards.
 */
#include "core/text/PinyinReadingTable.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <unicode/unistr.h>

#include <gtest/gtest.h>

#include <tuple>

namespace tavrin {
namespace {

// Starts from an empty vector, so the result holds just this text's syllables. They are views that
// own no bytes, so callers keep the table alive while comparing.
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
    // Both phrases match at the start and the three-character one wins, which gives 长 the reading
    // zhang. 中 is in no phrase and falls back to its character reading.
    EXPECT_EQ(readAll(*table, U"重庆长中"), (std::vector<std::string_view>{"chong", "qing", "zhang", "zhong"}));
    // The longer phrase fails at its third character, so the two-character phrase is used and the
    // last 庆 is read alone.
    EXPECT_EQ(readAll(*table, U"重庆庆"), (std::vector<std::string_view>{"chong", "qing", "qing"}));
    // No phrase starts at 长, so it keeps its character reading chang, not the zhang it has inside
    // the phrase.
    EXPECT_EQ(readAll(*table, U"长重"), (std::vector<std::string_view>{"chang", "zhong"}));
    // Unknown characters are marked empty for the caller's fallback.
    EXPECT_EQ(readAll(*table, U"长鑫"), (std::vector<std::string_view>{"chang", ""}));
}

// Words with a second reading are found anywhere in a run, the longest at
// each place, whatever phrases the first reading took.
TEST(PinyinReadingTable, FindsWordsWithASecondReading) {
    const auto table = PinyinReadingTable::parse(
        "[characters]\n"
        "mo\t模\n"
        "ban\t板\n"
        "yang\t样\n"
        "shui\t谁\n"
        "[phrases]\n"
        "样板\tyang ban\n"
        "[variants]\n"
        "模板\tmu ban\n"
        "模\tmu\n"
        "谁\tshei\n");
    ASSERT_TRUE(table) << table.error();
    std::vector<PinyinReadingTable::VariantReading> found;
    // 模板 at 1 hides the shorter 模 there, 样 at 3 has no variant and is skipped, and the 模 at 4
    // stands alone and is found by itself.
    table->variants(U"谁模板样模", found);
    std::vector<std::tuple<std::size_t, std::size_t, std::vector<std::string_view>>> seen;
    for (const auto& word : found) seen.emplace_back(word.start, word.length, word.syllables);
    EXPECT_EQ(seen, (std::vector<std::tuple<std::size_t, std::size_t, std::vector<std::string_view>>>{
                        {0, 1, {"shei"}}, {1, 2, {"mu", "ban"}}, {4, 1, {"mu"}}}));
    // The vector is reused, so it must be emptied for the next check to speak of that call alone.
    found.clear();
    table->variants(U"样板", found);
    EXPECT_TRUE(found.empty());
}

TEST(PinyinReadingTable, MalformedFilesNameTheLine) {
    struct Case {
        const char* text;
        const char* line;
    };
    // Lines count from 1 and include headers and comments: the row with "# c" fails on its third
    // line.
    const Case cases[] = {
        {"zhong\t重\n", "line 1"},                                  // no section
        {"[characters]\nzhong 重\n", "line 2"},                      // no tab
        {"[characters]\nZhong\t重\n", "line 2"},                     // not a toneless syllable
        {"[characters]\nzhōng\t重\n", "line 2"},
        {"[characters]\nzhong\t\xFF\n", "line 2"},                   // invalid UTF-8
        {"[phrases]\n# c\n重庆\tchong\n", "line 3"},                 // count differs
        {"[phrases]\n重\tzhong\n", "line 2"},                        // one character is no phrase
        {"[variants]\n模板\tmu\n", "line 2"},                        // count differs
    };
    for (const auto& c : cases) {
        const auto table = PinyinReadingTable::parse(c.text);
        ASSERT_FALSE(table) << c.text;
        EXPECT_NE(table.error().find(c.line), std::string::npos) << table.error();
    }
    EXPECT_FALSE(PinyinReadingTable::load("/nonexistent/readings.txt"));
}

TEST(PinyinReadingTable, ShippedTableLoads) {
    // The error is dereferenced only when the expectation fails, which is when the optional holds
    // a value.
    EXPECT_FALSE(PinyinReadingTable::sharedLoadError().has_value()) << *PinyinReadingTable::sharedLoadError();
    EXPECT_GT(PinyinReadingTable::shared().characterCount(), 20000u);
    EXPECT_GT(PinyinReadingTable::shared().phraseCount(), 1000u);
}

// Everyday words whose characters read otherwise alone (长按, 模板, 儿童),
// and a dictionary's list of such words (tests/fixtures/pinyin): the shipped
// table reads each as the dictionary does. Every mismatch is listed.
TEST(PinyinReadingTable, ShippedTableReadsPolyphonicWords) {
    std::ifstream file(std::string(TAVRIN_FIXTURE_DIR) + "/pinyin/polyphonic-words.txt");
    ASSERT_TRUE(file.good());
    std::vector<std::pair<std::string, std::string>> words = {
        {"长按", "chang an"}, {"模板", "mo ban"}, {"儿童", "er tong"}, {"地图", "di tu"}, {"银行", "yin hang"}};
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line.starts_with('#')) continue;
        const std::size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        words.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
    // Five words are built in, so the fixture must supply at least 295.
    ASSERT_GE(words.size(), 300u);
    std::ostringstream wrong;
    for (const auto& [word, expected] : words) {
        std::u32string han;
        const icu::UnicodeString text = icu::UnicodeString::fromUTF8(word);
        // Steps by code point: a character outside the first plane takes two UTF-16 units, and
        // stepping by one unit would push it twice.
        for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) han.push_back(static_cast<char32_t>(text.char32At(i)));
        std::string read;
        for (const std::string_view syllable : readAll(PinyinReadingTable::shared(), han)) {
            // An unknown character yields an empty syllable, which adds at most a space, so the
            // word shows up as a mismatch.
            read += (read.empty() ? "" : " ") + std::string(syllable);
        }
        if (read != expected) wrong << word << ": " << read << " (not " << expected << ")\n";
    }
    EXPECT_EQ(wrong.str(), "");
}

TEST(PinyinReadingTable, EnvironmentOverridesResourceFolder) {
    const char* previous = std::getenv("LOMANTIS_RESOURCE_DIR");
    // Copied before setenv, which may invalidate the pointer from getenv; afterwards the pointer
    // is only tested for null.
    const std::string saved = previous ? previous : "";
    setenv("LOMANTIS_RESOURCE_DIR", "/opt/lomantis/resources", 1);
    EXPECT_EQ(PinyinReadingTable::installedFile(), "/opt/lomantis/resources/pinyin/readings.txt");
    unsetenv("LOMANTIS_RESOURCE_DIR");
    EXPECT_EQ(PinyinReadingTable::installedFile(), std::filesystem::path(TAVRIN_RESOURCE_DIR) / "pinyin/readings.txt");
    // If the variable was not set at the start, the unsetenv above has already restored that
    // state.
    if (previous) setenv("LOMANTIS_RESOURCE_DIR", saved.c_str(), 1);
}

}  // namespace
}  // namespace tavrin
