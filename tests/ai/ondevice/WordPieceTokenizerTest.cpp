/*
 * Checks the tokenizer stage by stage against a small vocabulary held in a string. Text is split
 * by basicTokens, each word becomes ids in wordPieces, and encode joins the two, adds the [CLS]
 * and [SEP] markers, and cuts or pads to the maximum length. The expected ids are line positions
 * in that vocabulary, so inserting a line shifts the ids after it and breaks the expectations.
 */
#include "ai/ondevice/WordPieceTokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrin {
namespace {

// Ids are line numbers: [PAD] 0, [UNK] 1, [CLS] 2, [SEP] 3, then the words
// (hello 9, world 10, a 19, un 21, play 26, ##ing 27).
const std::string vocabularyText =
    "[PAD]\n[UNK]\n[CLS]\n[SEP]\n"
    "中\n文\n修\n图\nabc\nhello\nworld\n,\n，\n。\n!\ne\nnaive\ncafe\na+b\na\nb\n"
    "un\n##aff\n##able\n##a\n##b\nplay\n##ing\n";

// Extra lines go after the last entry, ##ing with id 27, so the first of them gets 28 and the
// existing ids stay as they are.
WordPieceTokenizer tokenizer(std::int32_t maximumLength = 16, const std::string& extra = {}) {
    auto made = WordPieceTokenizer::fromText(vocabularyText + extra, maximumLength);
    EXPECT_TRUE(made.has_value());
    return *made;
}

// Selects by the attention mask, not by comparing ids with [PAD], so a padding id wrongly marked
// as real would show up in the result.
std::vector<std::int32_t> realIDs(const WordPieceEncoding& encoding) {
    std::vector<std::int32_t> ids;
    for (std::size_t i = 0; i < encoding.inputIDs.size(); ++i) {
        if (encoding.attentionMask[i] == 1) ids.push_back(encoding.inputIDs[i]);
    }
    return ids;
}

TEST(WordPieceTokenizer, BasicTokensSplitIdeographsPunctuationAndFoldAccents) {
    struct Case {
        const char* text;
        std::vector<std::string> tokens;
    };
    // The vocabulary plays no part here: 格 is split off though it has no entry. Commas,
    // apostrophes and hyphens become tokens of their own, while symbols such as + $ = ^ | ~ and
    // the backtick stay inside the word. Text that is dropped entirely yields no token, not an
    // empty one.
    const Case cases[] = {
        {"", {}},
        {" \t\r\n\u00A0\u3000", {}},
        {"\u0301\u200B\u0007", {}},  // a lone accent, a zero-width space (Cf), a bell (Cc)
        {"中文abc", {"中", "文", "abc"}},
        {"修图，好。", {"修", "图", "，", "好", "。"}},
        {"Café NAÏVE", {"cafe", "naive"}},
        {"\u00C9t\u00C9", {"ete"}},
        {"a+b a,b", {"a+b", "a", ",", "b"}},
        {"$5=x^2|y~`z`", {"$5=x^2|y~`z`"}},
        {"Hello,World!", {"hello", ",", "world", "!"}},
        {"mp4格式的视频", {"mp4", "格", "式", "的", "视", "频"}},
        {"don't-stop", {"don", "'", "t", "-", "stop"}},
        {"𠀀x", {"𠀀", "x"}},                      // an ideograph of extension B
        {"ＡＢＣ（全角）", {"ａｂｃ", "（", "全", "角", "）"}},  // full-width letters only lower-case
        {"tab\there", {"tab", "here"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WordPieceTokenizer::basicTokens(c.text), c.tokens) << c.text;
    }
}

TEST(WordPieceTokenizer, WordPiecesAreGreedyLongestFirstOrOneUnknown) {
    const auto t = tokenizer();
    struct Case {
        const char* word;
        std::vector<std::int32_t> pieces;
    };
    // At each position the longest matching piece wins: after "un", ##aff (22) is taken although
    // ##a (24) also matches, which leaves "able" for ##able (23).
    const Case cases[] = {
        {"hello", {9}},
        {"unaffable", {21, 22, 23}},
        {"playing", {26, 27}},
        {"unaffablex", {1}},  // no piece for the tail: one unknown, nothing kept
        {"zzz", {1}},
        {"aa", {19, 24}},
    };
    for (const auto& c : cases) EXPECT_EQ(t.wordPieces(c.word), c.pieces) << c.word;

    const std::string longWord = "a" + std::string(100, 'a');  // 101 characters
    EXPECT_EQ(t.wordPieces(longWord), std::vector<std::int32_t>{1});
    // The same 101-character word is found once it is an entry itself, so the length limit stops
    // only the search for pieces, not the lookup of the whole word.
    const auto known = tokenizer(16, longWord + "\n");
    EXPECT_EQ(known.wordPieces(longWord), std::vector<std::int32_t>{28});
    const std::string hundred(100, 'a');  // 100 characters: still searched
    // One "a" followed by 99 times ##a.
    EXPECT_EQ(t.wordPieces(hundred).size(), 100u);
}

TEST(WordPieceTokenizer, EncodeFramesCutsAndPads) {
    // Two of the eight places go to [CLS] and [SEP], which leaves six for pieces.
    const auto t = tokenizer(8);
    const auto empty = t.encode(" \u0301 ");
    EXPECT_EQ(empty.inputIDs, (std::vector<std::int32_t>{2, 3, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(empty.attentionMask, (std::vector<std::int32_t>{1, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(empty.tokenTypeIDs, std::vector<std::int32_t>(8, 0));

    // Exactly six pieces, so the row is full without padding or a cut.
    EXPECT_EQ(t.encode("修图 Hello，world!").inputIDs, (std::vector<std::int32_t>{2, 6, 7, 9, 12, 10, 14, 3}));
    // The third word's pieces do not all fit: its first pieces are kept.
    EXPECT_EQ(t.encode("hello world unaffable").inputIDs, (std::vector<std::int32_t>{2, 9, 10, 21, 22, 23, 3, 0}));
    EXPECT_EQ(t.encode("hello world hello unaffable").inputIDs, (std::vector<std::int32_t>{2, 9, 10, 9, 21, 22, 23, 3}));
    // Ten pieces are cut to six before [SEP] is added, so the closing marker is kept.
    EXPECT_EQ(t.encode("a a a a a a a a a a").inputIDs, (std::vector<std::int32_t>{2, 19, 19, 19, 19, 19, 19, 3}));

    const auto wide = tokenizer(64);
    std::string text = "a ";
    // One piece plus 40 × 2 makes 81, and 62 fit. "a" is at index 1, thirty whole words fill
    // 2..61, and index 62 takes only "play" of the next word.
    for (int i = 0; i < 40; ++i) text += "playing ";
    const auto encoded = wide.encode(text);
    ASSERT_EQ(encoded.inputIDs.size(), 64u);
    EXPECT_EQ(encoded.inputIDs[62], 26);  // the 31st word is cut after its first piece
    EXPECT_EQ(encoded.inputIDs[63], 3);
    EXPECT_EQ(encoded.attentionMask, std::vector<std::int32_t>(64, 1));
    EXPECT_EQ(realIDs(wide.encode("É")), (std::vector<std::int32_t>{2, 15, 3}));

    // A maximum below 4 is raised to 4, which leaves room for two pieces between the markers.
    const auto tiny = tokenizer(1);
    EXPECT_EQ(tiny.maximumLength(), 4);
    EXPECT_EQ(tiny.encode("hello world abc").inputIDs, (std::vector<std::int32_t>{2, 9, 10, 3}));
}

TEST(WordPieceTokenizer, VocabularyLinesAndRefusals) {
    // A carriage return and line feed pair ends no line; empty lines count;
    // a repeated token keeps its last id.
    const auto made = WordPieceTokenizer::fromText("x\r\ny\n\n[UNK]\n[CLS]\n[SEP]\n[PAD]\n[UNK]", 4);
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(made->unknownID(), 6);
    EXPECT_EQ(made->classificationID(), 3);
    EXPECT_EQ(made->paddingID(), 5);
    EXPECT_EQ(made->wordPieces("x\r\ny"), std::vector<std::int32_t>{0});
    EXPECT_EQ(made->largestID(), 6);

    struct Case {
        std::string text;
        std::string description;
    };
    // When several markers are missing, one is named: [UNK] before [CLS], and [CLS] before [SEP].
    // The last case has all four markers and is refused for its invalid UTF-8 alone.
    const Case refusals[] = {
        {"[UNK]\n[CLS]\n[SEP]\n", "本机模型分词表缺少必要标记：[PAD]"},
        {"[PAD]\n[SEP]\n", "本机模型分词表缺少必要标记：[UNK]"},
        {"[UNK]\n[PAD]\n", "本机模型分词表缺少必要标记：[CLS]"},
        {"[UNK] \n[CLS]\n[SEP]\n[PAD]", "本机模型分词表缺少必要标记：[UNK]"},  // lines are not trimmed
        {"[UNK]\n[CLS]\n[SEP]\n[PAD]\n\xff\xfe", "无法读取本机模型的中文分词表。"},
    };
    for (const auto& c : refusals) {
        const auto refused = WordPieceTokenizer::fromText(c.text, 64);
        ASSERT_FALSE(refused.has_value()) << c.text;
        EXPECT_EQ(describe(refused.error()), c.description);
    }
    const auto missing = WordPieceTokenizer::fromFile("/nonexistent/vocab.txt", 64);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), TokenizerError::unreadableVocabulary());
}

}  // namespace
}  // namespace tavrin
