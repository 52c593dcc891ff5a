/*
 * Starts the desktop's opener as a child process and turns its fate into a workspace result. A URL
 * is first reduced to a path or its text, then checked, appended to the opener's command and run
 * without a shell. The wait polls the child up to a limit; past that a detached thread takes over
 * the reaping, so the caller gets its answer and no zombie stays behind. Objects hold just the
 * command and the limit, and their methods are const.
 */
#include "platform/linux/xdg/XdgOpener.h"

#include "platform/linux/xdg/DetachedProcess.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace tavrin::platform {

namespace {

// Runs once, when the opener is constructed, so a program installed later is not noticed by an
// existing object.
std::vector<std::string> defaultCommand() {
    if (!findExecutable("gio").empty()) return {"gio", "open"};
    if (!findExecutable("xdg-open").empty()) return {"xdg-open"};
    return {};
}

bool isAbsoluteTarget(const std::string& target) {
    // A NUL would end the C string early, and the opener would receive a shortened target.
    if (target.empty() || target.find('\0') != std::string::npos) return false;
    return target.front() == '/' || Url::parse(target).has_value();
}

// Polls the child so the wait stays bounded; the interval keeps the cost of
// a quick opener (gio exits within milliseconds) to one or two rounds.
constexpr std::chrono::milliseconds pollInterval{5};

std::optional<int> waitBounded(pid_t child, std::chrono::milliseconds limit) {
    // The steady clock keeps the limit right when the system time is changed during the wait.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        int status = 0;
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        // 128 stands for a child ended by a signal, and below for a failed wait. Being nonzero, it
        // makes openPath report a refusal.
        if (done == child) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        if (done < 0 && errno != EINTR) return 128;
        // Checked after waitpid, so even a limit of zero looks at the child once. Nothing returned
        // means it still runs and must be reaped by the caller.
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        // The nanosecond field must stay below one second: 5 ms gives 5,000,000, while an interval
        // of 1 s or more would make nanosleep fail at once.
        const timespec pause{0, static_cast<long>(std::chrono::nanoseconds(pollInterval).count())};
        ::nanosleep(&pause, nullptr);
    }
}

}  // namespace

ProcessOutcome runAndWait(const std::vector<std::string>& argv, std::chrono::milliseconds waitLimit) {
    ProcessOutcome outcome;
    if (argv.empty()) return outcome;
    const std::string program = findExecutable(argv.front());
    if (program.empty()) return outcome;
    std::vector<char*> pointers;
    for (const std::string& argument : argv) {
        if (argument.find('\0') != std::string::npos) return outcome;
        // The pointers borrow the strings of argv, which must stay unchanged until the spawn;
        // posix_spawn does not write to them despite the char* type.
        pointers.push_back(const_cast<char*>(argument.c_str()));
    }
    pointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    // A child inherits the calling thread's blocked signals; the empty mask keeps it from starting
    // with, say, SIGTERM blocked.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
    pid_t child = -1;
    const std::vector<char*> environment = startedProgramEnvironment();
    const int error = ::posix_spawn(&child, program.c_str(), &actions, &attributes, pointers.data(), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) return outcome;

    outcome.started = true;
    if (auto status = waitBounded(child, waitLimit)) {
        outcome.finished = true;
        outcome.exitStatus = *status;
    } else {
        // The process id is captured by value because this thread outlives the call. It waits
        // without a limit, again after each interruption, until the child is collected.
        std::thread([child] {
            int status = 0;
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }
    return outcome;
}

XdgOpener::XdgOpener() : command_(defaultCommand()), waitLimit_(defaultWaitLimit) {}

XdgOpener::XdgOpener(std::vector<std::string> command, std::chrono::milliseconds waitLimit)
    : command_(std::move(command)), waitLimit_(waitLimit) {}

std::vector<std::string> XdgOpener::argumentsFor(const std::string& target) const {
    // Without this check the target would become the first argument, and so the program to run.
    if (command_.empty()) return {};
    auto argv = command_;
    argv.push_back(target);
    return argv;
}

std::expected<void, WorkspaceError> XdgOpener::open(const Url& url) const {
    return url.isFileURL() ? openPath(url.path()) : openPath(url.text());
}

std::expected<void, WorkspaceError> XdgOpener::openPath(const std::string& target) const {
    if (!isAbsoluteTarget(target)) return std::unexpected(WorkspaceError::invalidTarget);
    // The opener would say only that it failed: a file that is gone is told as such.
    struct stat status;
    // lstat does not follow links, so a dangling link still goes to the opener, as does a path
    // that fails for another reason, such as a denied permission.
    if (target.front() == '/' && ::lstat(target.c_str(), &status) != 0 && errno == ENOENT) {
        return std::unexpected(WorkspaceError::targetMissing);
    }
    const auto argv = argumentsFor(target);
    if (argv.empty()) return std::unexpected(WorkspaceError::openerUnavailable);
    const ProcessOutcome outcome = runAndWait(argv, waitLimit_);
    if (!outcome.started) return std::unexpected(WorkspaceError::openerUnavailable);
    // The exit status is still -1 when the wait ran out, so finished has to be tested with it.
    if (outcome.finished && outcome.exitStatus != 0) return std::unexpected(WorkspaceError::refused);
    return {};
}

}  // namespace tavrin::platform
