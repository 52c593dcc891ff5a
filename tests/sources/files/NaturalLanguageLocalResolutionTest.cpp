// Standard folders named in a short query: recognition, and the resolution
// against a provider, the search scope and the exclusions.

#include "sources/files/NaturalLanguageLocalResolution.h"

#include "sources/files/StandardDirectoryLocations.h"
#include "support/files/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <ostream>
#include <set>

namespace tavrin {
// Turns short queries into standard-folder rows and checks each condition on the way. Recognition
// is tested on text alone; the Resolution fixture then runs whole queries through a provider built
// over its own maps, so those results don't depend on the folders of the machine running the test.
// A row needs a recognised name, a known location inside the search scope, no exclusion covering
// it and an accessible folder. The last test uses real files for the accessibility check that the
// fixture replaces with a set lookup.
void PrintTo(StandardDirectory directory, std::ostream* out) { *out << toString(directory); }
// GoogleTest finds PrintTo by argument-dependent lookup, so the overloads must stay in the
// namespace of the types they print, not in tavrin::testing. Two resolutions that differ only in,
// say, the score would print alike here.
void PrintTo(const NaturalLanguageLocalResolution& resolution, std::ostream* out) {
    *out << resolution.result.id << " " << resolution.interpretation;
}
}  // namespace tavrin

namespace tavrin::testing {
namespace {

namespace fs = std::filesystem;
using Named = std::optional<std::pair<StandardDirectory, bool>>;

// Case, full-width letters, outer spaces and closing punctuation don't matter, but a leading dot
// does: "Desktop。" names the desktop, ".desktop" nothing. Some wordings count only after a verb:
// 打开我的桌面 gives the desktop with true, while 我的桌面 alone gives nothing.
TEST(NaturalLanguageLocalResolution, RecognisesFolderNames) {
    const auto desktop = StandardDirectory::desktop;
    const auto downloads = StandardDirectory::downloads;
    const auto documents = StandardDirectory::documents;
    const auto applications = StandardDirectory::applications;
    // With the four other characters these two lengths bracket the limit: 74 must pass and 84 must
    // fail, so a limit moved within that gap goes unnoticed.
    const std::string manySpaces(70, ' ');
    const std::string tooManySpaces(80, ' ');
    struct Case {
        std::string text;
        // The flag is true when a verb such as 打开 or 查看 precedes the folder name; nullopt means
        // the text names no standard folder.
        Named named;
    } cases[] = {
        {"桌面", std::pair{desktop, false}},
        {"打开我的桌面", std::pair{desktop, true}},
        {"Desktop。", std::pair{desktop, false}},
        {"ＤＥＳＫＴＯＰ", std::pair{desktop, false}},
        {"  打开桌面目录！ ", std::pair{desktop, true}},
        {"查看 下载文件夹", std::pair{downloads, true}},
        {"下载项", std::pair{downloads, false}},
        {"downloads", std::pair{downloads, false}},
        {"定位到我的下载文件目录", std::pair{downloads, true}},
        {"文稿", std::pair{documents, false}},
        {"显示文档目录", std::pair{documents, true}},
        {"Documents", std::pair{documents, false}},
        {"进入应用程序", std::pair{applications, true}},
        {"APPLICATIONS", std::pair{applications, false}},
        {"打开" + manySpaces + "桌面", std::pair{desktop, true}},  // 74 characters: still short
        {"打开" + tooManySpaces + "桌面", std::nullopt},              // 84 characters
        {"文档", std::nullopt},  // a file query, not a folder
        {"桌面上的文件", std::nullopt},
        {"我的桌面", std::nullopt},
        {"打开桌面文件夹里的照片", std::nullopt},
        {"打开打开桌面", std::nullopt},  // one verb at most
        {"打开", std::nullopt},
        {".desktop", std::nullopt},
        {" .desktop", std::nullopt},
        {"。", std::nullopt},
        {"", std::nullopt},
        {"\xff\xfe桌面", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(NaturalLanguageLocalResolution::standardDirectory(c.text), c.named) << c.text;
}

// A provider over fixed locations whose folders are accessible when listed.
class Resolution : public ::testing::Test {
protected:
    std::optional<NaturalLanguageLocalResolution> resolve(std::string_view query,
                                                          const std::vector<Url>& included = {},
                                                          const std::vector<std::string>& excluded = {}) const {
        // The set is copied on each call and the provider built anew, so a test can change the
        // fixture's members between two calls and the next one sees it.
        const std::set<Url> open = accessible;
        StandardDirectoryLocations provider(locations, defaults, [open](const Url& url) { return open.contains(url); });
        return NaturalLanguageLocalResolution::resolve(query, provider, included, excluded);
    }

    static Url url(std::string_view path) { return Url::fromFilePath(path); }

    // Documents is left out on purpose of the cases below: 打开文稿 is a recognised name but has no
    // location, and so gives no row. Downloads ends in a slash here and not in the accessible set,
    // so the two spellings must be treated as the same folder.
    std::map<StandardDirectory, Url> locations{
        {StandardDirectory::desktop, url("/home/u/Desktop")},
        {StandardDirectory::downloads, url("/data/u/Downloads/")},  // outside the home folder
        {StandardDirectory::applications, url("/usr/share/applications")},
    };
    std::vector<Url> defaults{url("/home/u"), url("/usr/share/applications")};
    std::set<Url> accessible{url("/home/u/Desktop"), url("/data/u/Downloads"), url("/usr/share/applications")};
};

TEST_F(Resolution, BuildsTheFolderRowAndTheInterpretation) {
    const auto resolution = resolve("打开桌面");
    // An assertion that stops the test, because the lines below dereference the optional.
    ASSERT_TRUE(resolution);
    const SearchResultItem& row = resolution->result;
    EXPECT_EQ(row.id, "standard-directory:desktop");
    EXPECT_EQ(row.title, "桌面");
    EXPECT_EQ(row.subtitle, "/home/u/Desktop");
    EXPECT_EQ(row.kind, SearchResultKind::folder);
    EXPECT_EQ(row.reason, "标准目录匹配");
    EXPECT_EQ(row.url, url("/home/u/Desktop"));
    EXPECT_EQ(row.score, 1000);
    EXPECT_EQ(row.confidence, SearchMatchConfidence::direct);
    EXPECT_FALSE(row.action);
    EXPECT_EQ(resolution->interpretation, "已理解为：打开桌面（本机标准目录）");
    EXPECT_TRUE(resolution->explicitlyOpensDirectory);

    // Without the verb: the same row, another interpretation.
    const auto found = resolve("desktop");
    ASSERT_TRUE(found);
    // The title stays 桌面 although the query was "desktop": the row follows from the folder, not
    // from the wording.
    EXPECT_EQ(found->result, row);
    EXPECT_EQ(found->interpretation, "已理解为：查找桌面（本机标准目录）");
    EXPECT_FALSE(found->explicitlyOpensDirectory);

    const auto applications = resolve("应用程序");
    ASSERT_TRUE(applications);
    EXPECT_EQ(applications->result.id, "standard-directory:applications");
    EXPECT_EQ(applications->result.title, "应用程序文件夹");
}

// Scope goes by whole path components: /data/u holds /data/u/Downloads, but /data/u/Down does not,
// though its text is a prefix. An exclusion covers the folder itself and what lies below it.
TEST_F(Resolution, OffersOnlyFoldersInScopeNotExcludedAndAccessible) {
    struct Case {
        const char* what;
        std::string query;
        std::vector<Url> included;
        std::vector<std::string> excluded;
        std::optional<std::string> id;
    } cases[] = {
        {"in the home folder", "打开桌面", {}, {}, "standard-directory:desktop"},
        {"outside every search location", "下载", {}, {}, std::nullopt},
        {"in a folder the user added", "下载", {url("/data/u")}, {}, "standard-directory:downloads"},
        {"the added folder is the folder itself", "下载", {url("/data/u/Downloads")}, {}, "standard-directory:downloads"},
        {"an added folder that only shares a prefix", "下载", {url("/data/u/Down")}, {}, std::nullopt},
        {"excluded", "打开桌面", {}, {"/home/u/Desktop"}, std::nullopt},
        {"inside an excluded folder", "打开桌面", {}, {"/home/u"}, std::nullopt},
        {"unknown to this desktop", "打开文稿", {}, {}, std::nullopt},
        {"not a folder name", "打开照片", {}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto resolution = resolve(c.query, c.included, c.excluded);
        // Only the ids are compared, with nullopt standing for no row; the other fields are
        // checked in the test above.
        EXPECT_EQ(resolution ? std::optional(resolution->result.id) : std::nullopt, c.id) << c.what;
    }

    // The desktop keeps its location and its place in the scope, so the missing access alone must
    // remove the row.
    accessible.erase(url("/home/u/Desktop"));
    EXPECT_EQ(resolve("打开桌面"), std::nullopt) << "not accessible";
}

TEST(StandardDirectoryLocations, AccessibleMeansAListableDirectory) {
    TemporaryFolder folder;
    fs::create_directories(folder / "Downloads");
    std::ofstream(folder / "file.txt") << "x";
    fs::create_directory_symlink(folder / "Downloads", folder / "link");
    const auto accessible = [&](const fs::path& path) {
        return StandardDirectoryLocations::defaultIsAccessibleDirectory(Url::fromFilePath(path.native()));
    };
    EXPECT_TRUE(accessible(folder / "Downloads"));
    // A symbolic link counts by its target, here a folder that can be listed.
    EXPECT_TRUE(accessible(folder / "link"));
    EXPECT_FALSE(accessible(folder / "file.txt"));
    EXPECT_FALSE(accessible(folder / "missing"));
    // A web address has no local folder behind it and must give false rather than fail.
    EXPECT_FALSE(StandardDirectoryLocations::defaultIsAccessibleDirectory(*Url::parse("https://example.com/")));
    if (::geteuid() != 0) {  // the superuser may list any folder
        // This comes last because the link leads to the same folder, and the checks above need it
        // readable.
        fs::permissions(folder / "Downloads", fs::perms::none);
        EXPECT_FALSE(accessible(folder / "Downloads"));
    }
}

}  // namespace
}  // namespace tavrin::testing
