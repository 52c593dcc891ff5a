#pragma once
// Errors of finding a chosen file again and of the import workflow's own
// checks. `describe` gives the user-facing text.

#include <string>

namespace tavrin {

enum class BrowserBookmarkAccessError {
    authorization,  // the file's remembered reference cannot be made or resolved
    stale,          // the remembered path now names another file
    stopped,        // reading of the source is paused
    sourceChanged,  // the file read at confirmation differs from the preview
    invalidLabel,   // a blank browser name, or a name over 256 bytes
};

std::string describe(BrowserBookmarkAccessError error);

}  // namespace tavrin
