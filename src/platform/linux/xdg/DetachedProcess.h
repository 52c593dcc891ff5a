#pragma once
// Starts a program from an argument vector, detached from this process: no
// shell, no inherited terminal session, no zombie left behind.
//
// The program is found the way execvp finds it (a name with "/" is used as
// it is, otherwise the folders of PATH are searched), before anything is
// forked, so a missing program is reported here rather than lost in the
// child. The child runs in a new session (setsid) in `workingDirectory`
// (unchanged when empty), with no descriptor of ours open beyond 0-2, no
// blocked signals and SIGPIPE at its default; an exec failure in the child
// is passed back through
// a close-on-exec pipe. Between fork and exec the child only calls
// async-signal-safe functions, so this is safe from a threaded process.
//
// Blocks until the grandchild has exec'd or failed (microseconds to
// milliseconds); any thread.

#include "platform/apps/LaunchError.h"

#include <expected>
#include <string>
#include <vector>

namespace tavrin::platform {

// The full path of `program` as execvp would run it, or nothing.
std::string findExecutable(const std::string& program);

std::expected<void, LaunchError> spawnDetached(const std::vector<std::string>& argv,
                                               const std::string& workingDirectory = {});

// A variable this process put in its own environment for itself (a setting
// of its toolkit, such as the windowing plugin it runs on): the programs it
// starts get their environment without it, as the desktop gave it. Any thread.
void withholdFromStartedPrograms(std::string name);

// The environment a started program gets: this process's, less the withheld
// variables, as an execve array (pointers into this process's environment,
// valid until it is next changed).
std::vector<char*> startedProgramEnvironment();

}  // namespace tavrin::platform
