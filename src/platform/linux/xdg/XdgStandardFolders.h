#pragma once
// Where this desktop keeps the standard folders, read once.
//
// Desktop, Downloads and Documents come from the user's
// "$XDG_CONFIG_HOME/user-dirs.dirs" (as written by xdg-user-dirs), parsed
// here line by line and never run through a shell. A line counts only in
// the form
//     XDG_<NAME>_DIR="$HOME/<path>"   or   XDG_<NAME>_DIR="/<absolute path>"
// with optional blanks around "=", "\x" standing for x inside the quotes;
// comments and anything else are skipped, and a later line for a name wins.
// A folder the file does not name falls back to the XDG default
// ($HOME/Desktop, $HOME/Downloads, $HOME/Documents); a folder set to the
// home folder itself is switched off (xdg-user-dirs' way) and left out.
//
// Applications: the desktop entries of the system's data folders
// ($XDG_DATA_DIRS, default /usr/local/share:/usr/share) live in their
// "applications" sub-folders; the standard folder is the one of these that
// holds the most desktop entries (the distribution's own, in practice;
// equal counts go to the folder listed first), none when none exists.
//
// The default search locations are the home folder, the user's
// applications folder ($XDG_DATA_HOME/applications) and the system ones.
//
// Paths are bytes. Built once by the composition root (reads the disk);
// afterwards a plain value, any thread.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::platform {

class XdgStandardFolders {
public:
    struct Options {
        std::filesystem::path home;        // absolute; empty when unknown
        std::filesystem::path configHome;  // holds user-dirs.dirs
        std::filesystem::path dataHome;
        std::vector<std::filesystem::path> dataDirs;  // highest priority first
    };

    // HOME, XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_DATA_DIRS, with the XDG
    // defaults for unset, empty or relative values.
    static Options optionsFromEnvironment();

    explicit XdgStandardFolders(const Options& options);

    const std::optional<std::filesystem::path>& desktop() const { return desktop_; }
    const std::optional<std::filesystem::path>& downloads() const { return downloads_; }
    const std::optional<std::filesystem::path>& documents() const { return documents_; }
    const std::optional<std::filesystem::path>& applications() const { return applications_; }
    const std::vector<std::filesystem::path>& defaultSearchLocations() const { return defaultSearchLocations_; }

private:
    std::optional<std::filesystem::path> desktop_;
    std::optional<std::filesystem::path> downloads_;
    std::optional<std::filesystem::path> documents_;
    std::optional<std::filesystem::path> applications_;
    std::vector<std::filesystem::path> defaultSearchLocations_;
};

// The folders "user-dirs.dirs" text names, by name ("DESKTOP", "DOWNLOAD",
// ...), "$HOME" replaced by `home`; see the rules above. An entry that
// would be relative (no home known) is left out.
std::map<std::string, std::filesystem::path> parseUserDirectories(std::string_view text,
                                                                  const std::filesystem::path& home);

}  // namespace tavrin::platform
