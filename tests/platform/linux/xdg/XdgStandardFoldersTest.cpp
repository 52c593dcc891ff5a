// The standard folders of an XDG desktop: user-dirs.dirs read without a
// shell, the XDG defaults, switched-off folders and the applications folder.

#include "platform/linux/xdg/XdgStandardFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tavrin::platform {
namespace {

namespace fs = std::filesystem;

// Every line of the text tries one rule. Six names survive, and a line that breaks a rule is
// skipped without stopping the lines after it.
TEST(XdgUserDirectories, ParsesOnlyTheAssignmentsXdgUserDirsWrites) {
    const std::string text =
        "# This file is written by xdg-user-dirs-update\n"
        "XDG_DESKTOP_DIR=\"$HOME/桌面\"\n"
        "  XDG_DOWNLOAD_DIR = \"$HOME/Downloads/\"\n"
        "XDG_DOCUMENTS_DIR=\"/data/my \\\"docs\\\"\"\n"
        "XDG_MUSIC_DIR=\"$HOME/./Music/../Audio\"\n"
        "XDG_PICTURES_DIR=\"$HOME\"\n"
        "XDG_VIDEOS_DIR=\"$(rm -rf ~)\"\n"      // never run: not a path
        "XDG_TEMPLATES_DIR=relative\n"          // unquoted
        "XDG_PUBLICSHARE_DIR=\"$HOMEPAGE/x\"\n"  // another variable
        "XDG_EXTRA_DIR=\"/unterminated\n"
        "XDG__DIR=\"/empty-name\"\n"
        "export XDG_OTHER_DIR=\"/exported\"\n"
        "XDG_DESKTOP_DIR=\"$HOME/Desktop2\"\n"  // a later line wins
        "XDG_RAW_DIR=\"$HOME/\xff\xfe\"";       // bytes kept; no final newline
    const auto folders = parseUserDirectories(text, "/home/u");
    // Keys are the part between XDG_ and _DIR. Paths come out normalised: "$HOME/./Music/../Audio"
    // becomes /home/u/Audio and the trailing slash of Downloads is dropped.
    const std::map<std::string, fs::path> expected{
        {"DESKTOP", "/home/u/Desktop2"},   {"DOWNLOAD", "/home/u/Downloads"},
        {"DOCUMENTS", "/data/my \"docs\""}, {"MUSIC", "/home/u/Audio"},
        {"PICTURES", "/home/u"},           {"RAW", "/home/u/\xff\xfe"},
    };
    EXPECT_EQ(folders, expected);
    // With an empty home, plain substitution would turn this into /Desktop at the file system
    // root.
    EXPECT_TRUE(parseUserDirectories("XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", "").empty()) << "no home, no folder";
}

// Gives each test its own home and data folders under /tmp, so the desktop settings of the machine
// play no part.
class XdgStandardFoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/tavrin-folders-XXXXXX";
        root_ = ::mkdtemp(pattern);
        fs::create_directories(root_ / "home/.config");
        for (const char* dir : {"local/applications", "usr/applications", "flatpak/applications"}) {
            fs::create_directories(root_ / dir);
        }
        // Three entries here against one each in local and flatpak. Even if readme.txt were
        // counted, flatpak would reach only two.
        for (const char* entry : {"a.desktop", "b.desktop", "c.desktop"}) touch(root_ / "usr/applications" / entry);
        touch(root_ / "local/applications/x.desktop");
        touch(root_ / "flatpak/applications/y.desktop");
        touch(root_ / "flatpak/applications/readme.txt");
    }
    void TearDown() override { fs::remove_all(root_); }

    static void touch(const fs::path& path) { std::ofstream(path) << "[Desktop Entry]\n"; }
    // Tests call this before read(), so that the folders are built from the written file.
    void writeUserDirs(std::string_view text) { std::ofstream(root_ / "home/.config/user-dirs.dirs") << text; }
    // Builds a new object on each call. usr stands last among the data folders, so it can win only
    // by its number of entries and not by its place.
    XdgStandardFolders read() const {
        return XdgStandardFolders({.home = root_ / "home",
                                   .configHome = root_ / "home/.config",
                                   .dataHome = root_ / "home/.local/share",
                                   .dataDirs = {root_ / "flatpak", root_ / "missing", root_ / "local", root_ / "usr"}});
    }

    fs::path root_;
};

// No user-dirs.dirs is written here and SetUp makes none of these three folders, so the defaults
// are returned without having to exist.
TEST_F(XdgStandardFoldersTest, FallsBackToTheXdgDefaults) {
    const auto folders = read();
    EXPECT_EQ(folders.desktop(), root_ / "home/Desktop");
    EXPECT_EQ(folders.downloads(), root_ / "home/Downloads");
    EXPECT_EQ(folders.documents(), root_ / "home/Documents");
}

TEST_F(XdgStandardFoldersTest, ReadsTheUsersFoldersAndLeavesOutSwitchedOffOnes) {
    writeUserDirs("XDG_DESKTOP_DIR=\"$HOME/桌面\"\nXDG_DOWNLOAD_DIR=\"$HOME/\"\nXDG_DOCUMENTS_DIR=\"/srv/docs\"\n");
    const auto folders = read();
    EXPECT_EQ(folders.desktop(), root_ / "home/桌面");
    // A folder set to the home folder itself counts as switched off. The parser still reports such
    // a path, as PICTURES shows above, so the decision falls in XdgStandardFolders.
    EXPECT_EQ(folders.downloads(), std::nullopt);
    EXPECT_EQ(folders.documents(), fs::path("/srv/docs"));
}

TEST_F(XdgStandardFoldersTest, ApplicationsIsTheSystemFolderWithTheMostEntries) {
    const auto folders = read();
    EXPECT_EQ(folders.applications(), root_ / "usr/applications");
    // Home comes first, then the user's own applications folder, then one per data folder in the
    // given order. Folders that do not exist stay in the list.
    const std::vector<fs::path> defaults{root_ / "home",
                                         root_ / "home/.local/share/applications",
                                         root_ / "flatpak/applications",
                                         root_ / "missing/applications",
                                         root_ / "local/applications",
                                         root_ / "usr/applications"};
    EXPECT_EQ(folders.defaultSearchLocations(), defaults);

    // The only data folder given does not exist, so there is no applications folder to choose.
    const XdgStandardFolders none({.home = root_ / "home", .dataDirs = {root_ / "missing"}});
    EXPECT_EQ(none.applications(), std::nullopt);
}

}  // namespace
}  // namespace tavrin::platform
