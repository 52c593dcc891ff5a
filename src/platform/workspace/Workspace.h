#pragma once
// The desktop's workspace as the search model uses it: hand a URL or a file
// to its default handler, show an item in the file manager, open a file with
// a chosen application and start an installed application.
//
// Every operation starts programs from argument vectors only; nothing ever
// passes through a shell, so a file name holding quotes, spaces or "$()"
// reaches the handler as one unchanged argument. A file is always opened
// with its handler, never executed itself.
//
// Main thread. Each call blocks until the opener has handed the request on
// or failed (normally a few milliseconds, bounded by the implementation).

#include "core/url/Url.h"
#include "platform/workspace/WorkspaceError.h"

#include <expected>
#include <string>

namespace tavrin::platform {

class Workspace {
public:
    virtual ~Workspace() = default;

    // Opens a web address or a file URL with the desktop's default handler.
    virtual std::expected<void, WorkspaceError> open(const Url& url) = 0;
    // Shows a file URL in the file manager: a folder is opened, anything
    // else is selected in its folder's window.
    virtual std::expected<void, WorkspaceError> reveal(const Url& fileURL) = 0;
    // Opens a file URL with the application described by the desktop entry
    // at `applicationPath`.
    virtual std::expected<void, WorkspaceError> openWithApplication(const Url& fileURL,
                                                                    const std::string& applicationPath) = 0;
    // Starts the application described by the desktop entry at
    // `applicationPath`.
    virtual std::expected<void, WorkspaceError> launchApplication(const std::string& applicationPath) = 0;
};

}  // namespace tavrin::platform
