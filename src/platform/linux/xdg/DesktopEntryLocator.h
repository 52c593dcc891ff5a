#pragma once
// Lists the installed applications of a Linux desktop from the desktop
// entries of the XDG data folders, by the Desktop Entry rules:
//
//   - folders: <dir>/applications for $XDG_DATA_HOME (default
//     ~/.local/share) and then each of $XDG_DATA_DIRS (default
//     /usr/local/share:/usr/share), walked recursively;
//   - the desktop-file id is the path below "applications" with "/" turned
//     into "-" ("kde4/dolphin.desktop" -> "kde4-dolphin.desktop"); the first
//     folder that holds an id wins and shadows the others, even when that
//     entry is hidden, so a user's "Hidden=true" copy removes a system entry;
//   - left out: Hidden=true, NoDisplay=true, Type other than Application,
//     OnlyShowIn without one of the current desktops, NotShowIn with one of
//     them, and TryExec naming a program that is not installed;
//   - broken files (unreadable, not UTF-8, malformed, missing Type, Name or
//     Exec) are left out and reported in `lastProblems()`;
//   - a file name that is not valid UTF-8 still lists the application: its id
//     writes each byte of 0x80 and above (and "%") as "%XX".
//
// Names: the Name translated for the locale is the display title; the
// untranslated Name, the Chinese translations (zh_CN, zh_Hans, zh_SG, zh),
// GenericName and Keywords become further names.
//
// beginScan() lists each folder when the pass reaches it and reads only the
// entries each call returns (and those it leaves out), so a large folder is
// read a batch at a time; lastProblems() is replaced when a pass ends.
//
// Not thread-safe: one caller or scan at a time (the catalog's executors).
// Blocks on the disk; never fails.

#include "platform/apps/ApplicationLocating.h"
#include "platform/linux/xdg/DesktopEntryError.h"
#include "platform/linux/xdg/LocaleNames.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::platform {

class DesktopEntryLocator : public ApplicationLocating {
public:
    struct Options {
        std::vector<std::filesystem::path> applicationFolders;  // highest priority first
        LocaleNames locale;
        std::vector<std::string> currentDesktops;  // from $XDG_CURRENT_DESKTOP
        // Whether TryExec's program is installed; default: an executable file
        // at that path, or on PATH.
        std::function<bool(const std::string&)> programExists;
    };

    struct Problem {
        std::string path;
        DesktopEntryError error;
    };

    explicit DesktopEntryLocator(Options options);
    // The folders, locale and desktops of this session's environment.
    static Options optionsFromEnvironment();

    std::vector<ApplicationCandidate> locateApplications() override;
    std::unique_ptr<ApplicationScan> beginScan() override;

    // The broken entries the last call left out.
    const std::vector<Problem>& lastProblems() const { return problems_; }
    std::vector<std::string> applicationFolders() const override;

private:
    class Scan;
    // The candidate of one entry, or none when it is left out (broken ones
    // are added to `problems`); `claimsId` tells whether the entry was read
    // well enough to shadow the same id in the folders after it, even when
    // it is hidden or left out.
    std::optional<ApplicationCandidate> readEntry(const std::filesystem::path& file, const std::string& id,
                                                  std::vector<Problem>& problems, bool& claimsId) const;

    Options options_;
    std::vector<Problem> problems_;
};

// The desktop-file id of `file` below `applicationsFolder`, or "" when it is
// not below it or not a ".desktop" file.
std::string desktopFileId(const std::filesystem::path& applicationsFolder, const std::filesystem::path& file);

// Every ".desktop" file below `folder` (unreadable folders passed over),
// sorted by path so the order is stable.
std::vector<std::filesystem::path> desktopFiles(const std::filesystem::path& folder);

}  // namespace tavrin::platform
