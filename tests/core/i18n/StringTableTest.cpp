/*
 * Checks how translation files are loaded from a folder and how the resource folder is chosen. The
 * loading tests write real files into a temporary folder, then compare both halves of the result:
 * the entries that were accepted and the problems that were reported. Exact sizes are checked as
 * well, so an extra entry or an extra complaint also fails.
 */
#include "core/i18n/ResourceDirectory.h"
#include "core/i18n/StringTable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace tavrin {
namespace {

namespace fs = std::filesystem;

// Owns a uniquely named folder and deletes it with its contents on destruction. Don't copy it,
// because both objects would then delete the same path.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (fs::temp_directory_path() / "lomantis-i18n-XXXXXX").string();
        // mkdtemp overwrites the trailing X characters in place, so it needs a writable buffer.
        path_ = ::mkdtemp(pattern.data());
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        // The error_code overload reports a failed removal without throwing, which matters inside
        // a destructor.
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }
    void write(const std::string& name, std::string_view content) const {
        // The temporary stream is flushed and closed at the end of this statement, so the content
        // is written before the loader reads it.
        std::ofstream(path_ / name, std::ios::binary) << content;
    }

private:
    fs::path path_;
};

// Both pieces must occur in the same problem, which ties a complaint to its file without fixing
// the full wording.
bool mentions(const std::vector<std::string>& problems, std::string_view file, std::string_view words) {
    for (const auto& problem : problems) {
        if (problem.find(file) != std::string::npos && problem.find(words) != std::string::npos) return true;
    }
    return false;
}

TEST(StringTable, LoadsEveryJsonFileInNameOrderAndKeepsTheGoodOnes) {
    TemporaryFolder folder;
    // This file is written before a-core.json, yet "取消" must end up as "Cancel": files load in
    // name order and the first translation wins.
    folder.write("b-web.json", R"({"取消": "Dismiss", "网页": "Web"})");
    folder.write("a-core.json", R"({"取消": "Cancel", "确定": "OK"})");
    folder.write("c-broken.json", R"({"坏": "Broken",)");
    folder.write("d-list.json", R"(["not", "a", "table"])");
    // One value that is not text rejects the whole file: "好" is missing from the expected entries
    // too.
    folder.write("e-number.json", R"({"好": "Good", "数": 5})");
    // Here bad entries are dropped one by one. Within a file the last duplicate wins, so "重复"
    // becomes "Two", and "%1$@" is accepted for "%@" because both need one argument.
    folder.write("f-entries.json",
                 R"({"打开 %@": "Open", "空": "", "文件“%@”": "File “%1$@”", "重复": "One", "重复": "Two"})");
    // This is an ordinary literal because a raw string would keep \xff as four characters instead
    // of producing the invalid UTF-8 byte.
    folder.write("g-bytes.json", "{\"\xff\": \"x\"}");
    folder.write("notes.txt", R"({"笔记": "Note"})");

    const auto loaded = StringTable::loadFolder(folder.path());
    const std::map<std::string, const char*> expected{
        {"取消", "Cancel"}, {"确定", "OK"}, {"网页", "Web"}, {"文件“%@”", "File “%1$@”"}, {"重复", "Two"},
    };
    for (const auto& [source, english] : expected) {
        ASSERT_TRUE(loaded.table.find(source)) << source;
        EXPECT_EQ(*loaded.table.find(source), english);
    }
    EXPECT_EQ(loaded.table.size(), expected.size());

    EXPECT_TRUE(mentions(loaded.problems, "b-web.json", "already translated"));
    EXPECT_TRUE(mentions(loaded.problems, "c-broken.json", "not valid JSON"));
    EXPECT_TRUE(mentions(loaded.problems, "d-list.json", "object of texts"));
    EXPECT_TRUE(mentions(loaded.problems, "e-number.json", "“数” is not a text"));
    EXPECT_TRUE(mentions(loaded.problems, "f-entries.json", "“打开 %@” must use exactly 1"));
    EXPECT_TRUE(mentions(loaded.problems, "f-entries.json", "“空” is empty"));
    EXPECT_TRUE(mentions(loaded.problems, "f-entries.json", "“重复” appears twice"));
    EXPECT_TRUE(mentions(loaded.problems, "g-bytes.json", "not valid JSON"));
    // The files b, c, d, e and g give one problem each and f gives three, so notes.txt is skipped
    // silently.
    EXPECT_EQ(loaded.problems.size(), 8u);
}

TEST(StringTable, AMissingFolderIsAProblemAndAnEmptyTable) {
    const auto loaded = StringTable::loadFolder("/nonexistent/lomantis/i18n/en");
    EXPECT_EQ(loaded.table.size(), 0u);
    ASSERT_EQ(loaded.problems.size(), 1u);
    EXPECT_NE(loaded.problems[0].find("/nonexistent/lomantis/i18n/en"), std::string::npos);
}

TEST(ResourceDirectory, PrefersTheEnvironmentThenTheSourceTree) {
    auto environment = [](std::optional<std::string> value) {
        return [value](std::string_view name) {
            return name == "LOMANTIS_RESOURCE_DIR" ? value : std::nullopt;
        };
    };
    EXPECT_EQ(resourceDirectory(environment("/opt/lomantis/resources")), fs::path("/opt/lomantis/resources"));
    // An empty value counts as unset and falls back to the compiled-in path.
    EXPECT_EQ(resourceDirectory(environment("")), fs::path(TAVRIN_RESOURCE_DIR));
    EXPECT_EQ(resourceDirectory(environment(std::nullopt)), fs::path(TAVRIN_RESOURCE_DIR));
}

}  // namespace
}  // namespace tavrin
