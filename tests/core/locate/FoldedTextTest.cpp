/*
 * Checks searching in folded text, where case, width and accents do not matter, while results are
 * given in the original text. A hit counts only when it starts and ends on whole original
 * characters, which matters when one character folds to several. The last test covers the helpers
 * that classify characters.
 */
#include "core/locate/FoldedText.h"
#include "core/locate/TextBoundaries.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

struct FindRow {
    const char* text;
    const char* needle;
    std::optional<std::string> found;  // the original characters matched
};

// Cuts the match out of the original text, so a row shows the characters as written, not their
// folded form.
std::optional<std::string> firstMatch(const char* text, const char* needle) {
    const FoldedText folded(text);
    const auto match = folded.findFirst(needle);
    if (!match) return std::nullopt;
    return std::string(folded.characters(match->firstCharacter, match->characterCount));
}

TEST(FoldedText, FindsFoldedMatchesAsOriginalCharacters) {
    const FindRow rows[] = {
        {"用ＧＯＯＧＬＥ搜索 显卡", "google", "ＧＯＯＧＬＥ"},
        {"Search weather on Google", "GOOGLE", "Google"},
        {"CAFÉ au lait", "cafe", "CAFÉ"},
        {"cafe\xCC\x81 noir", "café", "cafe\xCC\x81"},
        {"在百度上搜", "百度", "百度"},
        {"Straße", "strasse", "Straße"},
        {"Straße", "stras", std::nullopt},  // would end inside ß
        {"👍🏽 ok", "👍", std::nullopt},     // would split the emoji from its modifier
        {"abc", "", std::nullopt},
        {"", "a", std::nullopt},
        {"bad \xFF byte", "byte", "byte"},
    };
    for (const FindRow& row : rows) {
        EXPECT_EQ(firstMatch(row.text, row.needle), row.found) << row.text << " / " << row.needle;
    }
}

TEST(FoldedText, ReportsCharacterAndByteRanges) {
    const FoldedText text("用Bing搜 bing");
    const auto first = text.findFirst("BING");
    ASSERT_TRUE(first);
    // 用 is character 0 and takes bytes 0 to 2, so Bing starts at character 1, is 4 characters
    // long, and covers bytes 3 up to but not including 7.
    EXPECT_EQ(*first, (TextMatch{1, 4, 3, 7}));
    const auto again = text.findFirst("bing", first->firstCharacter + 1);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->firstCharacter, 7u);
    EXPECT_EQ(again->end, text.original().size());
    const auto last = text.findLast("bing");
    ASSERT_TRUE(last);
    EXPECT_EQ(*last, *again);
    // The second match starts at character 7, so a search from 8 has nothing left.
    EXPECT_FALSE(text.findFirst("bing", 8));
    EXPECT_EQ(text.characterCount(), 11u);
    // The count itself is a valid index and maps to the end of the text.
    EXPECT_EQ(text.originalOffset(text.characterCount()), text.original().size());
}

TEST(FoldedText, FindLastSkipsMisalignedHits) {
    const FoldedText text("ß s");
    const auto last = text.findLast("s");
    ASSERT_TRUE(last);
    EXPECT_EQ(last->firstCharacter, 2u);
    // ß folds to "ss", so each hit covers only half of a character and none is left.
    EXPECT_FALSE(FoldedText("ß").findLast("s"));
}

TEST(TextBoundaries, WordBoundaryAndNonASCII) {
    struct Row {
        const char* character;
        bool boundary;
    };
    // Only ASCII letters and digits count as inside a word here; é and 搜 are boundaries, the empty
    // string is not.
    for (const Row& row : {Row{" ", true}, Row{"-", true}, Row{"搜", true}, Row{"é", true}, Row{"a", false},
                           Row{"Z", false}, Row{"7", false}, Row{"", false}}) {
        EXPECT_EQ(isWordBoundary(row.character), row.boundary) << row.character;
    }
    EXPECT_TRUE(containsNonASCIIScalar("abc知"));
    EXPECT_FALSE(containsNonASCIIScalar("abc ~"));
}

}  // namespace
}  // namespace tavrin
