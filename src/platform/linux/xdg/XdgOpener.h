#pragma once
// Hands a file or an address to the desktop's default handler by running
// the desktop's opener from an argument vector: "gio open <target>" when
// gio is installed (GIO reads mimeapps.list and the desktop entries itself
// and expands their Exec lines without a shell), else "xdg-open <target>".
// The target is always one argument and always absolute (a path starting
// with "/" or an address with a scheme), so it can never be read as an
// option.
//
// The opener runs in its own session with stdin on /dev/null. `open` waits
// for it to finish, at most `waitLimit`: a zero exit status means the
// request was handed over, anything else that nothing could open it. An
// opener still running at the limit (xdg-open waits for some handlers) is
// taken as handed over and reaped in the background.
//
// Blocks up to `waitLimit`; any thread.

#include "core/url/Url.h"
#include "platform/workspace/WorkspaceError.h"

#include <chrono>
#include <expected>
#include <string>
#include <vector>

namespace tavrin::platform {

class XdgOpener {
public:
    static constexpr std::chrono::milliseconds defaultWaitLimit{3000};

    // Uses the first of "gio" and "xdg-open" found on PATH.
    XdgOpener();
    // Runs `command` followed by the target; for tests and odd desktops.
    XdgOpener(std::vector<std::string> command, std::chrono::milliseconds waitLimit);

    // A file URL is passed as its path (bytes, as the file system has them),
    // any other URL as its text.
    std::expected<void, WorkspaceError> open(const Url& url) const;
    std::expected<void, WorkspaceError> openPath(const std::string& absolutePath) const;

    // The argument vector `open` runs for `target`; empty when no opener.
    std::vector<std::string> argumentsFor(const std::string& target) const;

private:
    std::vector<std::string> command_;
    std::chrono::milliseconds waitLimit_;
};

// Runs `argv` (no shell) and waits for it at most `waitLimit`; the exit
// status, or nothing when it was still running (then reaped in the
// background) or could not start (`started` false).
struct ProcessOutcome {
    bool started = false;
    bool finished = false;
    int exitStatus = -1;
};
ProcessOutcome runAndWait(const std::vector<std::string>& argv, std::chrono::milliseconds waitLimit);

}  // namespace tavrin::platform
