/*
 * Reads directory settings from the environment and keeps only absolute paths, so no result
 * depends on the working directory.
 */
#include "platform/files/XdgEnvironment.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace tavrin::platform {

std::filesystem::path absolutePathFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    // An empty value fails here too, since its first character is the terminator.
    if (value == nullptr || value[0] != '/') return {};
    return std::filesystem::path(value);
}

std::vector<std::filesystem::path> xdgDataDirectories() {
    const char* value = std::getenv("XDG_DATA_DIRS");
    std::string_view rest = value != nullptr ? value : "";
    bool named = false;
    std::vector<std::filesystem::path> dirs;
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::string_view part = rest.substr(0, colon);
        // A relative entry counts as named although it is dropped: "data" alone gives an empty
        // list, while an unset variable, "" or ":" gives the two defaults.
        named = named || !part.empty();
        if (part.starts_with('/')) dirs.emplace_back(std::string(part));
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    if (!named) dirs = {"/usr/local/share", "/usr/share"};
    return dirs;
}

}  // namespace tavrin::platform
