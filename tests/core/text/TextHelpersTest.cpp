/*
 * Exercises the small text helpers: splitting into grapheme clusters, classifying characters,
 * removing path extensions, natural ordering, names for display and UTF-8 repair. Most tests run a
 * table of inputs and expected results, many with invalid bytes, since the helpers must accept
 * text that is not valid UTF-8. Where two routes lead to one answer, the tests hold them against
 * each other: clusters against ICU's break iterator, and sort keys and ranks against direct
 * comparison. Clusters are views into the text they came from, which the offset checks rely on.
 */
#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include "core/text/Alphanumerics.h"
#include "core/text/DisplayName.h"
#include "core/text/Graphemes.h"
#include "core/text/NaturalOrder.h"
#include "core/text/PathExtension.h"
#include "core/text/Utf8.h"

namespace tavrin {
namespace {

TEST(Graphemes, CountsUserPerceivedCharacters) {
    // Some literals are split in two because a hex escape takes every hex digit that follows:
    // "\xFE" directly before b would be read as one longer escape.
    const std::pair<std::string_view, std::size_t> cases[] = {
        {"", 0},
        {"Safari", 6},
        {"项目计划", 4},
        {"e\xCC\x81", 1},                                  // e + combining acute
        {"\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3", 1},           // flag: two regional indicators
        {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9", 1},  // ZWJ sequence
        {"\r\n", 1},
        {"a\xFF\xFE" "b", 4},                              // each invalid byte counts once
        {"项目计划v2.pdf", 10},                             // ideographs and ASCII: one code point each
        {"项\xCC\x81目", 2},                                // an ideograph with a combining mark
        {"报告\r\n总结", 5},
        {"a\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3\xF0\x9F\x87\xA8" "e\xCC\x81\r\n", 5},  // flag, lone indicator, e + acute
    };
    for (const auto& [text, count] : cases) {
        EXPECT_EQ(graphemeCount(text), count) << text;
        const auto clusters = graphemeClusters(text);
        EXPECT_EQ(clusters.size(), count) << text;
        std::string joined;
        for (const std::string_view cluster : clusters) joined += cluster;
        // Joining the clusters must give back the input byte for byte, invalid bytes included, so
        // a split neither drops nor replaces anything.
        EXPECT_EQ(joined, text);
        // The first and last few clusters, found without splitting the rest,
        // end and begin where the split puts them.
        for (std::size_t k = 0; k <= count + 1; ++k) {
            // Both stay empty for k = count + 1: asking for more clusters than the text has must
            // give no value, not the whole text.
            std::optional<std::size_t> leading, trailing;
            if (k <= count) {
                // The pointer difference is a byte offset because each cluster points into text.
                // For "Safari" and k = 2 the first two clusters end at 2 and the last two begin at
                // 4. With k = 0 no cluster is indexed, so the empty text works too.
                leading = k == 0 ? 0 : static_cast<std::size_t>(clusters[k - 1].data() + clusters[k - 1].size() - text.data());
                trailing = k == 0 ? text.size() : static_cast<std::size_t>(clusters[count - k].data() - text.data());
            }
            EXPECT_EQ(leadingClustersSize(text, k), leading) << text << " " << k;
            EXPECT_EQ(trailingClustersStart(text, k), trailing) << text << " " << k;
        }
    }
}

// The clusters of texts in many scripts, split without the break iterator
// where every code point stands alone, against ICU's own break rules.
TEST(Graphemes, SplitsWhereTheBreakRulesDo) {
    const std::string_view texts[] = {
        "Привет, мир", "Ελληνικά", "\xF0\x9F\x98\x80\xF0\x9F\x8E\x89" "a\xF0\x9F\x98\x80",  // emoji alone
        "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD",                                        // with a skin tone
        "\xE2\x9D\xA4\xEF\xB8\x8F",                                                  // with a variation selector
        "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9",                          // ZWJ sequence
        "ก้าว", "한국어", "नमस्ते", "\xE1\x84\x80\xE1\x85\xA1",                   // Thai, Hangul, Devanagari, jamo
        "caf\xC3\xA9 cafe\xCC\x81", "ＡＢＣ１", "soft\xC2\xADhyphen", "tab\tand\nline",
        "\xE2\x80\x8B\xE2\x80\x8C", "\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3\xF0\x9F\x87\xA8", "报告😀report",
    };
    UErrorCode status = U_ZERO_ERROR;
    // The root locale keeps language-specific tailoring out of the expected boundaries. One
    // iterator serves every text and is pointed at the next by setText.
    std::unique_ptr<icu::BreakIterator> rules(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    ASSERT_TRUE(U_SUCCESS(status));
    for (const std::string_view text : texts) {
        UText utext = UTEXT_INITIALIZER;
        // Wraps the UTF-8 bytes without converting them, so the iterator reports byte offsets that
        // substr can use directly. The text must stay alive while the iterator reads it.
        utext_openUTF8(&utext, text.data(), static_cast<int64_t>(text.size()), &status);
        rules->setText(&utext, status);
        std::vector<std::string_view> expected;
        // Each boundary ends one cluster and begins the next, so consecutive pairs cover the text
        // without gaps until DONE.
        for (int32_t begin = rules->first(), end = rules->next(); end != icu::BreakIterator::DONE;
             begin = end, end = rules->next()) {
            expected.push_back(text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
        }
        utext_close(&utext);
        EXPECT_EQ(graphemeClusters(text), expected) << text;
        EXPECT_EQ(graphemeCount(text), expected.size()) << text;
    }
}

TEST(Alphanumerics, LettersMarksAndNumbers) {
    // Numbers go beyond ASCII digits: a superscript, a Roman numeral and an Arabic-Indic digit
    // count as well. The combining acute counts too, so an accented letter stays alphanumeric when
    // it is written as two code points.
    const std::pair<char32_t, bool> cases[] = {
        {U'a', true}, {U'Z', true}, {U'7', true}, {U'中', true}, {U'カ', true}, {U'\u0301', true},
        {U'²', true}, {U'Ⅻ', true}, {U'٣', true},  {U' ', false}, {U'-', false}, {U'_', false},
        {U'.', false}, {U'（', false}, {U'　', false}, {U'😀', false},
    };
    // The cast prints the code point as a number; C++20 does not allow a char32_t to be written to
    // a narrow stream.
    for (const auto& [c, expected] : cases) EXPECT_EQ(isAlphanumeric(c), expected) << static_cast<unsigned>(c);
}

TEST(PathExtension, RemovesOnlyARealExtension) {
    // Only the last dot of the last path component can begin an extension. A dot that starts the
    // name does not count, nor does one with nothing after it, and an extension containing a space
    // is refused, so "Mr. Smith" stays whole. A trailing slash is dropped first: "bundle.app/"
    // gives "bundle".
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Report.PDF", "Report"},
        {"archive.tar.gz", "archive.tar"},
        {"Safari.app", "Safari"},
        {"项目计划.docx", "项目计划"},
        {".hidden", ".hidden"},
        {".config.json", ".config"},
        {"name.", "name."},
        {"scratch..tiff", "scratch."},
        {"Mr. Smith", "Mr. Smith"},
        {"v1.2 notes", "v1.2 notes"},
        {"报告．pdf", "报告．pdf"},             // a full-width dot is not a separator
        {"a.b\xE3\x80\x80" "c", "a.b\xE3\x80\x80" "c"},  // ideographic space in the extension
        {"folder/file.txt", "folder/file"},
        {"folder.d/file", "folder.d/file"},
        {"bundle.app/", "bundle"},
        {"noext", "noext"},
        {"", ""},
        {"bad\xFF.txt", "bad\xFF"},
    };
    for (const auto& [name, stem] : cases) EXPECT_EQ(removingPathExtension(name), stem) << name;
    EXPECT_EQ(pathExtension("archive.tar.gz"), "gz");
    EXPECT_EQ(pathExtension(".hidden"), "");
}

TEST(NaturalOrder, SortsLikeAFileManager) {
    std::vector<std::string> names = {"file10.txt", "File2.txt", "file1.txt", "éclair", "eclair", "Eclair", "apple"};
    // Digit runs compare by value, so File2 comes before file10. An accent outweighs case: Eclair
    // sorts before éclair although its case differs from eclair.
    std::sort(names.begin(), names.end(), NaturalOrder("en_US"));
    EXPECT_EQ(names, (std::vector<std::string>{"apple", "eclair", "Eclair", "éclair", "file1.txt", "File2.txt", "file10.txt"}));

    EXPECT_EQ(localizedStandardCompare("a", "a", "en_US"), std::strong_ordering::equal);
    // Compared digit by digit, 10 would come before 9, as 1 is less than 9.
    EXPECT_EQ(localizedStandardCompare("Version 9", "Version 10", "de_DE"), std::strong_ordering::less);
    // Chinese sorts by reading under a Chinese locale.
    EXPECT_EQ(localizedStandardCompare("北京", "上海", "zh_Hans_CN"), std::strong_ordering::less);
    // Invalid UTF-8 compares without crashing, and the order stays total.
    EXPECT_NE(localizedStandardCompare("a\xFF", "a\xFE", "en_US"), std::strong_ordering::equal);
}

// Sorts order long runs of titles by their collation keys and short ones by
// comparing pairs: both must give one order, for every pair of names.
TEST(NaturalOrder, SortKeysOrderExactlyAsTheComparison) {
    using namespace std::string_literals;
    // The entries must differ as byte strings, because the highest rank is expected to be
    // names.size() - 1. The s suffix keeps the bytes after the embedded NUL, and the runs of 300
    // digits are far too long for any integer type.
    const std::vector<std::string> names = {
        "", "a", "A", "Ab", "aB", "b", "á", "a\xCC\x81", "Éclair", "eclair", "ß", "ss",
        "file2", "File2", "file02", "file002", "file10", "file 2", "file-2", "file_2", "2", "02", "0", "00", "007",
        "12345678901234567890123", "12345678901234567890124", std::string(300, '9'), std::string(300, '9') + "8", std::string(600, 'z') + "报告",
        "报告-9", "报告-10", "報告", "北京", "上海", "项目计划", "项目计划2", "ＡＢＣ", "ABC", "ア", "ｱ", "あ", "Ω", "ı", "I",
        "\xF0\x9F\x98\x80", "a\xFF", "a\xFE", "\xC0\xAF", "a\x01", "a\0b"s, "ab", "Report 2024-1", "report 2024-01",
    };
    // The views point into names, which is const and so never reallocates under them.
    std::vector<std::string_view> views(names.begin(), names.end());
    views.push_back(names[3]);  // a text given twice ranks once
    bool sawEqualKeys = false;
    for (const std::string locale : {"en_US", "zh_Hans_CN", ""}) {
        const NaturalCollation collation(locale);
        std::vector<std::string> keys;
        for (const auto& name : names) keys.push_back(collation.sortKey(NaturalCollation::Text(name)));
        const std::vector<std::uint32_t> ranks = collation.ranks(views);
        ASSERT_EQ(ranks.size(), views.size());
        EXPECT_EQ(ranks.back(), ranks[3]);
        // Ranks run from 0 without holes. The repeated name shares the rank of its first copy, so
        // the maximum follows the number of distinct names, not the number of views.
        EXPECT_EQ(*std::max_element(ranks.begin(), ranks.end()), names.size() - 1) << "no gaps";
        // Keys appended one after another into one block are the same bytes.
        std::string block, joined;
        for (std::size_t i = 0; i < names.size(); ++i) {
            // The key is added at the end of block and leaves the earlier bytes alone, so many
            // keys can share one buffer.
            collation.appendSortKey(NaturalCollation::Text(names[i]), block);
            joined += keys[i];
        }
        EXPECT_EQ(block, joined) << "locale \"" << locale << "\"";
        for (std::size_t i = 0; i < names.size(); ++i) {
            for (std::size_t j = 0; j < names.size(); ++j) {
                // std::string compares its bytes as unsigned values, which binary sort keys need:
                // a byte of 0x80 or more must rank above the smaller ones.
                const int byKey = keys[i].compare(keys[j]);
                // Equal keys do not make names equal: the names' own bytes break the tie. Without
                // that, two different names could compare as equal and the order would depend on
                // the input.
                const auto viaKeys = byKey != 0 ? byKey <=> 0 : names[i].compare(names[j]) <=> 0;
                const auto compared = localizedStandardCompare(names[i], names[j], locale);
                EXPECT_EQ(viaKeys, compared)
                    << "locale \"" << locale << "\": \"" << names[i] << "\" vs \"" << names[j] << "\"";
                EXPECT_EQ(ranks[i] <=> ranks[j], compared)
                    << "ranks, locale \"" << locale << "\": \"" << names[i] << "\" vs \"" << names[j] << "\"";
                // A name always ties with itself, so only ties between different entries count.
                sawEqualKeys = sawEqualKeys || (byKey == 0 && i != j);
            }
        }
    }
    // Makes sure the tie-breaking branch really ran; otherwise the comparisons above could pass
    // without testing it.
    EXPECT_TRUE(sawEqualKeys) << "some names collate equal, so their bytes must decide";
    // A stop callback that returns true yields an empty result, which callers can tell from real
    // ranks because those have one entry per view.
    EXPECT_TRUE(NaturalCollation("en_US").ranks(views, [] { return true; }).empty()) << "stopped";
}

// The keys a collation remembers are its own: the same as made afresh, for
// the second collation of a thread too, and past the memory's size.
TEST(NaturalOrder, RememberedSortKeysAreTheCollationsKeys) {
    // 北京 is listed twice, so one request also asks for the same key at two places.
    std::vector<std::string> names = {"北京", "上海", "报告-9", "报告-10", "a\xFF", "Éclair", "", "北京"};
    // The assertion returns from this lambda only, which is why it must return void. It guards the
    // indexing below, and keys must come back in the order of the texts.
    auto expectRemembered = [](const NaturalCollation& collation, const std::vector<std::string>& names) {
        std::vector<NaturalCollation::Text> texts;
        for (const auto& name : names) texts.emplace_back(name);
        const auto keys = collation.rememberedSortKeys(texts);
        ASSERT_EQ(keys.size(), names.size());
        for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(keys[i], collation.sortKey(texts[i])) << names[i];
    };
    // Returning to the first locale after another one shows that a key remembered for one
    // collation is not handed to a different one.
    for (const char* locale : {"zh_Hans_CN", "en_US", "zh_Hans_CN"}) {
        const NaturalCollation collation(locale);
        expectRemembered(collation, names);
        expectRemembered(collation, names);  // now from memory
    }
    std::vector<std::string> many;
    // The number makes each name distinct, so ten more keys are asked for than the memory's size.
    for (std::size_t i = 0; i < NaturalCollation::kRememberedSortKeys + 10; ++i) many.push_back("名称 " + std::to_string(i));
    const NaturalCollation collation("zh_Hans_CN");
    expectRemembered(collation, many);
    // Asks for the first names again after the overflow, when their keys may have to be made anew.
    expectRemembered(collation, names);
}

TEST(DisplayName, UntrustedNamesDrawOnOneLineInTheirOwnDirection) {
    // Each control character or line break becomes one space, so "\r\t" gives two and nothing is
    // merged. Direction controls vanish without leaving a space, and invalid bytes turn into
    // U+FFFD.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Firefox 网络浏览器", "Firefox 网络浏览器"},
        {"line\nfeed\r\ttab", "line feed  tab"},
        {"bell\x07 del\x7f c1\xc2\x85", "bell  del  c1 "},
        {"\u202Etxt.exe", "txt.exe"},                       // the override is gone
        {"a\u202Ab\u202Bc\u202Cd\u202De\u2066f\u2067g\u2068h\u2069", "abcdefgh"},
        {"\u05e9\u05dc\u05d5\u05dd", "\u05e9\u05dc\u05d5\u05dd"},  // right-to-left text itself stays
        {"para\u2028graph\u2029", "para graph "},
        {"caf\xe9", "caf\xef\xbf\xbd"},
    };
    for (const auto& [name, spoken] : cases) {
        EXPECT_EQ(spokenName(name), spoken) << name;
        // The display form wraps the spoken one in a first-strong isolate and its closing mark.
        // Isolate marks inside a name are removed beforehand, so a name cannot end the wrapper
        // early.
        EXPECT_EQ(displayName(name), "\u2068" + std::string(spoken) + "\u2069") << name;
    }
    // An empty name gets no isolate marks, so the result still tests as empty.
    EXPECT_EQ(displayName(""), "");
}

TEST(Utf8, LossyCopyKeepsValidTextAndReplacesTheRest) {
    // Replacement goes by broken sequence, not by character: C0 can never begin one, so it and AF
    // are replaced separately, while E4 B8 is a proper beginning cut short and becomes a single
    // U+FFFD.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"plain", "plain"},
        {"项目", "项目"},
        {"caf\xE9", "caf\xEF\xBF\xBD"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},           // overlong slash
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {"\xE4\xB8", "\xEF\xBF\xBD"},                       // truncated sequence
    };
    for (const auto& [input, output] : cases) {
        EXPECT_EQ(lossyUtf8(input), output) << input;
        EXPECT_TRUE(isValidUtf8(lossyUtf8(input)));
    }
}

}  // namespace
}  // namespace tavrin
