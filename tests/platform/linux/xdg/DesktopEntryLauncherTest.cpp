/*
 * Starts real child processes from desktop entries written into a temporary folder and checks the
 * argument vector, working folder and environment that reach them. The started script writes its
 * record into a FIFO and the test reads it back, so a launch that reaches a script is paired with
 * one readRecord(): the script waits in its open of the FIFO until a reader is there. Launches
 * that must fail are checked by their error value instead. The choice of terminal is tested apart
 * with a made-up lookup of programs, and bus activation with a callback that notes its calls and
 * can be told to fail.
 */
#include "platform/linux/xdg/DesktopEntryLauncher.h"

#include "platform/linux/xdg/DetachedProcess.h"
#include "platform/linux/xdg/TerminalEmulator.h"
#include "platform/linux/xdg/XdgOpener.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace tavrin::platform {
namespace {

namespace fs = std::filesystem;

// A real child process: a recorder script writes its working folder and its
// arguments, NUL-separated, into a FIFO that the test reads.
class DesktopEntryLauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tavrin-launch-XXXXXX";
        root_ = ::mkdtemp(pattern);
        fifo_ = root_ / "argv.fifo";
        ASSERT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
        recorder_ = root_ / "recorder";
        // The shell opens the FIFO before it runs the braces, and that open blocks until the test
        // reads, so it does not matter whether the child or the reader comes first. NUL is the one
        // byte an argument cannot hold, so spaces, quotes and empty arguments come through
        // unchanged.
        std::ofstream(recorder_) << "#!/bin/sh\n{ printf '%s\\0' \"$(pwd)\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > '"
                                 << fifo_.string() << "'\n";
        // A newly written file has no execute bit. The temporary stream above is closed at the end
        // of its statement, so the script is complete before anything runs it.
        fs::permissions(recorder_, fs::perms::owner_all);
    }
    void TearDown() override { fs::remove_all(root_); }

    // An empty `exec` leaves the Exec key out altogether. Path= names the test folder, which is
    // why each record of the recorder begins with root_. A second call with the same file name
    // overwrites the earlier entry.
    fs::path writeEntry(const std::string& exec, const std::string& extra = {},
                        const std::string& fileName = "recorder.desktop") {
        const fs::path entry = root_ / fileName;
        std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Recorder\nIcon=rec\nPath=" << root_.string()
                             << (exec.empty() ? "" : "\nExec=" + exec) << "\n" << extra;
        return entry;
    }

    // Everything the child wrote, split at NULs; waits at most 20 s for it.
    std::vector<std::string> readRecord() {
        // Without O_NONBLOCK this open would wait for a writer, and a child that never started
        // would hang the test.
        const int fd = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
        std::string bytes;
        // A read of zero bytes means that no writer has the FIFO open, which holds before the
        // child opens it as well as after it is done. Only data seen earlier tells the two apart.
        bool writerSeen = false;
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            // A timeout or an error ends the loop with whatever has arrived, so the caller's
            // comparison fails instead of the test hanging.
            if (::poll(&p, 1, 20000) <= 0) break;
            char buffer[4096];
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got > 0) {
                writerSeen = true;
                bytes.append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 && writerSeen) {
                break;
            }
        }
        ::close(fd);
        std::vector<std::string> parts;
        std::size_t start = 0;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            // Each NUL ends one part, so "a\0\0b\0" gives "a", "" and "b". Bytes after the last
            // NUL are dropped.
            if (bytes[i] == '\0') {
                parts.push_back(bytes.substr(start, i - start));
                start = i + 1;
            }
        }
        return parts;
    }

    fs::path root_, fifo_, recorder_;
};

TEST_F(DesktopEntryLauncherTest, StartsTheProgramWithTheExpandedArgumentVector) {
    const fs::path entry = writeEntry("\"" + recorder_.string() + "\" --name %c %i %F");
    DesktopEntryLauncher launcher(LocaleNames("C"));
    // If a shell ever saw this argument, it would run the touch in the working folder, root_,
    // where the last check looks for the file. The second target is a file URL, whose %20 must
    // arrive as a space in a plain path.
    const std::string hostile = (root_ / "a file; $(touch pwned) `id`").string();
    ASSERT_TRUE(launcher.launch(entry.string(), {hostile, "file://" + root_.string() + "/b%20c"}).has_value());
    EXPECT_EQ(readRecord(), (std::vector<std::string>{root_.string(), "--name", "Recorder", "--icon", "rec", hostile,
                                                      root_.string() + "/b c"}));
    EXPECT_FALSE(fs::exists(root_ / "pwned"));
}

// A variable the program set in its own environment for itself (Qt's
// windowing plugin) stays out of the programs it starts; the rest of its
// environment goes with them, started detached or waited for (the opener).
TEST_F(DesktopEntryLauncherTest, StartedProgramsGetTheEnvironmentWithoutWhatThisProgramSetForItself) {
    const fs::path printer = root_ / "printer";
    // ${NAME-unset} prints "unset" only for a variable that does not exist; one that is set but
    // empty would print an empty string.
    std::ofstream(printer) << "#!/bin/sh\nprintf '%s\\0%s\\0' \"${TAVRIN_TEST_OWN-unset}\" \"${TAVRIN_TEST_GIVEN-unset}\" > '"
                           << fifo_.string() << "'\n";
    fs::permissions(printer, fs::perms::owner_all);
    ::setenv("TAVRIN_TEST_GIVEN", "given", 1);
    ::setenv("TAVRIN_TEST_OWN", "own", 1);
    withholdFromStartedPrograms("TAVRIN_TEST_OWN");
    ASSERT_TRUE(spawnDetached({printer.string()}).has_value());
    EXPECT_EQ(readRecord(), (std::vector<std::string>{"unset", "given"}));
    // runAndWait returns only when the child ends, and the child cannot end before somebody reads
    // the FIFO. On one thread the two would wait for each other. The join comes before the
    // variables are removed, so the environment does not change under the running call.
    std::thread waited([&] { EXPECT_TRUE(runAndWait({printer.string()}, std::chrono::seconds(20)).started); });
    EXPECT_EQ(readRecord(), (std::vector<std::string>{"unset", "given"}));
    waited.join();
    ::unsetenv("TAVRIN_TEST_OWN");
    ::unsetenv("TAVRIN_TEST_GIVEN");
}

// htop, vim and the like run in the user's terminal: the desktop's default
// terminal (here the recorder installed as "x-terminal-emulator" first on
// PATH) gets "-e" and the program's own argument vector.
TEST_F(DesktopEntryLauncherTest, TerminalProgramsRunInTheTerminalEmulator) {
    // The link gives the recorder the name that the terminal lookup tries first, so the record
    // shows what the terminal was told to run.
    fs::create_symlink(recorder_, root_ / "x-terminal-emulator");
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (root_.string() + ":" + path).c_str(), 1);
    DesktopEntryLauncher launcher(LocaleNames("C"));
    const auto launched = launcher.launch(writeEntry("htop --sort-key \"PERCENT_CPU\" %F", "Terminal=true\n").string(), {});
    // PATH is put back before the assertion, since a failed ASSERT returns at once and would leave
    // the changed value to later tests.
    setenv("PATH", path.c_str(), 1);
    ASSERT_TRUE(launched.has_value());
    EXPECT_EQ(readRecord(), (std::vector<std::string>{root_.string(), "-e", "htop", "--sort-key", "PERCENT_CPU"}));

    // The third argument replaces the terminal lookup. When it finds none, a Terminal=true entry
    // is reported as notFound and not started without a terminal.
    DesktopEntryLauncher noTerminal(LocaleNames("C"), {}, [] { return std::nullopt; });
    EXPECT_EQ(noTerminal.launch(writeEntry("htop", "Terminal=true\n").string(), {}).error(), LaunchError::notFound);
}

// The order of `installed` has no influence: xterm is listed first in the first case, yet
// x-terminal-emulator wins. The prefix ends with the option that the terminal expects before a
// command; kitty takes the command directly, so its prefix is the program alone.
TEST(TerminalEmulator, TheDesktopDefaultFirstThenTheCommonOnesWithTheirOption) {
    struct Case {
        std::vector<std::string> installed;
        std::optional<std::vector<std::string>> prefix;
    };
    const Case cases[] = {
        {{"xterm", "x-terminal-emulator", "gnome-terminal"}, std::vector<std::string>{"/bin/x-terminal-emulator", "-e"}},
        {{"xterm", "gnome-terminal"}, std::vector<std::string>{"/bin/gnome-terminal", "--"}},
        {{"xfce4-terminal"}, std::vector<std::string>{"/bin/xfce4-terminal", "-x"}},
        {{"kitty", "xterm"}, std::vector<std::string>{"/bin/kitty"}},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto find = [&](const std::string& program) {
            // An empty string stands for a program that is not installed.
            return std::ranges::find(c.installed, program) == c.installed.end() ? std::string() : "/bin/" + program;
        };
        EXPECT_EQ(terminalCommandPrefix(find), c.prefix) << (c.installed.empty() ? "none" : c.installed.front());
    }
}

// An entry that the session bus starts is activated on its name, with the
// files to open; when the call fails, its Exec line still starts it.
TEST_F(DesktopEntryLauncherTest, BusActivatableEntriesAreActivatedOnTheirName) {
    std::vector<std::pair<DBusApplicationAddress, std::vector<std::string>>> calls;
    bool busAnswers = true;
    DesktopEntryLauncher launcher(LocaleNames("C"), {}, {},
                                  [&](const DBusApplicationAddress& address, const std::vector<std::string>& targets)
                                      -> std::expected<void, LaunchError> {
                                      calls.emplace_back(address, targets);
                                      if (!busAnswers) return std::unexpected(LaunchError::spawnFailed);
                                      return {};
                                  });
    // This entry has no Exec line, so the bus is its only way to start. Its file name without
    // ".desktop" is the bus name; for the object path the dots become slashes and the dash, which
    // D-Bus does not allow in a path, an underscore.
    const fs::path onlyBus = writeEntry("", "DBusActivatable=true\n", "org.example.Maps-Beta.desktop");
    ASSERT_TRUE(launcher.launch(onlyBus.string(), {"/tmp/a b.gpx"}).has_value());
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, (DBusApplicationAddress{"org.example.Maps-Beta", "/org/example/Maps_Beta"}));
    EXPECT_EQ(calls[0].second, std::vector<std::string>{"/tmp/a b.gpx"});

    busAnswers = false;
    // With no Exec line to fall back on, the error of the bus call is what the caller gets.
    EXPECT_EQ(launcher.launch(onlyBus.string(), {}).error(), LaunchError::spawnFailed);
    const fs::path both = writeEntry("\"" + recorder_.string() + "\" --fallback", "DBusActivatable=true\n",
                                     "org.example.Both.desktop");
    ASSERT_TRUE(launcher.launch(both.string(), {}).has_value());
    EXPECT_EQ(readRecord(), (std::vector<std::string>{root_.string(), "--fallback"}));
    EXPECT_EQ(dbusApplicationAddress("/usr/share/applications/htop.desktop"), std::nullopt)
        << "a single element is no bus name";
}

TEST_F(DesktopEntryLauncherTest, ReportsWhatCannotStart) {
    DesktopEntryLauncher launcher(LocaleNames("C"));
    EXPECT_EQ(launcher.launch((root_ / "missing.desktop").string(), {}).error(), LaunchError::unreadableEntry);
    // badExec only says that the Exec line was refused; lastExecError() then gives the exact
    // cause, here %f inside a quoted argument.
    EXPECT_EQ(launcher.launch(writeEntry("sh -c \"cat %f\"").string(), {"/etc/hostname"}).error(), LaunchError::badExec);
    EXPECT_EQ(launcher.lastExecError(), ExecError::fieldCodeInQuotes);
    EXPECT_EQ(launcher.launch(writeEntry("tavrin-no-such-program-xyz").string(), {}).error(), LaunchError::notFound);
    EXPECT_EQ(spawnDetached({}).error(), LaunchError::invalidCommand);
}

}  // namespace
}  // namespace tavrin::platform
