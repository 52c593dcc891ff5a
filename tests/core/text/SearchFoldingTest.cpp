#include "core/text/SearchFolding.h"

#include <random>
#include <string>
#include <vector>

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

// Most characters are folded from a table of each character's own fold;
// whatever the neighbours, the text must fold as the rules fold it whole.
// Random texts from characters that test each condition of the table:
// accented and special-cased Latin, combining marks before and after,
// Greek, Cyrillic, Hangul syllables and their jamo (which compose), kana
// with voiced marks, half- and full-width forms, Indic signs that compose
// across characters, ideographs, characters outside the first plane, line
// breaks and invalid bytes.
TEST(SearchFolding, CharacterTableAgreesWithTheRulesWhateverTheNeighbours) {
    std::vector<std::string> pool = {"a", "Z", "e", "i", "k", " ", ".", "\r", "\n", "\xC9", "\xFF", "高", "地", "👍",
                                     "🏽", "\xF0\xA0\x80\x80"};
    const auto add = [&](char32_t first, char32_t last) {
        for (char32_t c = first; c <= last; ++c) {
            std::string bytes;
            if (c < 0x800) {
                bytes = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
            } else if (c >= 0x10000) {
                bytes = {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                         static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
            } else {
                bytes = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                         static_cast<char>(0x80 | (c & 0x3F))};
            }
            pool.push_back(bytes);
        }
    };
    add(0xA0, 0x24F);    // Latin-1 and Latin Extended
    add(0x300, 0x36F);   // combining marks
    add(0x370, 0x3FF);   // Greek
    add(0x400, 0x45F);   // Cyrillic
    add(0x1100, 0x1112); add(0x1161, 0x1175); add(0x11A8, 0x11C2);  // jamo
    add(0xAC00, 0xAC1F);  // Hangul syllables
    add(0x0B3E, 0x0B4D); add(0x0958, 0x095F); add(0x093C, 0x093C);  // Indic signs
    add(0x1E9E, 0x1E9E); add(0x2126, 0x2126); add(0x212B, 0x212B); add(0xFB00, 0xFB06);
    add(0x3000, 0x3003); add(0x3040, 0x30FF);  // kana and voiced marks
    add(0xFF01, 0xFF5E); add(0xFF61, 0xFF9F);  // full- and half-width forms
    add(0xF900, 0xF90F);  // compatibility ideographs
    // Outside the first plane: emoji and their modifiers, mathematical
    // letters, musical symbols that decompose, compatibility ideographs.
    add(0x1F600, 0x1F60F); add(0x1F3FB, 0x1F3FF); add(0x1D400, 0x1D40F); add(0x1D15E, 0x1D164);
    add(0x1D165, 0x1D16D); add(0x2F800, 0x2F80F);
    std::mt19937 random(20);
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        for (int n = 1 + static_cast<int>(random() % 6); n > 0; --n) text += pool[random() % pool.size()];
        ASSERT_EQ(searchFold(text), searchFoldByRules(text)) << "text \"" << text << "\"";
    }
    for (const auto& c : kGolden) EXPECT_EQ(searchFoldByRules(c.input), c.folded) << c.name;
}

}  // namespace
}  // namespace tavrin
