// The real desktop opener, in a private XDG tree whose default handlers are
// a recorder script: whatever the opener starts writes its arguments, one
// NUL-terminated record each, so the test sees exactly what arrived. File
// names full of shell syntax must arrive as one unchanged argument, and
// nothing they spell may run.

#include "platform/linux/xdg/XdgWorkspace.h"

#include "support/files/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace tavrin::platform {
namespace {

using namespace std::chrono_literals;

class DesktopTree {
public:
    DesktopTree() {
        const auto data = folder_ / "data";
        const auto config = folder_ / "config";
        std::filesystem::create_directories(data / "applications");
        std::filesystem::create_directories(config);
        recorder_ = folder_ / "recorder.sh";
        std::ofstream(recorder_) << "#!/bin/sh\nfor argument in \"$@\"; do printf '%s\\0' \"$argument\" >> \""
                                 << (folder_ / "arguments").string() << "\"; done\n";
        ::chmod(recorder_.c_str(), 0700);
        writeEntry(data / "applications" / "lomantis-recorder-file.desktop", "%f",
                   "text/plain;inode/directory;");
        writeEntry(data / "applications" / "lomantis-recorder-url.desktop", "%u", "x-scheme-handler/https;");
        std::ofstream(config / "mimeapps.list") << "[Default Applications]\n"
                                                   "text/plain=lomantis-recorder-file.desktop\n"
                                                   "inode/directory=lomantis-recorder-file.desktop\n"
                                                   "x-scheme-handler/https=lomantis-recorder-url.desktop\n";
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        ::setenv("XDG_DATA_DIRS", "/usr/share", 1);
        // Only the freedesktop.org rules apply: no desktop's own opener.
        ::unsetenv("XDG_CURRENT_DESKTOP");
    }

    const std::filesystem::path& path() const { return folder_.path(); }

    // Waits (bounded) for the handler, which the opener starts detached.
    std::vector<std::string> arguments(std::size_t expected) const {
        for (auto waited = 0ms; waited < 10s; waited += 20ms) {
            auto records = read();
            if (records.size() >= expected) return records;
            std::this_thread::sleep_for(20ms);
        }
        return read();
    }

private:
    void writeEntry(const std::filesystem::path& path, const char* code, const char* types) const {
        std::ofstream(path) << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << recorder_.string() << " "
                            << code << "\nMimeType=" << types << "\nNoDisplay=true\n";
    }
    std::vector<std::string> read() const {
        std::ifstream stream(folder_ / "arguments", std::ios::binary);
        std::vector<std::string> records;
        std::string record;
        while (std::getline(stream, record, '\0')) records.push_back(record);
        return records;
    }

    testing::TemporaryFolder folder_;
    std::filesystem::path recorder_;
};

TEST(XdgWorkspace, AFileWithShellSyntaxInItsNameReachesItsHandlerUnchanged) {
    DesktopTree tree;
    const auto file = tree.path() / "报告 \"终稿\" 'v2' $(touch pwned) `id` ; x.txt";
    std::ofstream(file) << "text";
    XdgWorkspace workspace;
    ASSERT_TRUE(workspace.open(Url::fromFilePath(file.string())));
    EXPECT_EQ(tree.arguments(1), std::vector<std::string>{file.string()});
    EXPECT_FALSE(std::filesystem::exists(tree.path() / "pwned"));
    EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST(XdgWorkspace, AWebAddressReachesItsHandlerAsOneArgument) {
    DesktopTree tree;
    const auto url = Url::parse("https://example.com/search?q=a%20b&x=$(id)");
    ASSERT_TRUE(url);
    XdgWorkspace workspace;
    ASSERT_TRUE(workspace.open(*url));
    EXPECT_EQ(tree.arguments(1), std::vector<std::string>{url->text()});
}

TEST(XdgWorkspace, RevealingWithoutAFileManagerOpensTheFolder) {
    DesktopTree tree;
    const auto folder = tree.path() / "a folder $(x)";
    std::filesystem::create_directory(folder);
    const auto file = folder / "inner.txt";
    std::ofstream(file) << "x";
    XdgWorkspace workspace;
    // No file manager owns the bus name on the test's private bus.
    ASSERT_TRUE(workspace.reveal(Url::fromFilePath(file.string())));
    EXPECT_EQ(tree.arguments(1), std::vector<std::string>{folder.string()});
}

TEST(XdgWorkspace, AnOpenerThatFailsIsReportedAndRelativeTargetsAreRefused) {
    XdgOpener failing({"false"}, 2s);
    EXPECT_EQ(failing.openPath("/tmp"), std::unexpected(WorkspaceError::refused));
    XdgOpener missing({"lomantis-no-such-opener"}, 2s);
    EXPECT_EQ(missing.openPath("/tmp"), std::unexpected(WorkspaceError::openerUnavailable));
    XdgOpener opener({"true"}, 2s);
    EXPECT_EQ(opener.openPath("-rf"), std::unexpected(WorkspaceError::invalidTarget));
    EXPECT_EQ(opener.openPath("relative/file"), std::unexpected(WorkspaceError::invalidTarget));
    EXPECT_TRUE(opener.openPath("/tmp"));
}

// Each way an open fails comes back with its own cause, for the palette to
// say: an address or a file type that no program handles, an application
// whose program is not installed, a file that is gone.
TEST(XdgWorkspace, EachFailureToOpenComesBackWithItsCause) {
    DesktopTree tree;
    const auto ghost = tree.path() / "ghost.desktop";
    std::ofstream(ghost) << "[Desktop Entry]\nType=Application\nName=Ghost\nExec=/nonexistent/lomantis-ghost %f\n";
    // A database file: no desktop here registers a program for it.
    const auto unhandled = tree.path() / "records.sqlite";
    std::ofstream(unhandled) << std::string("SQLite format 3\0", 16) << std::string(84, '\0');
    const auto gone = tree.path() / "gone.txt";
    XdgWorkspace workspace;
    struct Case {
        const char* name;
        std::expected<void, WorkspaceError> outcome;
        WorkspaceError expected;
    };
    const Case cases[] = {
        {"an address no program handles", workspace.open(*Url::parse("lomantis-unhandled://x/y")), WorkspaceError::refused},
        {"a file type no program handles", workspace.open(Url::fromFilePath(unhandled.string())), WorkspaceError::refused},
        {"a file that is gone", workspace.open(Url::fromFilePath(gone.string())), WorkspaceError::targetMissing},
        {"an application whose program is gone", workspace.launchApplication(ghost.string()),
         WorkspaceError::programMissing},
        {"a gone file with an application", workspace.openWithApplication(Url::fromFilePath(gone.string()), ghost.string()),
         WorkspaceError::targetMissing},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.outcome, std::unexpected(c.expected)) << c.name;
    }
    EXPECT_TRUE(tree.arguments(0).empty()) << "nothing was started";
}

}  // namespace
}  // namespace tavrin::platform
