// The desktop's words for a file's type, from the installed shared MIME
// database: found by name or by content, in the language asked for, and
// nothing for plain bytes; a hostile or broken type file gives nothing.
#include "platform/linux/xdg/SharedMimeTypeDescriber.h"
#include "support/files/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tavrin::platform {
namespace {

TEST(SharedMimeTypeDescriber, DescribesByNameOrContentInTheLanguageAsked) {
    ASSERT_TRUE(std::filesystem::exists("/usr/share/mime/text/plain.xml")) << "shared-mime-info is not installed";
    testing::TemporaryFolder folder;
    std::ofstream(folder / "notes.txt") << "hello\n";
    std::ofstream(folder / "report") << "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n";  // a PDF without its extension
    std::ofstream(folder / "blob.xyz") << std::string("\x00\x01\x02\xFF\xFE\x00\x10", 7);
    std::filesystem::create_directories(folder / "文件夹");
    const SharedMimeTypeDescriber describer({"/usr/share"});
    struct Case {
        std::string name;
        const char* language;
        std::optional<std::string> description;
    };
    const Case cases[] = {
        {"notes.txt", "zh-Hans", "纯文本文档"},
        {"notes.txt", "en", "plain text document"},
        {"report", "zh-Hans", "PDF 文档"},
        {"report", "en", "PDF document"},
        {"文件夹", "zh-Hans", "文件夹"},
        {"文件夹", "en", "folder"},
        {"blob.xyz", "zh-Hans", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describer.describe((folder / c.name).string(), c.language), c.description) << c.name << " " << c.language;
    }
}

TEST(SharedMimeTypeDescriber, ABrokenOrOddTypeGivesNothing) {
    testing::TemporaryFolder data;
    std::filesystem::create_directories(data / "mime/text");
    std::ofstream(data / "mime/text/broken.xml") << "<mime-type type=\"text/broken\"><comment>unfinished";
    std::ofstream(data / "mime/text/nested.xml")
        << "<mime-type type=\"text/nested\"><sub><comment>not the type's own</comment></sub>"
           "<comment xml:lang=\"zh_CN\">中文说明</comment><comment>own words</comment></mime-type>";
    const SharedMimeTypeDescriber describer({data.path().string()});
    EXPECT_EQ(describer.describeType("text/broken", "en"), std::nullopt);
    EXPECT_EQ(describer.describeType("text/nested", "en"), "own words");
    EXPECT_EQ(describer.describeType("text/nested", "zh-Hans"), "中文说明");
    EXPECT_EQ(describer.describeType("text/nested", "de"), "own words") << "no German words: the untranslated ones";
    for (const char* odd : {"../../etc/passwd", "text", "/text/nested", "text/../text/nested", "a/b/c"}) {
        EXPECT_EQ(describer.describeType(odd, "en"), std::nullopt) << odd;
    }
}

}  // namespace
}  // namespace tavrin::platform
