#include "platform/preferences/JsonFilePreferences.h"

#include "core/files/Files.h"
#include "support/files/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>

namespace tavrin::platform {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryFolder;

std::string contentsOf(const fs::path& file) {
    auto bytes = readFile(file, 1 << 20);
    return bytes ? stringOf(*bytes) : std::string("<missing>");
}

TEST(JsonFilePreferences, EveryChangeIsOnDiskAndSurvivesReopening) {
    TemporaryFolder root;
    const DataFolders folders(root / "data", root / "config", {}, root.path());
    auto made = JsonFilePreferences::make(folders);
    ASSERT_TRUE(made);
    auto& preferences = **made;
    EXPECT_EQ(preferences.file(), root / "config" / "com.kordel.tavrin" / "preferences.json");

    preferences.setString("appLanguage", "en");
    preferences.setBoolean("hasCompletedOnboarding", true);
    preferences.setData("blob", Bytes{0, 1, 2, 255});
    preferences.setInteger("gone", 1);
    preferences.remove("gone");
    EXPECT_FALSE(preferences.lastError());

    struct stat info {};
    ASSERT_EQ(::stat(preferences.file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    auto reopened = JsonFilePreferences::open(preferences.file());
    EXPECT_FALSE(reopened->loadError());
    EXPECT_EQ(reopened->string("appLanguage"), "en");
    EXPECT_EQ(reopened->boolean("hasCompletedOnboarding"), true);
    EXPECT_EQ(reopened->data("blob"), (Bytes{0, 1, 2, 255}));
    EXPECT_FALSE(reopened->value("gone"));
    EXPECT_FALSE(reopened->integer("appLanguage"));  // wrong type reads as absent
}

// A value set to what the file already holds is not written again (each
// write is synchronised with the disk, and stores save what they loaded at
// every start); a changed value is.
TEST(JsonFilePreferences, AnUnchangedValueIsNotWrittenAgain) {
    TemporaryFolder root;
    const DataFolders folders(root / "data", root / "config", {}, root.path());
    (*JsonFilePreferences::make(folders))->setString("appLanguage", "en");
    auto preferences = std::move(*JsonFilePreferences::make(folders));
    const auto inode = [&] {
        struct stat info {};
        EXPECT_EQ(::stat(preferences->file().c_str(), &info), 0);
        return info.st_ino;
    };
    const auto written = inode();
    preferences->setString("appLanguage", "en");
    EXPECT_EQ(inode(), written);
    preferences->setString("appLanguage", "zh-Hans");
    EXPECT_NE(inode(), written);
    EXPECT_EQ(JsonFilePreferences::open(preferences->file())->string("appLanguage"), "zh-Hans");
}

TEST(JsonFilePreferences, CorruptFileIsKeptAsideAndReported) {
    const char* corrupt[] = {"{\"appLanguage\": \"en\"", "[1, 2]", "\"text\"", "", "{\"k\": \"\xff\"}"};
    for (const char* text : corrupt) {
        TemporaryFolder root;
        const fs::path file = root / "preferences.json";
        ASSERT_TRUE(writeFileAtomically(file, bytesOf(text), 0600));

        auto preferences = JsonFilePreferences::open(file);
        ASSERT_TRUE(preferences->loadError()) << text;
        EXPECT_EQ(preferences->loadError()->kind, PreferencesError::Kind::corrupt) << text;
        EXPECT_EQ(contentsOf(root / "preferences.json.broken"), text);
        EXPECT_FALSE(preferences->value("appLanguage"));

        // Once the original is safe, changes are saved normally.
        preferences->setString("appLanguage", "zh-Hans");
        EXPECT_FALSE(preferences->lastError());
        EXPECT_EQ(JsonFilePreferences::open(file)->string("appLanguage"), "zh-Hans");
        EXPECT_EQ(contentsOf(root / "preferences.json.broken"), text);
    }
}

// A well-formed file past the size limit is told as too large, not as
// damaged, and kept aside whole like a damaged one.
TEST(JsonFilePreferences, AFileOverTheLimitIsToldAsTooLargeAndKeptAside) {
    TemporaryFolder root;
    const fs::path file = root / "preferences.json";
    const std::string text =
        "{\"appLanguage\": \"en\", \"padding\": \"" + std::string(JsonFilePreferences::kMaxFileBytes, 'x') + "\"}";
    ASSERT_TRUE(writeFileAtomically(file, bytesOf(text), 0600));

    auto preferences = JsonFilePreferences::open(file);
    ASSERT_TRUE(preferences->loadError());
    EXPECT_EQ(preferences->loadError()->kind, PreferencesError::Kind::tooLarge);
    const std::string told = describe(*preferences->loadError());
    EXPECT_NE(told.find("超过 8 MiB"), std::string::npos) << told;
    EXPECT_EQ(told.find("损坏"), std::string::npos) << told;
    EXPECT_EQ(preferences->keptAsidePath(), root / "preferences.json.broken");
    auto kept = readFile(root / "preferences.json.broken", 2 * JsonFilePreferences::kMaxFileBytes);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(stringOf(*kept) == text) << "the copy differs from the file (" << kept->size() << " bytes)";
    EXPECT_FALSE(preferences->value("appLanguage"));
    preferences->setString("appLanguage", "zh-Hans");
    EXPECT_FALSE(preferences->lastError());
    EXPECT_EQ(JsonFilePreferences::open(file)->string("appLanguage"), "zh-Hans");
}

TEST(JsonFilePreferences, ASecondCorruptionAndAnUnreadableValueKeepEveryEarlierCopy) {
    TemporaryFolder root;
    const fs::path file = root / "preferences.json";
    ASSERT_TRUE(writeFileAtomically(file, bytesOf("{first"), 0600));
    EXPECT_EQ(JsonFilePreferences::open(file)->keptAsidePath(), root / "preferences.json.broken");
    ASSERT_TRUE(writeFileAtomically(file, bytesOf("{second"), 0600));
    auto preferences = JsonFilePreferences::open(file);
    EXPECT_EQ(preferences->keptAsidePath(), root / "preferences.json.broken.2");
    EXPECT_EQ(contentsOf(root / "preferences.json.broken"), "{first");
    EXPECT_EQ(contentsOf(root / "preferences.json.broken.2"), "{second");

    // A value of the wrong type is kept aside, as stored, before it is replaced.
    preferences->setValue("aiProfiles.v2", 42);
    EXPECT_FALSE(preferences->keepAside("absent"));
    const auto kept = preferences->keepAside("aiProfiles.v2");
    ASSERT_TRUE(kept);
    EXPECT_EQ(fs::path(*kept), root / "preferences.json.broken.3");
    EXPECT_NE(contentsOf(*kept).find("\"aiProfiles.v2\": 42"), std::string::npos) << contentsOf(*kept);
}

TEST(JsonFilePreferences, UnreadableFileIsNeverSavedOver) {
    TemporaryFolder root;
    // A folder where the file should be: it cannot be read as a file, and
    // must not be replaced.
    const fs::path file = root / "preferences.json";
    fs::create_directory(file);
    fs::create_directory(file / "keep");

    auto preferences = JsonFilePreferences::open(file);
    ASSERT_TRUE(preferences->loadError());
    EXPECT_EQ(preferences->loadError()->kind, PreferencesError::Kind::unreadable);

    preferences->setString("appLanguage", "en");
    EXPECT_EQ(preferences->string("appLanguage"), "en");  // kept for this run
    ASSERT_TRUE(preferences->lastError());
    EXPECT_TRUE(fs::is_directory(file / "keep"));
}

TEST(JsonFilePreferences, FailedWriteIsReportedAndKeptInMemory) {
    TemporaryFolder root;
    fs::create_directory(root / "config");
    // The folder of the file is a regular file: every write fails.
    ASSERT_TRUE(writeFileAtomically(root / "config" / "blocked", bytesOf("x"), 0600));
    auto preferences = JsonFilePreferences::open(root / "config" / "blocked" / "preferences.json");
    EXPECT_FALSE(preferences->loadError());  // "not a folder" reads as nothing stored yet

    preferences->setString("webSearchEngine", "bing");
    ASSERT_TRUE(preferences->lastError());
    EXPECT_EQ(preferences->lastError()->kind, PreferencesError::Kind::writeFailed);
    EXPECT_EQ(preferences->string("webSearchEngine"), "bing");

    // Writable again, with no further change: the retry writes what was
    // kept in memory (an alias set meanwhile, say).
    EXPECT_FALSE(preferences->retryPendingWrite());
    fs::remove(root / "config" / "blocked");
    EXPECT_TRUE(preferences->retryPendingWrite());
    EXPECT_FALSE(preferences->lastError());
    EXPECT_EQ(JsonFilePreferences::open(root / "config" / "blocked" / "preferences.json")->string("webSearchEngine"),
              "bing");
    EXPECT_TRUE(preferences->retryPendingWrite());  // nothing left
}

TEST(JsonFilePreferences, AReadOnlyDiskIsSaidToBeReadOnly) {
    EXPECT_EQ(fileErrorFromErrno(EROFS), FileError::readOnly);
    EXPECT_EQ(describe(FileError::readOnly), "磁盘是只读的，无法写入文件。");
}

}  // namespace
}  // namespace tavrin::platform
