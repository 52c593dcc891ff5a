#pragma once
// Looks for the bookmark files of the browsers Linux users run and lists
// them as candidates for import. Only names, file types and readability are
// looked at: no bookmark file is opened, no profile database is read.
//
// Chromium family, each under $XDG_CONFIG_HOME and in its Flatpak
// (~/.var/app/<id>/config/...) and Snap (~/snap/<name>/common/...)
// folders: every non-hidden sub-folder of the browser folder ("Default",
// "Profile 1", ...) holding a "Bookmarks" or "AccountBookmarks" file gives
// a candidate; Opera also keeps "Bookmarks" at the top of its folder.
// Firefox keeps its bookmarks in a database: when a Firefox profile folder
// exists (native, Flatpak or Snap), one candidate asks for an HTML export.
// Safari's "Bookmarks.plist" is offered where a home folder brought over
// from a Mac keeps it, "~/Library/Safari/Bookmarks.plist".
//
// A file counts when it is readable and a regular file (a symbolic link
// does not: the read would refuse it). Every file-system error drops only
// the candidate concerned. Sorted by browser name, then profile name, as
// plain UTF-8 byte strings. Blocking; call it off the main thread.

#include "sources/bookmarks/BrowserBookmarkCandidate.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace tavrin {

class BrowserBookmarkDiscovery {
public:
    // `configHome` is $XDG_CONFIG_HOME, usually home/.config.
    BrowserBookmarkDiscovery(std::filesystem::path home, std::filesystem::path configHome)
        : home_(std::move(home)), configHome_(std::move(configHome)) {}

    std::vector<BrowserBookmarkCandidate> discoverCandidates() const;

    // SHA-256 of browser, profile, format text and path (or "export")
    // joined with U+001F, its first 16 bytes with version-4 bits set.
    static Uuid candidateID(std::string_view browserName, std::string_view profileName,
                            BrowserBookmarkSourceFormat format, const std::optional<std::string>& filePath);

private:
    struct BrowserFolder {
        std::string browserName;
        std::filesystem::path folder;
        bool bookmarksInRoot = false;
    };
    std::vector<BrowserFolder> chromiumFolders() const;
    std::vector<std::filesystem::path> firefoxProfileFolders() const;

    std::filesystem::path home_;
    std::filesystem::path configHome_;
};

}  // namespace tavrin
