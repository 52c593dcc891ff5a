/*
 * Reads folder locations from the process environment, with the password database as the second
 * source for the home folder. Each call looks everything up afresh and keeps no state. Values are
 * tested for a leading slash before they become paths, so an empty path or a shorter list stands
 * for a rejected value.
 */
#include "core/files/XdgEnvironment.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

namespace tavrin::platform {

std::filesystem::path absolutePathFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') return {};
    return std::filesystem::path(value);
}

std::filesystem::path userHomeDirectory() {
    // "/" is absolute but has an empty relative part, so it is refused.
    const auto usable = [](const std::filesystem::path& path) {
        return path.is_absolute() && path.relative_path() != std::filesystem::path();
    };
    if (auto home = absolutePathFromEnvironment("HOME"); usable(home)) return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // ERANGE means the record did not fit. From 16384 bytes the buffer doubles six times, and the
    // last try is made at 1 MiB.
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    if (found == nullptr || found->pw_dir == nullptr) return {};
    std::filesystem::path home(found->pw_dir);
    std::error_code error;
    if (!usable(home) || !std::filesystem::is_directory(home, error)) return {};
    return home;
}

std::vector<std::filesystem::path> xdgDataDirectories() {
    const char* value = std::getenv("XDG_DATA_DIRS");
    std::string_view rest = value != nullptr ? value : "";
    bool named = false;
    std::vector<std::filesystem::path> dirs;
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::string_view part = rest.substr(0, colon);
        // A relative entry counts as named: "share" alone gives an empty list, while ":" gives the
        // defaults.
        named = named || !part.empty();
        if (part.starts_with('/')) dirs.emplace_back(std::string(part));
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    if (!named) dirs = {"/usr/local/share", "/usr/share"};
    return dirs;
}

}  // namespace tavrin::platform
