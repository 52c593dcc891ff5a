#include "core/text/SearchFolding.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

struct FoldingCase {
    const char* name;
    std::string_view input;
    std::string_view folded;
};

// Real names as they turn up in application folders, downloads and bookmarks.
constexpr FoldingCase kGolden[] = {
    {"ascii file with extension", "Report.PDF", "report.pdf"},
    {"spaces are kept, not trimmed", "  Quarterly Sales Report.xlsx ", "  quarterly sales report.xlsx "},
    {"accented latin", "Résumé – Crème Brûlée.docx", "resume – creme brulee.docx"},
    {"capital accents", "ÉCOLE Ångström", "ecole angstrom"},
    {"sharp s folds fully", "Straße", "strasse"},
    {"chinese is unchanged", "项目计划.docx", "项目计划.docx"},
    {"full-width latin and digits", "ＡＢＣ１２３", "abc123"},
    {"ideographic space becomes a space", "Ｗｏｒｄ　文档", "word 文档"},
    {"full-width punctuation", "报告（终稿）．pdf", "报告(终稿).pdf"},
    {"mixed chinese and latin", "高德地图 Amap", "高德地图 amap"},
    {"katakana", "カメラ", "カメラ"},
    {"half-width katakana widens", "ｶﾒﾗ", "カメラ"},
    {"voiced marks are diacritics", "ガイドブック", "カイトフック"},
    {"half-width voiced katakana", "ｶﾞｲﾄﾞ", "カイト"},
    {"hiragana", "ひらがな", "ひらかな"},
    {"hangul survives decomposition", "한국어 문서", "한국어 문서"},
    {"greek with tonos", "Ωμέγα", "ωμεγα"},
    {"cyrillic", "Привет Мир.txt", "привет мир.txt"},
    {"emoji untouched", "Notes 📝.md", "notes 📝.md"},
    {"empty", "", ""},
};

TEST(SearchFolding, GoldenNames) {
    for (const auto& c : kGolden) {
        EXPECT_EQ(searchFold(c.input), c.folded) << c.name;
    }
}

TEST(SearchFolding, InvalidUtf8IsReadLossily) {
    // Latin-1 "café" as a Linux file name: the stray byte becomes U+FFFD.
    EXPECT_EQ(searchFold("CAF\xC9.txt"), "caf\xEF\xBF\xBD.txt");
    EXPECT_EQ(searchFold("\xFF\xFE"), "\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(searchFold(std::string_view("a\0b", 3)), std::string_view("a\0b", 3));
}

}  // namespace
}  // namespace tavrin
