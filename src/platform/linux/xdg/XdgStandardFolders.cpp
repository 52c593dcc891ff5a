/*
 * Works out the standard folders once, in the constructor, from a set of base folders that the
 * environment or a caller supplies. The user's folder file is read up to a size limit, split into
 * lines and parsed into a map, which is then looked up with a default for each name it lacks. The
 * applications folder is chosen by counting desktop entries in each system data folder. Files and
 * folders that cannot be read are passed over without an error. Paths are normalized before they
 * are compared or stored, which the test for a switched-off folder relies on.
 */
#include "platform/linux/xdg/XdgStandardFolders.h"

#include "core/files/XdgEnvironment.h"

#include <fstream>
#include <system_error>
#include <utility>

namespace tavrin::platform {

namespace fs = std::filesystem;

namespace {

// user-dirs.dirs is a few hundred bytes; anything past this is not read.
constexpr std::size_t maximumUserDirsBytes = 64 * 1024;
constexpr std::string_view homeVariable = "$HOME";

// "." and ".." resolved and trailing separators dropped, lexically.
fs::path normalized(const fs::path& path) {
    fs::path result = path.lexically_normal();
    // "/home/u/" has an empty file name, so its parent "/home/u" is taken; the root "/" has no
    // relative part and stays as it is.
    if (result.has_relative_path() && !result.has_filename()) result = result.parent_path();
    return result;
}

std::string_view skipBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return text;
}

// One line's name and folder, or nothing when the line is not an entry.
std::optional<std::pair<std::string, fs::path>> parseLine(std::string_view line, const fs::path& home) {
    line = skipBlanks(line);
    if (!line.starts_with("XDG_")) return std::nullopt;
    // For XDG_DOWNLOAD_DIR the rest is "DOWNLOAD_DIR", 12 characters, and dropping the last 4 at
    // the end leaves the map key "DOWNLOAD".
    line.remove_prefix(4);
    const auto nameEnd = line.find_first_of("= \t");
    if (nameEnd == std::string_view::npos) return std::nullopt;
    const std::string_view variable = line.substr(0, nameEnd);
    // The length test refuses XDG__DIR, whose name would be empty.
    if (variable.size() <= 4 || !variable.ends_with("_DIR")) return std::nullopt;
    line = skipBlanks(line.substr(nameEnd));
    if (!line.starts_with('=')) return std::nullopt;
    line = skipBlanks(line.substr(1));
    if (!line.starts_with('"')) return std::nullopt;
    line.remove_prefix(1);

    bool underHome = false;
    // The character after the variable must end it, so "$HOMEWORK/x" is not taken for a folder
    // under home; it does not start with "/" either and the line is dropped.
    if (line.starts_with(homeVariable) && (line.size() == homeVariable.size() || line[homeVariable.size()] == '/' ||
                                           line[homeVariable.size()] == '"')) {
        underHome = true;
        line.remove_prefix(homeVariable.size());
    } else if (!line.starts_with('/')) {
        return std::nullopt;
    }
    std::string value;
    while (!line.empty() && line.front() != '"') {
        // Only the backslash is dropped here and the next character is copied unexamined, so an
        // escaped quote does not end the value.
        if (line.front() == '\\' && line.size() > 1) line.remove_prefix(1);
        value.push_back(line.front());
        line.remove_prefix(1);
    }
    if (!line.starts_with('"')) return std::nullopt;  // unterminated
    if (value.find('\0') != std::string::npos) return std::nullopt;
    fs::path folder;
    if (underHome) {
        if (home.empty()) return std::nullopt;
        // Joined as text because the value usually starts with "/", and the path operator would
        // then discard home. "/home/u" and "/Music" give "/home/u//Music", which normalizing
        // reduces to one separator; an empty value gives home itself.
        folder = fs::path(home.native() + "/" + value);
    } else {
        folder = fs::path(value);
    }
    return std::pair{std::string(variable.substr(0, variable.size() - 4)), normalized(folder)};
}

std::optional<std::string> readUserDirs(const fs::path& file) {
    std::error_code error;
    // Tested before opening because a FIFO of this name could block the open.
    if (!fs::is_regular_file(file, error)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes(maximumUserDirsBytes, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Cuts the buffer to the bytes read. A longer file is truncated, and a last line cut inside
    // its quotes is then dropped by parseLine as unterminated.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

std::size_t desktopEntryCount(const fs::path& folder) {
    std::size_t count = 0;
    std::error_code error;
    // Counts direct children only. An error ends the loop and the count so far stands.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() == ".desktop") ++count;
    }
    return count;
}

}  // namespace

std::map<std::string, fs::path> parseUserDirectories(std::string_view text, const fs::path& home) {
    std::map<std::string, fs::path> folders;
    while (!text.empty()) {
        const auto newline = text.find('\n');
        // With no newline left, the length is npos and the rest of the text is the last line. A
        // malformed later line leaves an earlier valid entry in place.
        if (auto entry = parseLine(text.substr(0, newline), home)) folders[entry->first] = std::move(entry->second);
        if (newline == std::string_view::npos) break;
        text.remove_prefix(newline + 1);
    }
    return folders;
}

XdgStandardFolders::Options XdgStandardFolders::optionsFromEnvironment() {
    Options options;
    options.home = absolutePathFromEnvironment("HOME");
    options.configHome = absolutePathFromEnvironment("XDG_CONFIG_HOME");
    // With no home either, this stays empty and the constructor skips the file.
    if (options.configHome.empty() && !options.home.empty()) options.configHome = options.home / ".config";
    options.dataHome = absolutePathFromEnvironment("XDG_DATA_HOME");
    if (options.dataHome.empty() && !options.home.empty()) options.dataHome = options.home / ".local/share";
    options.dataDirs = xdgDataDirectories();
    return options;
}

XdgStandardFolders::XdgStandardFolders(const Options& options) {
    const fs::path home = options.home.empty() ? fs::path() : normalized(options.home);
    std::map<std::string, fs::path> named;
    if (!options.configHome.empty()) {
        if (auto text = readUserDirs(options.configHome / "user-dirs.dirs")) named = parseUserDirectories(*text, home);
    }
    auto userFolder = [&](const std::string& name, std::string_view fallback) -> std::optional<fs::path> {
        if (auto it = named.find(name); it != named.end()) {
            // Returns before the fallback, so a switched-off folder does not come back as its
            // default.
            if (it->second == home) return std::nullopt;  // switched off
            return it->second;
        }
        if (home.empty()) return std::nullopt;
        return home / fallback;
    };
    desktop_ = userFolder("DESKTOP", "Desktop");
    downloads_ = userFolder("DOWNLOAD", "Downloads");
    documents_ = userFolder("DOCUMENTS", "Documents");

    // Empty until a folder is found, so an existing folder with no entries can still be chosen.
    // Counts of 0, 40 and 40 pick the second, since a tie does not replace it.
    std::optional<std::size_t> mostEntries;
    for (const fs::path& dir : options.dataDirs) {
        const fs::path folder = normalized(dir / "applications");
        std::error_code error;
        if (!fs::is_directory(folder, error)) continue;
        const std::size_t entries = desktopEntryCount(folder);
        if (!mostEntries || entries > *mostEntries) {
            mostEntries = entries;
            applications_ = folder;
        }
    }

    // The order runs from the user's own folders to the system's; unlike above, existence is not
    // checked and duplicates are kept.
    if (!home.empty()) defaultSearchLocations_.push_back(home);
    if (!options.dataHome.empty()) defaultSearchLocations_.push_back(normalized(options.dataHome / "applications"));
    for (const fs::path& dir : options.dataDirs) defaultSearchLocations_.push_back(normalized(dir / "applications"));
}

}  // namespace tavrin::platform
