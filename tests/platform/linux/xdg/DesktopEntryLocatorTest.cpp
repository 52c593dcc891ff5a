/*
 * Fills a user folder and a system folder with desktop entries, runs the locator over both and
 * compares the applications it lists and the problems it reports. Each locate() call builds a
 * fresh locator, returns the applications by id and replaces problems_, so problems_ always
 * belongs to the latest call. The user folder is passed first, which gives its entries precedence
 * over system entries with the same id.
 */
#include "platform/linux/xdg/DesktopEntryLocator.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace tavrin::platform {
namespace {

namespace fs = std::filesystem;

class DesktopEntryLocatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tavrin-xdg-XXXXXX";
        root_ = ::mkdtemp(pattern);
        user_ = root_ / "home/.local/share/applications";
        system_ = root_ / "usr/share/applications";
        fs::create_directories(user_);
        fs::create_directories(system_ / "kde4");
    }
    void TearDown() override { fs::remove_all(root_); }

    static void write(const fs::path& path, std::string_view text) {
        std::ofstream(path, std::ios::binary) << text;
    }

    // The map sorts by id, so the checks on the result do not depend on the order in which the
    // folders are read.
    std::map<std::string, ApplicationBundle> locate(std::vector<std::string> desktops = {"GNOME"}) {
        DesktopEntryLocator locator({.applicationFolders = {user_, system_},
                                     .locale = LocaleNames("en_US.UTF-8"),
                                     .currentDesktops = std::move(desktops),
                                     .programExists = [](const std::string& p) { return p != "not-installed"; }});
        std::map<std::string, ApplicationBundle> found;
        for (auto& candidate : locator.locateApplications()) {
            found[*candidate.bundle.bundleIdentifier] = std::move(candidate.bundle);
        }
        // The problems are those of the run just made, so they are fetched after
        // locateApplications().
        problems_ = locator.lastProblems();
        return found;
    }

    fs::path root_, user_, system_;
    std::vector<DesktopEntryLocator::Problem> problems_;
};

TEST_F(DesktopEntryLocatorTest, ListsVisibleApplicationsByTheDesktopEntryRules) {
    write(system_ / "com.tencent.WeChat.desktop",
          "[Desktop Entry]\nType=Application\nName=WeChat\nName[zh_CN]=微信\nGenericName=Messenger\n"
          "GenericName[zh_CN]=聊天\nKeywords=chat;im;\nCategories=Network;InstantMessaging;\nExec=wechat %U\n");
    // A file in a subfolder gets the folder's name in its id: kde4/dolphin.desktop becomes
    // "kde4-dolphin.desktop".
    write(system_ / "kde4" / "dolphin.desktop", "[Desktop Entry]\nType=Application\nName=Dolphin\nExec=dolphin\n");
    write(system_ / "hidden.desktop", "[Desktop Entry]\nType=Application\nName=Hidden\nExec=x\nHidden=true\n");
    write(system_ / "nodisplay.desktop", "[Desktop Entry]\nType=Application\nName=Helper\nExec=x\nNoDisplay=true\n");
    write(system_ / "kde-only.desktop", "[Desktop Entry]\nType=Application\nName=K\nExec=k\nOnlyShowIn=KDE;\n");
    write(system_ / "not-gnome.desktop", "[Desktop Entry]\nType=Application\nName=N\nExec=n\nNotShowIn=GNOME;\n");
    write(system_ / "tryexec.desktop", "[Desktop Entry]\nType=Application\nName=T\nExec=t\nTryExec=not-installed\n");
    write(system_ / "link.desktop", "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.com\n");
    // The content is a valid entry; only the missing .desktop suffix keeps it out.
    write(system_ / "notes.txt", "[Desktop Entry]\nType=Application\nName=Notes\nExec=n\n");
    // A user copy shadows the system entry of the same id; a hidden user copy removes it.
    write(system_ / "firefox.desktop", "[Desktop Entry]\nType=Application\nName=Firefox System\nExec=firefox %u\n");
    write(user_ / "firefox.desktop", "[Desktop Entry]\nType=Application\nName=Firefox Mine\nExec=firefox %u\n");
    write(system_ / "gone.desktop", "[Desktop Entry]\nType=Application\nName=Gone\nExec=gone\n");
    write(user_ / "gone.desktop", "[Desktop Entry]\nType=Application\nName=Gone\nExec=gone\nHidden=true\n");

    const auto found = locate();
    std::vector<std::string> ids;
    for (const auto& [id, bundle] : found) ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<std::string>{"com.tencent.WeChat.desktop", "firefox.desktop", "kde4-dolphin.desktop"}));

    const ApplicationBundle& wechat = found.at("com.tencent.WeChat.desktop");
    // The locale is en_US and the entry has only zh_CN translations, so the plain Name serves as
    // the localized name too.
    EXPECT_EQ(wechat.localizedDisplayName, "WeChat");
    EXPECT_EQ(wechat.displayName, "WeChat");
    // Names in other languages are kept as well: first the translated Name, then GenericName with
    // its translation, then the keywords. The display name itself is not repeated.
    EXPECT_EQ(wechat.otherNames, (std::vector<std::string>{"微信", "Messenger", "聊天", "chat", "im"}));
    EXPECT_EQ(wechat.desktopCategories, (std::vector<std::string>{"Network", "InstantMessaging"}));
    EXPECT_EQ(found.at("firefox.desktop").displayName, "Firefox Mine");
    // An entry that is hidden, meant for another desktop or not an application is left out without
    // being reported as a problem.
    EXPECT_TRUE(problems_.empty());

    // The same files under another desktop: OnlyShowIn=KDE now lets the entry in.
    EXPECT_EQ(locate({"KDE"}).count("kde-only.desktop"), 1u);
}

TEST_F(DesktopEntryLocatorTest, ReportsBrokenEntriesAndKeepsGoing) {
    // The letters at the front of the file names fix the order in which the problems are expected
    // below.
    write(system_ / "a-broken.desktop", "Name=no group\n");
    write(system_ / "b-noname.desktop", "[Desktop Entry]\nType=Application\nExec=x\n");
    write(system_ / "c-noexec.desktop", "[Desktop Entry]\nType=Application\nName=C\n");
    write(system_ / "d-latin1.desktop", "[Desktop Entry]\nType=Application\nName=Caf\xe9\nExec=x\n");
    write(system_ / "e-good.desktop", "[Desktop Entry]\nType=Application\nName=Good\nExec=good\n");
    // Exec lines the launcher refuses: not offered, rather than failing on Return.
    write(system_ / "f-quoted.desktop", "[Desktop Entry]\nType=Application\nName=F\nExec=sh -c \"open %f\"\n");
    write(system_ / "g-unknown.desktop", "[Desktop Entry]\nType=Application\nName=G\nExec=g %z\n");
    // A broken user copy does not hide the working system entry.
    write(user_ / "e-good.desktop", "garbage");

    const auto found = locate();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.begin()->second.displayName, "Good");
    std::vector<DesktopEntryError::Kind> kinds;
    for (const auto& problem : problems_) kinds.push_back(problem.error.kind);
    using Kind = DesktopEntryError::Kind;
    // The user folder comes first, so its garbage copy of e-good.desktop gives the first
    // missingGroup and a-broken.desktop the second. Then follow b and c with a missing key, d with
    // its Latin-1 byte, and f and g with their refused Exec lines.
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::missingGroup, Kind::missingGroup, Kind::missingKey, Kind::missingKey,
                                        Kind::notUtf8, Kind::refusedExec, Kind::refusedExec}));
}

TEST_F(DesktopEntryLocatorTest, NonUtf8FileNamesAreListedWithAnEscapedId) {
    // The byte 0xE9 alone is not valid UTF-8, so the id writes it as %E9. The percent sign becomes
    // %25, which keeps a literal percent apart from an escape.
    const fs::path odd = system_ / std::string("caf\xe9%.desktop");
    write(odd, "[Desktop Entry]\nType=Application\nName=Café\nExec=cafe\n");
    const auto found = locate();
    ASSERT_EQ(found.count("caf%E9%25.desktop"), 1u);
    // The path keeps the raw bytes, since the escaped form would not name the file on disk.
    EXPECT_EQ(found.at("caf%E9%25.desktop").path, odd.string());
}

TEST_F(DesktopEntryLocatorTest, PassesOverEntriesThatAreNoPlainFileOrTooLarge) {
    write(system_ / "a-good.desktop", "[Desktop Entry]\nType=Application\nName=Good\nExec=good\n");
    // A pipe named like an entry has no writer: reading it must not wait for one.
    ASSERT_EQ(::mkfifo((system_ / "b-pipe.desktop").c_str(), 0600), 0);
    // The entry is well formed; its size alone keeps it out. The comment has 1 << 20 = 1048576
    // characters, so the file is a little over 1 MiB.
    write(system_ / "c-huge.desktop",
          "[Desktop Entry]\nType=Application\nName=Huge\nExec=huge\nComment=" + std::string(1u << 20, 'x') + "\n");

    const auto found = locate();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.begin()->second.displayName, "Good");
    std::vector<std::string> unreadable;
    for (const auto& problem : problems_) {
        // Only the problems of this kind are collected, by file name, because the temporary folder
        // differs from run to run.
        if (problem.error.kind == DesktopEntryError::Kind::unreadable) unreadable.push_back(fs::path(problem.path).filename());
    }
    EXPECT_EQ(unreadable, (std::vector<std::string>{"b-pipe.desktop", "c-huge.desktop"}));
}

TEST(DesktopFileId, JoinsSubfoldersWithDashes) {
    // Every folder level below the base becomes a part joined by a dash. A file without the
    // .desktop suffix or outside the base folder has no id, shown by the empty string.
    EXPECT_EQ(desktopFileId("/usr/share/applications", "/usr/share/applications/kde4/a/b.desktop"), "kde4-a-b.desktop");
    EXPECT_EQ(desktopFileId("/usr/share/applications", "/usr/share/applications/readme.txt"), "");
    EXPECT_EQ(desktopFileId("/usr/share/applications", "/opt/other.desktop"), "");
}

}  // namespace
}  // namespace tavrin::platform
