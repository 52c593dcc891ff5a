// The desktop's words for a file's type, from the installed shared MIME
// database: found by name or by content (the bytes overrule a name that
// claims text), in the language asked for, and nothing for plain bytes; a
// hostile or broken type file gives nothing.
#include "platform/linux/xdg/SharedMimeTypeDescriber.h"
#include "support/files/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tavrin::platform {
namespace {

// Every file is described through one describer that reads the installed database. Each row checks
// the type and the words apart, so a wrong translation and a wrong type show up as different
// failures.
TEST(SharedMimeTypeDescriber, DescribesByNameOrContentInTheLanguageAsked) {
    // The expected words below come from the installed package, so its absence stops the test here
    // instead of failing every row.
    ASSERT_TRUE(std::filesystem::exists("/usr/share/mime/text/plain.xml")) << "shared-mime-info is not installed";
    testing::TemporaryFolder folder;
    // Holds the first 8 KiB of the running test binary, which gives real executable bytes without
    // a fixture. If fewer bytes could be read, the rest would stay zero.
    std::string program(8 * 1024, '\0');
    {
        std::ifstream self("/proc/self/exe", std::ios::binary);
        self.read(program.data(), static_cast<std::streamsize>(program.size()));
    }
    std::ofstream(folder / "notes.txt") << "hello\n";
    std::ofstream(folder / "table.csv") << "a,b\n1,2\n";
    // The leading FF FE is the UTF-16 byte order mark. The file is not valid UTF-8, yet it must
    // still count as plain text.
    std::ofstream(folder / "utf16.txt", std::ios::binary) << std::string("\xFF\xFE\x2D\x4E\x87\x65", 6);
    std::ofstream(folder / "report.csv", std::ios::binary) << program;  // a program named like a table
    std::ofstream(folder / "report") << "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n";  // a PDF without its extension
    // The explicit length 7 is needed because the first byte is NUL: built from a bare literal,
    // the string would end there and the file would be empty.
    std::ofstream(folder / "blob.xyz") << std::string("\x00\x01\x02\xFF\xFE\x00\x10", 7);
    std::ofstream(folder / "firmware") << std::string("\x13\x9A\x00\xC4\x7E\x01\xEE\x02", 8);
    std::filesystem::create_directories(folder / "文件夹");
    const SharedMimeTypeDescriber describer({"/usr/share"});
    struct Case {
        std::string name;
        const char* language;
        std::string type;
        // No value here means the file got a type but has no words to show.
        std::optional<std::string> comment;
    };
    const Case cases[] = {
        {"notes.txt", "zh-Hans", "text/plain", "纯文本文档"},
        {"notes.txt", "en", "text/plain", "Plain text document"},
        {"table.csv", "en", "text/csv", "CSV document"},
        {"utf16.txt", "en", "text/plain", "Plain text document"},
        {"report.csv", "zh-Hans", "application/x-executable", "可执行文件"},
        {"report.csv", "en", "application/x-executable", "Executable"},
        {"report", "zh-Hans", "application/pdf", "PDF 文档"},
        {"report", "en", "application/pdf", "PDF document"},
        {"文件夹", "zh-Hans", "inode/directory", "文件夹"},
        {"文件夹", "en", "inode/directory", "Folder"},
        {"blob.xyz", "zh-Hans", "application/octet-stream", std::nullopt},
        {"firmware", "en", "application/octet-stream", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto described = describer.describe((folder / c.name).string(), c.language);
        // Stops before the optional is dereferenced below.
        ASSERT_TRUE(described) << c.name;
        EXPECT_EQ(described->mimeType, c.type) << c.name << " " << c.language;
        EXPECT_EQ(described->comment, c.comment) << c.name << " " << c.language;
    }
    // A missing path gives no result at all, unlike blob.xyz, which still gets a type without
    // words.
    EXPECT_EQ(describer.describe((folder / "gone").string(), "en"), std::nullopt);
}

TEST(SharedMimeTypeDescriber, ABrokenOrOddTypeGivesNothing) {
    testing::TemporaryFolder data;
    std::filesystem::create_directories(data / "mime/text");
    // Cut off inside the comment element, so the word already read must not be returned.
    std::ofstream(data / "mime/text/broken.xml") << "<mime-type type=\"text/broken\"><comment>unfinished";
    // The nested comment comes first, so a search at any depth would find it before the type's
    // own.
    std::ofstream(data / "mime/text/nested.xml")
        << "<mime-type type=\"text/nested\"><sub><comment>not the type's own</comment></sub>"
           "<comment xml:lang=\"zh_CN\">中文说明</comment><comment>own words</comment></mime-type>";
    const SharedMimeTypeDescriber describer({data.path().string()});
    EXPECT_EQ(describer.describeType("text/broken", "en"), std::nullopt);
    EXPECT_EQ(describer.describeType("text/nested", "en"), "own words");
    EXPECT_EQ(describer.describeType("text/nested", "zh-Hans"), "中文说明");
    EXPECT_EQ(describer.describeType("text/nested", "de"), "own words") << "no German words: the untranslated ones";
    // Joined to the folder as plain text, "text/../text/nested" would reach the nested.xml written
    // above, so getting nothing shows that the name itself is refused.
    for (const char* odd : {"../../etc/passwd", "text", "/text/nested", "text/../text/nested", "a/b/c"}) {
        EXPECT_EQ(describer.describeType(odd, "en"), std::nullopt) << odd;
    }
}

}  // namespace
}  // namespace tavrin::platform
