#pragma once
// Why an application could not be started. `describe` gives the user-facing
// simplified-Chinese text, localised when shown.

#include <string>

namespace tavrin::platform {

enum class LaunchError {
    notFound,         // the program is not on PATH or not executable
    invalidCommand,   // an empty vector, or an argument holding a NUL
    spawnFailed,      // fork, pipe or exec failed
    unreadableEntry,  // the application's entry could not be read or is broken
    badExec,          // the entry's command line was refused
};

std::string describe(LaunchError error);

}  // namespace tavrin::platform
