/*
 * Tests the start-at-login switch on real files: a LaunchAtLoginStore works through an
 * XdgAutostartEntry placed in a temporary settings folder. The store's state and message are
 * compared with what is, or is not, on disk. The last test is separate and covers the texts
 * AboutInformation falls back to.
 */
#include "settings/LaunchAtLoginStore.h"

#include "app/AboutInformation.h"
#include "app/XdgAutostartEntry.h"
#include "support/files/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace tavrin {
namespace {

// Makes the parent folders first, since an ofstream creates the file but no folder and would fail
// without a word.
void writeFile(const std::filesystem::path& file, std::string_view text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

TEST(LaunchAtLoginStoreTest, SwitchingThroughAnAutostartEntry) {
    testing::TemporaryFolder config;
    XdgAutostartEntry entry(config.path(), "/opt/Lo mantis/bin/lomantis");
    LaunchAtLoginStore store(entry);
    EXPECT_FALSE(store.isEnabled());
    EXPECT_FALSE(store.statusMessage());

    store.setEnabled(true);
    EXPECT_TRUE(store.isEnabled());
    EXPECT_EQ(store.statusMessage(), "岚衡将在登录后自动启动。");
    std::ifstream in(entry.file());
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    // The program's path has a space in it, so the Exec value must be quoted to stay one argument.
    EXPECT_NE(text.find("Exec=\"/opt/Lo mantis/bin/lomantis\"\n"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat(entry.file().c_str(), &info), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions: writable by the
    // owner, readable by everyone.
    EXPECT_EQ(info.st_mode & 0777, 0644u);

    store.setEnabled(false);
    EXPECT_FALSE(store.isEnabled());
    EXPECT_EQ(store.statusMessage(), "已关闭登录时启动。");
    EXPECT_FALSE(std::filesystem::exists(entry.file()));
    store.setEnabled(false);  // already off: still a success
    EXPECT_EQ(store.statusMessage(), "已关闭登录时启动。");
}

// The entry is written before the store is made, and setEnabled is not called: the store reads the
// file's state when constructed and takes the desktop's "false" as needing approval, not as
// plainly off.
TEST(LaunchAtLoginStoreTest, EntrySwitchedOffByTheDesktopNeedsApproval) {
    testing::TemporaryFolder config;
    XdgAutostartEntry entry(config.path(), "/usr/bin/lomantis");
    writeFile(entry.file(), "[Desktop Entry]\nType=Application\nExec=lomantis\nX-GNOME-Autostart-enabled=false\n");
    LaunchAtLoginStore store(entry);  // already at launch
    EXPECT_FALSE(store.isEnabled());
    EXPECT_EQ(store.statusMessage(), LaunchAtLoginStore::kNeedsApproval);
}

TEST(LaunchAtLoginStoreTest, FailureReportsTheReasonAndReadsTheStateBack) {
    testing::TemporaryFolder config;
    // A plain file holds the folder's name, so the entry cannot be created, not even by root, whom
    // permission bits would not stop.
    writeFile(config / "autostart", "a file where the folder should be");
    XdgAutostartEntry entry(config.path(), "/usr/bin/lomantis");
    LaunchAtLoginStore store(entry);
    store.setEnabled(true);
    EXPECT_FALSE(store.isEnabled());
    ASSERT_TRUE(store.statusMessage());
    EXPECT_TRUE(store.statusMessage()->starts_with("无法更新登录项：")) << *store.statusMessage();
}

// Values are trimmed, so " 1.2 \n" gives "1.2". A blank string and a value that is not a string,
// here the number 7, count as missing; a document that is no object gives all three fallbacks.
TEST(AboutInformationTest, FallbacksForMissingOrBlankValues) {
    EXPECT_EQ(AboutInformation::from({{"CFBundleShortVersionString", " 1.2 \n"},
                                      {"CFBundleVersion", "  "},
                                      {"NSHumanReadableCopyright", 7}}),
              (AboutInformation{"1.2", "未知", "保留所有权利。"}));
    EXPECT_EQ(AboutInformation::from(nlohmann::json::array()), (AboutInformation{"未知", "未知", "保留所有权利。"}));
    EXPECT_EQ(AboutInformation::from(AboutInformation::applicationInfo()).version, LOMANTIS_TEST_VERSION);
}

}  // namespace
}  // namespace tavrin
