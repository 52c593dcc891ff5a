// Discovery on a temporary home holding several browsers and profiles.

#include "sources/bookmarks/BrowserBookmarkDiscovery.h"

#include "sources/bookmarks/BookmarkTestFiles.h"
#include "support/files/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tavrin {
namespace {

using testing::TemporaryFolder;
namespace fs = std::filesystem;

// Creates the missing parent folders and copies the Chromium fixture there, whatever the target is
// called. Without an overwrite option copy_file throws on an existing target, so each path can be
// put only once.
void put(const fs::path& file) {
    fs::create_directories(file.parent_path());
    fs::copy_file(testing::bookmarkFixture("chromium-Bookmarks.json"), file);
}

// Flattens each candidate to "browser|profile|status" and keeps the order, so one comparison
// checks the contents and the sorting. An empty profile name leaves two bars together, as in
// "Opera||ready".
std::vector<std::string> labels(const std::vector<BrowserBookmarkCandidate>& candidates) {
    std::vector<std::string> result;
    for (const auto& candidate : candidates) {
        result.push_back(candidate.browserName + "|" + candidate.profileName + "|" +
                         std::string(toString(candidate.status)));
    }
    return result;
}

TEST(BrowserBookmarkDiscovery, EmptyHomeHasNoCandidates) {
    TemporaryFolder home;
    EXPECT_TRUE(BrowserBookmarkDiscovery(home.path(), home / ".config").discoverCandidates().empty());
}

TEST(BrowserBookmarkDiscovery, FindsEveryProfileOfEveryBrowser) {
    TemporaryFolder home;
    const fs::path config = home / "config-home";
    // "Profile 10" and "Profile 2" show that profiles are sorted as text and not by number: 10
    // comes before 2 in the expected list.
    for (const char* profile : {"Default", "Profile 1", "Profile 10", "Profile 2"}) {
        put(config / "google-chrome" / profile / "Bookmarks");
    }
    put(config / "google-chrome/Default/AccountBookmarks");
    put(config / "chromium/Default/Bookmarks");
    put(config / "BraveSoftware/Brave-Browser/Default/Bookmarks");
    put(config / "opera/Bookmarks");
    put(config / "opera/Work/Bookmarks");
    put(config / "vivaldi/.hidden/Bookmarks");                   // hidden: never looked at
    fs::create_directories(config / "microsoft-edge/Default/Bookmarks");  // a folder, not a file
    // The target of the link is a proper bookmark file, so only the symbolic link can be the
    // reason that Edge is absent from the expected list.
    put(config / "microsoft-edge/Profile 1/Real");
    fs::create_symlink(config / "microsoft-edge/Profile 1/Real", config / "microsoft-edge/Profile 1/Bookmarks");
    put(config / "google-chrome-beta/Default/Bookmarks");
    ::chmod((config / "google-chrome-beta/Default/Bookmarks").c_str(), 0);  // unreadable
    put(home / ".var/app/org.chromium.Chromium/config/chromium/Default/Bookmarks");
    put(home / "snap/chromium/common/chromium/Default/Bookmarks");
    // A Firefox profile folder without any bookmark file is enough for a candidate, but one that
    // asks for an export.
    fs::create_directories(home / ".mozilla/firefox/abcd.default-release");
    // The content is the Chromium fixture, yet the candidate is expected to be ready and in Safari
    // format: discovery goes by the place of the file, not by what is in it.
    put(home / "Library/Safari/Bookmarks.plist");  // a home brought over from a Mac

    const BrowserBookmarkDiscovery discovery(home.path(), config);
    const auto candidates = discovery.discoverCandidates();
    std::vector<std::string> expected = {
        "Brave|Default|ready",
        "Chrome|Default|ready",
        "Chrome|Default (AccountBookmarks)|ready",
        "Chrome|Profile 1|ready",
        "Chrome|Profile 10|ready",
        "Chrome|Profile 2|ready",
        "Chromium|Default|ready",
        "Chromium (Flatpak)|Default|ready",
        "Chromium (Snap)|Default|ready",
        "Firefox||exportRequired",
        "Opera||ready",
        "Opera|Work|ready",
        "Safari||ready",
    };
    // Index 6 is the place between "Chrome|Profile 2" at 5 and "Chromium|Default", which keeps the
    // list sorted by browser name. For other users mode 0 keeps Chrome Beta out of the list.
    if (::geteuid() == 0) expected.insert(expected.begin() + 6, "Chrome Beta|Default|ready");  // root reads anything
    EXPECT_EQ(labels(candidates), expected);

    for (const auto& candidate : candidates) {
        EXPECT_EQ(candidate.isSelectable(), candidate.browserName != "Firefox") << candidate.browserName;
        if (candidate.url) {
            EXPECT_EQ(candidate.format, candidate.browserName == "Safari" ? BrowserBookmarkSourceFormat::safari
                                                                          : BrowserBookmarkSourceFormat::chromium);
        }
    }
    // Index 1 is Chrome's Default profile, right after Brave.
    EXPECT_EQ(candidates[1].url->path(), (config / "google-chrome/Default/Bookmarks").string());
    // Stable ids; another path gives another id.
    EXPECT_EQ(discovery.discoverCandidates(), candidates);
    // Only the folder name changes, so the new path and profile name are all that can alter the
    // id.
    fs::rename(config / "opera/Work", config / "opera/Home");
    auto moved = discovery.discoverCandidates();
    // Safari is last, so the entry before it is Opera's named profile: "Work" before the rename,
    // "Home" after it.
    const auto opera = [](const std::vector<BrowserBookmarkCandidate>& list) { return list[list.size() - 2]; };
    EXPECT_NE(opera(moved).id, opera(candidates).id);
    EXPECT_EQ(opera(moved).profileName, "Home");
}

TEST(BrowserBookmarkDiscovery, CandidateIDsAreVersionFourDigests) {
    const Uuid a = BrowserBookmarkDiscovery::candidateID("Chrome", "Default", BrowserBookmarkSourceFormat::chromium,
                                                         "/home/u/.config/google-chrome/Default/Bookmarks");
    // The high half of byte 6 holds the UUID version, so 0x4a >> 4 gives 4. The top two bits of
    // byte 8 hold the variant, binary 10, so 0x80 to 0xbf all shift down to 2.
    EXPECT_EQ(a.bytes()[6] >> 4, 4);
    EXPECT_EQ(a.bytes()[8] >> 6, 2);
    // Browser, profile and format are the same here; the missing path alone must change the id.
    EXPECT_NE(a, BrowserBookmarkDiscovery::candidateID("Chrome", "Default", BrowserBookmarkSourceFormat::chromium,
                                                       std::nullopt));
}

}  // namespace
}  // namespace tavrin
