/*
 * Checks the way from a selection or a file to the question sent to the model. AIContextExtraction
 * tidies the text and cuts it to what maximumContentCharacters() grants its source; prompt() then
 * puts the instruction and the source in front, and the result must still fit one message. Files
 * first pass checks of type, size and decoding, where a refusal becomes an AIContextTransferError.
 * The file cases write real bytes into a temporary folder.
 */
#include "ai/chat/AIContextAction.h"
#include "ai/chat/AIContextExtraction.h"

#include "core/text/Graphemes.h"
#include "support/files/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <unicode/ucnv.h>

#include <fstream>

namespace tavrin {
namespace {

using Error = AIContextTransferError;

// Limits count characters, not bytes: 30000 times "字" is 30000 characters but 90000 bytes of
// UTF-8.
std::string repeated(std::string_view piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

// The buffer starts larger than the result and is cut to the length ICU reports. "UTF-16LE" and
// "UTF-16BE" write no byte order mark, so a case that wants one adds it itself.
std::string encoded(std::string_view utf8, const char* encoding) {
    UErrorCode status = U_ZERO_ERROR;
    std::string out(utf8.size() * 4 + 8, '\0');
    const auto length = ucnv_convert(encoding, "UTF-8", out.data(), static_cast<int32_t>(out.size()), utf8.data(),
                                     static_cast<int32_t>(utf8.size()), &status);
    out.resize(static_cast<std::size_t>(length));
    return out;
}

TEST(AIContextExtraction, TheFramedQuestionAlwaysFitsOneMessage) {
    // The file's name becomes part of the framed question, so a long one leaves less room for the
    // content.
    for (const auto& source : {AIContextSource::selectedText(), AIContextSource::file(repeated("长", 80) + ".md")}) {
        const std::size_t budget = maximumContentCharacters(source);
        ASSERT_GT(budget, 19000u);
        // Content of exactly the budget is kept whole; truncation starts beyond it.
        const auto whole = AIContextExtraction::fromText(source, repeated("字", budget));
        EXPECT_FALSE(whole.isTruncated);
        EXPECT_EQ(whole.sendScopeText(), "将发送全部 " + std::to_string(budget) + " 个字符");
        const auto cut = AIContextExtraction::fromText(source, repeated("字", 30000));
        EXPECT_TRUE(cut.isTruncated);
        EXPECT_EQ(cut.originalCharacterCount, 30000u);
        EXPECT_EQ(cut.sendScopeText(),
                  "将发送前 " + std::to_string(budget) + " 个字符；原内容共 30000 个字符");
        // The budget depends on the source alone, so it has to leave room for the longest
        // instruction.
        for (AIContextAction action : allAIContextActions) {
            EXPECT_LE(graphemeCount(prompt(action, source, cut.content)), 20000u) << toString(action);
        }
    }
    EXPECT_EQ(prompt(AIContextAction::summarize, AIContextSource::file("a.md"), "正文"),
              "请用中文总结以下内容，先给结论，再列出关键点。\n\n来源：文件“a.md”\n\n---\n正文");
    EXPECT_EQ(AIContextExtraction::fromSelectedText("\n\n  选中 \n")->content, "选中");
    EXPECT_EQ(AIContextExtraction::fromSelectedText(" \n\t").error(), Error{Error::EmptyText{}});
}

TEST(AIContextExtraction, FilesAreCheckedReadAndDecoded) {
    testing::TemporaryFolder folder;
    auto write = [&](const std::string& name, const std::string& bytes) {
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before its address is returned.
        std::ofstream(folder.path() / name, std::ios::binary) << bytes;
        return Url::fromFilePath((folder.path() / name).string());
    };
    // The name has an accepted ending, so the refusal can only come from its being a folder.
    std::filesystem::create_directory(folder.path() / "folder.json");
    struct Case {
        std::string name;
        std::string bytes;
        std::optional<Error> error;
        std::string content;  // when accepted
    };
    const std::string chinese = "岚衡：键盘唤起的搜索面板。";
    // The size limit lies between 1000000 and 1000001 bytes. "évènement réservé" has 17 bytes in
    // Latin-1 and the "x" makes 18, an even length that UTF-16 could have as well. The binary case
    // gives its length of 10 because of the zeros inside, and splits the literal after \x7f, since
    // "E" would be read as another hex digit.
    const Case cases[] = {
        {"README.MD", "# 标题\n", std::nullopt, "# 标题\n"},
        {"notes.Markdown", "\xEF\xBB\xBFwith mark", std::nullopt, "with mark"},
        {"exact.txt", std::string(1'000'000, 'a'), std::nullopt, ""},
        {"over.txt", std::string(1'000'001, 'a'), Error{Error::FileTooLarge{}}, ""},
        {"empty.txt", "", Error{Error::UnreadableText{}}, ""},
        {"doc.rtf", "{\\rtf1}", Error{Error::UnsupportedFileType{}}, ""},
        {"noextension", "text", Error{Error::UnsupportedFileType{}}, ""},
        {"bom16.txt", "\xFF\xFE" + encoded(chinese, "UTF-16LE"), std::nullopt, chinese},
        {"plain16.log", encoded("plain ascii log line\n", "UTF-16LE"), std::nullopt, "plain ascii log line\n"},
        {"be16.csv", encoded("a,b\n1,2\n", "UTF-16BE"), std::nullopt, "a,b\n1,2\n"},
        {"gb.txt", encoded(chinese, "GB18030"), std::nullopt, chinese},
        // decoded as the content search decodes: a Latin-1 text is read as
        // such, bytes of no plausible encoding (two Big5 characters) are not
        {"latin1.txt", encoded("café crème brûlée à la carte", "ISO-8859-1"), std::nullopt, "café crème brûlée à la carte"},
        {"even.txt", encoded("évènement réservé", "ISO-8859-1") + "x", std::nullopt, "évènement réservéx"},
        {"big5.txt", encoded("袋鼠", "Big5"), Error{Error::UnreadableText{}}, ""},
        {"binary.json", std::string("\x7f" "ELF\x02\x01\x01\0\0\0", 10), Error{Error::UnreadableText{}}, ""},
    };
    for (const auto& c : cases) {
        const auto extraction = AIContextExtraction::fromFile(write(c.name, c.bytes));
        if (c.error) {
            ASSERT_FALSE(extraction) << c.name;
            EXPECT_EQ(describe(extraction.error()), describe(*c.error)) << c.name;
            continue;
        }
        // The message is built only when the check fails, so error() is not called on an accepted
        // file.
        ASSERT_TRUE(extraction) << c.name << ": " << describe(extraction.error());
        EXPECT_EQ(extraction->source, AIContextSource::file(c.name));
        // Empty content means "not compared": exact.txt is accepted but longer than one message
        // may carry.
        if (!c.content.empty()) {
            EXPECT_EQ(extraction->content, c.content) << c.name;
        }
    }
    const auto folderResult = AIContextExtraction::fromFile(Url::fromFilePath((folder.path() / "folder.json").string()));
    EXPECT_EQ(folderResult.error(), Error{Error::NotARegularFile{}});
    // The path ends in .txt, so the refusal is due to the address not being a file.
    EXPECT_EQ(AIContextExtraction::fromFile(*Url::parse("https://example.com/a.txt")).error(),
              Error{Error::UnsupportedFileType{}});
    EXPECT_EQ(describe(Error{Error::FileTooLarge{}}), "文件超过 1 MB；为避免意外发送过多内容，请选择更小的文件。");
}

}  // namespace
}  // namespace tavrin
