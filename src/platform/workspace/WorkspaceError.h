#pragma once
// Why the workspace could not open something. `describe` gives the
// user-facing simplified-Chinese text, localised when shown.

#include <string>

namespace tavrin::platform {

enum class WorkspaceError {
    invalidTarget,      // not an address this operation takes (e.g. reveal of a web URL)
    openerUnavailable,  // neither "gio" nor "xdg-open" can be run
    refused,            // the opener ran and reported that it could not open the target
    launchFailed,       // the application could not be started
    programMissing,     // the application's program is not installed (not on PATH, or gone)
    targetMissing,      // the file or folder is no longer there
};

std::string describe(WorkspaceError error);

}  // namespace tavrin::platform
