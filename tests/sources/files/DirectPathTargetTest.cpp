// Typed paths: which texts are paths, what they resolve to on a real folder
// tree, and the row that opens them.

#include "sources/files/DirectPathTarget.h"

#include "core/text/Utf8.h"
#include "support/files/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>

namespace tavrin {
// Failures print the URL and the kind, not the bytes of the value.
void PrintTo(const DirectPathTarget& target, std::ostream* out) {
    *out << target.url.text() << " (" << toString(target.kind) << ")";
}
}  // namespace tavrin

namespace tavrin::testing {
namespace {

namespace fs = std::filesystem;

TEST(DirectPathTarget, WhichTextsArePaths) {
    struct Case {
        const char* text;
        bool isPath;
    } cases[] = {
        {"~", true},
        {"~/Documents", true},
        {"/", true},
        {"/tmp/a b", true},
        {"  /tmp\n", true},
        {"\"/tmp\"", true},
        {"'~/x'", true},
        {"FILE:///tmp", true},
        {"file://localhost/tmp", true},
        {"http://example.com/", false},
        {"~user/x", false},
        {"./x", false},
        {"x/y", false},
        {"\"", false},
        {"\"\"", false},
        {"", false},
        {"   ", false},
        {"\"/tmp", false},  // a quote at one end only stays part of the text
    };
    for (const auto& c : cases) EXPECT_EQ(DirectPathTarget::looksLikePath(c.text), c.isPath) << c.text;
}

TEST(DirectPathTarget, StripsOnePairOfMatchingQuotes) {
    EXPECT_EQ(DirectPathTarget::strippingMatchingQuotes("\"a\""), "a");
    EXPECT_EQ(DirectPathTarget::strippingMatchingQuotes("'a'"), "a");
    EXPECT_EQ(DirectPathTarget::strippingMatchingQuotes("\"\""), "");
    EXPECT_EQ(DirectPathTarget::strippingMatchingQuotes("\"a'"), "\"a'");
    EXPECT_EQ(DirectPathTarget::strippingMatchingQuotes("'\"a\"'"), "\"a\"");
    EXPECT_EQ(DirectPathTarget::strippingMatchingQuotes("'"), std::nullopt);
    EXPECT_EQ(DirectPathTarget::strippingMatchingQuotes(""), std::nullopt);
}

class DirectPathResolution : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(home / "Desktop");
        fs::create_directories(home / "Documents");
        fs::create_directories(outside / "secret");
        std::ofstream(home / "Documents" / "报告.txt") << "x";
        std::ofstream(home / "Firefox.DESKTOP") << "[Desktop Entry]\n";
    }

    std::optional<DirectPathTarget> resolve(std::string_view query) const {
        return DirectPathTarget::resolve(query, home);
    }
    static Url url(const fs::path& path) { return Url::fromFilePath(path.native()); }

    TemporaryFolder folder;
    fs::path home = folder / "home";
    fs::path outside = folder / "outside";
};

TEST_F(DirectPathResolution, ResolvesExistingItemsWithTheirKinds) {
    struct Case {
        std::string query;
        std::optional<DirectPathTarget> target;
    } cases[] = {
        {"~", DirectPathTarget{url(home), SearchResultKind::folder}},
        {"~/", DirectPathTarget{url(home), SearchResultKind::folder}},
        {"~/Desktop/../Documents", DirectPathTarget{url(home / "Documents"), SearchResultKind::folder}},
        {" \"" + (home / "Documents" / "报告.txt").native() + "\"\n",
         DirectPathTarget{url(home / "Documents" / "报告.txt"), SearchResultKind::file}},
        {"'~/Firefox.DESKTOP'", DirectPathTarget{url(home / "Firefox.DESKTOP"), SearchResultKind::application}},
        {"FILE://" + (home / "Desktop").native(), DirectPathTarget{url(home / "Desktop"), SearchResultKind::folder}},
        {"file://" + (home / "Documents").native() + "/%E6%8A%A5%E5%91%8A.txt",
         DirectPathTarget{url(home / "Documents" / "报告.txt"), SearchResultKind::file}},
        {(home / "Documents").native() + "//./", DirectPathTarget{url(home / "Documents"), SearchResultKind::folder}},
    };
    for (const auto& c : cases) EXPECT_EQ(resolve(c.query), c.target) << c.query;
}

TEST_F(DirectPathResolution, NamesNothingWhereNothingIs) {
    const std::string cases[] = {
        "~/missing/x",
        "file://" + home.native() + "/missing",
        "file:///tmp/a b",           // not a valid URL
        "http://example.com/",       // not a file URL
        "file://host",               // no path at all
        "\"\"",
        // "~/" puts the rest under the home folder, even when the rest is
        // itself absolute: this must not reach the folder outside.
        "~/" + (outside / "secret").native(),
        // A NUL byte would cut the path short at the system call and name
        // the folder before it.
        "file://" + home.native() + "/%00",
        "file://" + home.native() + "%00/secret",
    };
    for (const auto& query : cases) EXPECT_EQ(resolve(query), std::nullopt) << query;
}

TEST_F(DirectPathResolution, NestedQuotesNeverNameARelativePath) {
    // One pair is stripped for the path test and the text then still begins
    // with a quote: it must not be looked up relative to the working folder.
    fs::create_directories(folder / "\"" / "tmp\"");
    const fs::path previous = fs::current_path();
    fs::current_path(folder.path());
    const auto target = resolve("'\"/tmp\"'");
    fs::current_path(previous);
    EXPECT_EQ(target, std::nullopt);
}

TEST_F(DirectPathResolution, KeepsTheBytesOfNamesThatAreNotUtf8) {
    const std::string name = "\xff\xfe-\xe6\x8a";  // invalid UTF-8, truncated character at the end
    std::ofstream(home / name) << "x";
    for (const std::string& query : {"~/" + name, "file://" + home.native() + "/%FF%FE-%E6%8A"}) {
        const auto target = resolve(query);
        ASSERT_TRUE(target) << query;
        EXPECT_EQ(target->url.path(), (home / name).native());
        const SearchResultItem row = target->searchResult();
        EXPECT_EQ(row.id, "direct-path:" + (home / name).native());
        EXPECT_TRUE(isValidUtf8(row.title));
        EXPECT_TRUE(isValidUtf8(row.subtitle));
        EXPECT_EQ(row.url, target->url);
    }
}

TEST_F(DirectPathResolution, RowOpensTheItem) {
    const auto target = resolve("~/Documents/报告.txt");
    ASSERT_TRUE(target);
    const SearchResultItem row = target->searchResult();
    const std::string path = (home / "Documents" / "报告.txt").native();
    EXPECT_EQ(row.id, "direct-path:" + path);
    EXPECT_EQ(row.title, "在文件管理器中打开“报告.txt”");
    EXPECT_EQ(row.subtitle, path);
    EXPECT_EQ(row.kind, SearchResultKind::file);
    EXPECT_EQ(row.reason, "完整路径 · 按回车打开");
    EXPECT_EQ(row.url, Url::fromFilePath(path));
    EXPECT_EQ(row.score, 2000);
    EXPECT_EQ(row.confidence, SearchMatchConfidence::direct);
    EXPECT_FALSE(row.action);
    EXPECT_TRUE(row.isActionExecutable);

    // The root has no last component: the title quotes the whole path.
    EXPECT_EQ(DirectPathTarget::resolve("/", home)->searchResult().title, "在文件管理器中打开“/”");
}

}  // namespace
}  // namespace tavrin::testing
