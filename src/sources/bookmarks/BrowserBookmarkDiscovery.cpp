/*
 * Finds importable bookmark files by joining a fixed table of browser folders to the home and
 * config paths and testing what exists there. discoverCandidates drives it: chromiumFolders
 * expands the table into native, Flatpak and Snap folders, subfolders supplies the profiles in
 * each, and readyCandidate describes a file that passes the check. Firefox yields one entry
 * without a file. Nothing is cached, so a second call looks at the disk again.
 */
#include "sources/bookmarks/BrowserBookmarkDiscovery.h"

#include "core/crypto/Digest.h"
#include "core/text/Utf8.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

namespace tavrin {

namespace {

namespace fs = std::filesystem;

// The folder fields must stay relative: joining an absolute path with / would drop the home or
// config path before it.
struct ChromiumBrowser {
    std::string_view name;
    std::string_view configFolder;   // under $XDG_CONFIG_HOME
    std::string_view flatpakID;      // empty: no Flatpak
    std::string_view snapFolder;     // under ~/snap; empty: no Snap
    bool bookmarksInRoot;
};

constexpr ChromiumBrowser chromiumBrowsers[] = {
    {"Chrome", "google-chrome", "com.google.Chrome", "", false},
    {"Chrome Beta", "google-chrome-beta", "", "", false},
    {"Chromium", "chromium", "org.chromium.Chromium", "chromium/common/chromium", false},
    {"Edge", "microsoft-edge", "com.microsoft.Edge", "", false},
    {"Brave", "BraveSoftware/Brave-Browser", "com.brave.Browser", "brave/common/.config/BraveSoftware/Brave-Browser",
     false},
    {"Vivaldi", "vivaldi", "com.vivaldi.Vivaldi", "", false},
    {"Opera", "opera", "com.opera.Opera", "", true},
};

constexpr std::string_view bookmarkFileNames[] = {"Bookmarks", "AccountBookmarks"};

// Safari's file, where a home folder brought over from a Mac keeps it.
constexpr std::string_view safariBookmarks = "Library/Safari/Bookmarks.plist";

// lstat does not follow a link, so a linked bookmark file is left out; access then asks whether
// the user may read it.
bool isReadableRegularFile(const fs::path& path) {
    struct stat info{};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

// Follows links, unlike the file check, so a profile folder reached through a symbolic link is
// still searched.
bool isDirectory(const fs::path& path) {
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Non-hidden sub-folders, in no particular order; none when unlistable.
std::vector<fs::path> subfolders(const fs::path& folder) {
    std::vector<fs::path> result;
    std::error_code error;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    // A missing folder sets the error instead of throwing; that is the ordinary case for a browser
    // that is not installed.
    if (error) return result;
    for (const fs::directory_entry& entry : it) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.front() == '.') continue;
        if (isDirectory(entry.path())) result.push_back(entry.path());
    }
    return result;
}

// The profile name shown for a file: the folder's name, marked when the
// file is the account's separate bookmark file.
std::string profileLabel(std::string folderName, std::string_view fileName) {
    // "Default" with "AccountBookmarks" gives "Default (AccountBookmarks)"; an empty folder name
    // gives "AccountBookmarks" alone, or stays empty for "Bookmarks".
    if (fileName == "Bookmarks") return folderName;
    return folderName.empty() ? std::string(fileName) : folderName + " (" + std::string(fileName) + ")";
}

BrowserBookmarkCandidate readyCandidate(const std::string& browser, std::string profile, const fs::path& file,
                                        BrowserBookmarkSourceFormat format = BrowserBookmarkSourceFormat::chromium) {
    // The normalised path feeds both the id and the URL, so a/./b and a/b count as the same file.
    const std::string path = file.lexically_normal().string();
    // The id has to come before the move of the profile below; braced initialisers run in order.
    return {.id = BrowserBookmarkDiscovery::candidateID(browser, profile, format, path),
            .browserName = browser,
            .profileName = std::move(profile),
            .format = format,
            .url = Url::fromFilePath(path),
            .status = BrowserBookmarkCandidate::Status::ready};
}

}  // namespace

std::string_view toString(BrowserBookmarkCandidate::Status status) {
    switch (status) {
    case BrowserBookmarkCandidate::Status::ready: return "ready";
    case BrowserBookmarkCandidate::Status::exportRequired: return "exportRequired";
    case BrowserBookmarkCandidate::Status::unsupported: return "unsupported";
    }
    return "unsupported";
}

// Folders are listed without checking that they exist. Chromium, for example, gives
// configHome/chromium, home/.var/app/org.chromium.Chromium/config/chromium and
// home/snap/chromium/common/chromium, the last two with a suffix on the browser name that keeps
// the installations apart in the list and in their ids.
std::vector<BrowserBookmarkDiscovery::BrowserFolder> BrowserBookmarkDiscovery::chromiumFolders() const {
    std::vector<BrowserFolder> folders;
    for (const ChromiumBrowser& browser : chromiumBrowsers) {
        const std::string name(browser.name);
        folders.push_back({name, configHome_ / browser.configFolder, browser.bookmarksInRoot});
        if (!browser.flatpakID.empty()) {
            folders.push_back({name + " (Flatpak)", home_ / ".var/app" / browser.flatpakID / "config" / browser.configFolder,
                               browser.bookmarksInRoot});
        }
        if (!browser.snapFolder.empty()) {
            folders.push_back({name + " (Snap)", home_ / "snap" / browser.snapFolder, browser.bookmarksInRoot});
        }
    }
    return folders;
}

std::vector<fs::path> BrowserBookmarkDiscovery::firefoxProfileFolders() const {
    std::vector<fs::path> profiles;
    for (const fs::path& root : {home_ / ".mozilla/firefox", home_ / ".var/app/org.mozilla.firefox/.mozilla/firefox",
                                 home_ / "snap/firefox/common/.mozilla/firefox"}) {
        std::vector<fs::path> found = subfolders(root);
        profiles.insert(profiles.end(), found.begin(), found.end());
    }
    return profiles;
}

std::vector<BrowserBookmarkCandidate> BrowserBookmarkDiscovery::discoverCandidates() const {
    std::vector<BrowserBookmarkCandidate> candidates;
    for (const BrowserFolder& browser : chromiumFolders()) {
        if (browser.bookmarksInRoot) {
            for (std::string_view fileName : bookmarkFileNames) {
                const fs::path file = browser.folder / fileName;
                if (isReadableRegularFile(file)) {
                    candidates.push_back(readyCandidate(browser.browserName, profileLabel("", fileName), file));
                }
            }
        }
        for (const fs::path& profile : subfolders(browser.folder)) {
            // Folder names on Linux may be any bytes, so only the label is converted; the file
            // path below keeps the original name.
            const std::string profileName = lossyUtf8(profile.filename().string());
            for (std::string_view fileName : bookmarkFileNames) {
                const fs::path file = profile / fileName;
                if (isReadableRegularFile(file)) {
                    candidates.push_back(readyCandidate(browser.browserName, profileLabel(profileName, fileName), file));
                }
            }
        }
    }
    if (const fs::path safari = home_ / safariBookmarks; isReadableRegularFile(safari)) {
        candidates.push_back(readyCandidate("Safari", "", safari, BrowserBookmarkSourceFormat::safari));
    }
    // One entry however many profiles exist. Its id uses an empty profile and no path, so adding
    // or removing a profile does not change it.
    if (!firefoxProfileFolders().empty()) {
        candidates.push_back({.id = candidateID("Firefox", "", BrowserBookmarkSourceFormat::netscapeHTML, std::nullopt),
                              .browserName = "Firefox",
                              .profileName = "",
                              .format = BrowserBookmarkSourceFormat::netscapeHTML,
                              .url = std::nullopt,
                              .status = BrowserBookmarkCandidate::Status::exportRequired});
    }
    // Directory order is arbitrary, so the list is sorted by bytes: "Profile 10" comes before
    // "Profile 2". Entries with equal names keep the order they were found in.
    std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
        if (a.browserName != b.browserName) return a.browserName < b.browserName;
        return a.profileName < b.profileName;
    });
    return candidates;
}

// The separator keeps neighbouring fields apart, so "ab" with "c" and "a" with "bc" hash
// differently. Changing the order, the separator or a format's text changes the ids.
Uuid BrowserBookmarkDiscovery::candidateID(std::string_view browserName, std::string_view profileName,
                                           BrowserBookmarkSourceFormat format,
                                           const std::optional<std::string>& filePath) {
    std::string identity;
    identity.append(browserName).append("\x1f").append(profileName).append("\x1f");
    identity.append(toString(format)).append("\x1f").append(filePath ? *filePath : std::string("export"));
    const Digest256 digest = sha256(bytesOf(identity));
    std::array<std::uint8_t, 16> bytes{};
    std::copy_n(digest.begin(), 16, bytes.begin());
    // Sets the version and variant bits of a UUID and keeps the rest of the hash: 0xAB becomes
    // 0x4B here, and 0xFF becomes 0xBF in byte 8.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    return Uuid(bytes);
}

}  // namespace tavrin
