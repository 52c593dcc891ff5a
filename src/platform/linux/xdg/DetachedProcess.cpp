/*
 * Launches a program through two forks and a pipe. spawnDetached does its lookup and allocation
 * first, then forks a child that starts a new session, forks the grandchild and exits at once. The
 * grandchild resets what it inherited and execs, while the parent reaps the child and reads the
 * pipe: end of file means the exec worked, an errno value means it did not. The set of withheld
 * variable names is shared between threads under a mutex and filters the environment of each
 * start.
 */
#include "platform/linux/xdg/DetachedProcess.h"

#include <cerrno>
#include <cstdlib>
#include <csignal>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <mutex>
#include <set>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tavrin::platform {
namespace {

bool isExecutableFile(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

std::mutex withheldMutex;
std::set<std::string, std::less<>> withheldNames;  // guarded by withheldMutex

// Runs in the forked child: only async-signal-safe calls from here on.
[[noreturn]] void runChild(int errorPipe, const char* program, char* const* argv, char* const* environment,
                           const char* directory) {
    if (::setsid() < 0) ::_exit(127);
    // The second fork leaves the program without session leadership, so opening a terminal cannot
    // give it a controlling one. Its parent exits, so whichever process adopts it reaps it, not
    // this one.
    const pid_t grandchild = ::fork();
    if (grandchild < 0) {
        const int code = errno;
        (void)!::write(errorPipe, &code, sizeof code);
        ::_exit(127);
    }
    if (grandchild > 0) ::_exit(0);
    // The program starts clean: no descriptors of ours beyond 0-2 (they close
    // on exec), no blocked signals, SIGPIPE back to its default.
    ::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &defaultAction, nullptr);
    if (directory != nullptr && ::chdir(directory) < 0) {
        const int code = errno;
        (void)!::write(errorPipe, &code, sizeof code);
        ::_exit(127);
    }
    ::execve(program, argv, environment);
    const int code = errno;
    (void)!::write(errorPipe, &code, sizeof code);
    ::_exit(127);
}

}  // namespace

std::string findExecutable(const std::string& program) {
    if (program.empty()) return {};
    if (program.find('/') != std::string::npos) return isExecutableFile(program) ? program : std::string();
    const char* pathVariable = std::getenv("PATH");
    std::string_view path = pathVariable != nullptr ? pathVariable : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const auto colon = path.find(':');
        std::string folder(path.substr(0, colon));
        // An empty PATH entry means the current directory: "/a::/b" tries /a, then ".", then /b.
        if (folder.empty()) folder = ".";
        const std::string candidate = folder + "/" + program;
        if (isExecutableFile(candidate)) return candidate;
        if (colon == std::string_view::npos) return {};
        path.remove_prefix(colon + 1);
    }
}

std::expected<void, LaunchError> spawnDetached(const std::vector<std::string>& argv, const std::string& workingDirectory) {
    if (argv.empty() || argv.front().empty()) return std::unexpected(LaunchError::invalidCommand);
    std::vector<char*> pointers;
    for (const std::string& argument : argv) {
        // A C string ends at its first NUL, so the program would get a shorter argument than the
        // one asked for.
        if (argument.find('\0') != std::string::npos) return std::unexpected(LaunchError::invalidCommand);
        pointers.push_back(const_cast<char*>(argument.c_str()));
    }
    pointers.push_back(nullptr);
    const std::string program = findExecutable(argv.front());
    if (program.empty()) return std::unexpected(LaunchError::notFound);

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return std::unexpected(LaunchError::spawnFailed);
    const char* directory = workingDirectory.empty() ? nullptr : workingDirectory.c_str();
    // Built before the fork, because it allocates and takes a lock; in the child of a threaded
    // process either could hang on a mutex another thread held.
    const std::vector<char*> environment = startedProgramEnvironment();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        runChild(pipeFds[1], program.c_str(), pointers.data(), environment.data(), directory);
    }
    ::close(pipeFds[1]);
    if (child < 0) {
        ::close(pipeFds[0]);
        return std::unexpected(LaunchError::spawnFailed);
    }
    int status = 0;
    // This wait is short, since the child exits right after its own fork. The grandchild's fate
    // comes from the pipe instead.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int childErrno = 0;
    ssize_t got = 0;
    // Blocks until an errno arrives or the last write end closes, which a successful exec does and
    // which reads as 0 bytes. The parent's own copy has to be closed by now, or end of file would
    // never come.
    do {
        got = ::read(pipeFds[0], &childErrno, sizeof childErrno);
    } while (got < 0 && errno == EINTR);
    ::close(pipeFds[0]);
    if (got > 0) return std::unexpected(childErrno == ENOENT || childErrno == EACCES ? LaunchError::notFound : LaunchError::spawnFailed);
    // Catches a child that failed without writing, such as when setsid fails and it exits with
    // 127.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::unexpected(LaunchError::spawnFailed);
    return {};
}

std::vector<char*> startedProgramEnvironment() {
    std::vector<char*> entries;
    std::lock_guard lock(withheldMutex);
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        if (withheldNames.contains(text.substr(0, text.find('=')))) continue;
        entries.push_back(*entry);
    }
    entries.push_back(nullptr);
    return entries;
}

void withholdFromStartedPrograms(std::string name) {
    std::lock_guard lock(withheldMutex);
    withheldNames.insert(std::move(name));
}

}  // namespace tavrin::platform
