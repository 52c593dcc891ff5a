#include "platform/linux/xdg/DesktopEntryLauncher.h"

#include "platform/linux/xdg/DetachedProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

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
        std::ofstream(recorder_) << "#!/bin/sh\n{ printf '%s\\0' \"$(pwd)\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > '"
                                 << fifo_.string() << "'\n";
        fs::permissions(recorder_, fs::perms::owner_all);
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path writeEntry(const std::string& exec) {
        const fs::path entry = root_ / "recorder.desktop";
        std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Recorder\nIcon=rec\nPath=" << root_.string()
                             << "\nExec=" << exec << "\n";
        return entry;
    }

    // Everything the child wrote, split at NULs; waits at most 20 s for it.
    std::vector<std::string> readRecord() {
        const int fd = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
        std::string bytes;
        bool writerSeen = false;
        for (;;) {
            pollfd p{fd, POLLIN, 0};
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
    const std::string hostile = (root_ / "a file; $(touch pwned) `id`").string();
    ASSERT_TRUE(launcher.launch(entry.string(), {hostile, "file://" + root_.string() + "/b%20c"}).has_value());
    EXPECT_EQ(readRecord(), (std::vector<std::string>{root_.string(), "--name", "Recorder", "--icon", "rec", hostile,
                                                      root_.string() + "/b c"}));
    EXPECT_FALSE(fs::exists(root_ / "pwned"));
}

TEST_F(DesktopEntryLauncherTest, ReportsWhatCannotStart) {
    DesktopEntryLauncher launcher(LocaleNames("C"));
    EXPECT_EQ(launcher.launch((root_ / "missing.desktop").string(), {}).error(), LaunchError::unreadableEntry);
    EXPECT_EQ(launcher.launch(writeEntry("sh -c \"cat %f\"").string(), {"/etc/hostname"}).error(), LaunchError::badExec);
    EXPECT_EQ(launcher.lastExecError(), ExecError::fieldCodeInQuotes);
    EXPECT_EQ(launcher.launch(writeEntry("tavrin-no-such-program-xyz").string(), {}).error(), LaunchError::notFound);
    EXPECT_EQ(spawnDetached({}).error(), LaunchError::invalidCommand);
}

}  // namespace
}  // namespace tavrin::platform
