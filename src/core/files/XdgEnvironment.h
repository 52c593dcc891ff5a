#pragma once
// The base-directory variables of the XDG rules, read from the environment
// the same way everywhere: an unset, empty or relative value is ignored.

#include <filesystem>
#include <vector>

namespace tavrin::platform {

// The variable's value when it is an absolute path; empty otherwise.
std::filesystem::path absolutePathFromEnvironment(const char* name);

// The user's home folder: $HOME when it is an absolute path other than the
// root, else the home folder the password database gives the user when that
// is one and exists; empty when there is none, where nothing may be written
// in its place.
std::filesystem::path userHomeDirectory();

// $XDG_DATA_DIRS, highest priority first, without its relative entries;
// /usr/local/share and /usr/share when the variable is unset or empty.
std::vector<std::filesystem::path> xdgDataDirectories();

}  // namespace tavrin::platform
