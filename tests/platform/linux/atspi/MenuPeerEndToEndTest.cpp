// Another program's menus and text field through the real accessibility
// bus on the virtual display: a small Qt program with a menu bar is read,
// one of its items is run (the program records it), and a snippet is pasted
// into its text field (the program writes its text back).
#include "app/QtPasteboard.h"
#include "core/async/ManualExecutor.h"
#include "core/async/Spawn.h"
#include "core/async/SteadyClock.h"
#include "platform/linux/atspi/AtspiAccessibleMenus.h"
#include "platform/linux/x11/XcbFrontApplication.h"
#include "sources/commands/AccessibleMenuCommandProvider.h"
#include "sources/commands/FrontApplicationSnippetInsertion.h"
#include "support/files/TemporaryFolder.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

// Handed to both spawned programs so that they inherit this process's environment, DISPLAY
// included.
extern char** environ;

namespace tavrin {
namespace {

// Switches the session's accessibility support on or off, as the desktop's
// accessibility setting does. On only while these tests run (they hold the
// keyboard): every Qt program forwards its keys through the bus meanwhile.
bool switchAccessibility(bool on) {
    // These strings own the characters that argv points into, so the vector must not change once
    // the pointers are taken. The value is written as "<true>" because Properties.Set takes a
    // variant, and angle brackets mark one in GVariant text.
    std::vector<std::string> arguments = {"gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path",
                                          "/org/a11y/bus", "--method", "org.freedesktop.DBus.Properties.Set",
                                          "org.a11y.Status", "IsEnabled", on ? "<true>" : "<false>"};
    std::vector<char*> argv;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    if (posix_spawnp(&child, "gdbus", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    waitpid(child, &status, 0);
    // Only a normal exit with code 0 counts; a gdbus that was killed or reported an error gives
    // false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A file that does not exist yet reads as an empty string, so a polling condition simply compares
// unequal and tries again.
std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the peer as a child process for each test and connects to it from outside. A failed
// assertion in SetUp skips the test body but not TearDown, so TearDown has to cope with a setup
// that stopped halfway.
class MenuPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under scripts/with-peers.sh";
        ASSERT_TRUE(switchAccessibility(true)) << "no accessibility bus: run under scripts/with-peers.sh";
        std::vector<std::string> arguments = {MENU_PEER, (folder / "record").string(), (folder / "text").string(),
                                              (folder / "ready").string()};
        std::vector<char*> argv;
        for (auto& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        // Three arguments and no item count, so the peer builds only its small fixed menus.
        // MENU_PEER is used as a path as it stands, since posix_spawn, unlike posix_spawnp, does
        // not search PATH.
        ASSERT_EQ(posix_spawn(&peer, argv[0], nullptr, nullptr, argv.data(), environ), 0);
        ASSERT_TRUE(eventually([&] { return std::filesystem::exists(folder / "ready"); })) << "the peer did not start";
        auto x = platform::XcbFrontApplication::connect();
        ASSERT_TRUE(x) << x.error();
        front = std::move(*x);
        ASSERT_TRUE(eventually([&] { return menus.isEnabled(); })) << "the accessibility bus is off";
    }
    void TearDown() override {
        // peer stays -1 when nothing was spawned, and kill with -1 would signal every process this
        // user may signal. Waiting afterwards reaps the child, so the next test starts without the
        // old window.
        if (peer > 0) {
            kill(peer, SIGTERM);
            waitpid(peer, nullptr, 0);
        }
        switchAccessibility(false);
    }

    // Pumps our main executor and Qt until the condition holds (bounded, 30 s).
    template <class Condition>
    bool eventually(Condition condition) {
        // 600 rounds of 50 ms make the 30 s; the time spent pumping and in the condition comes on
        // top. The condition is checked after pumping, so it sees what the queued work has just
        // changed.
        for (int i = 0; i < 600; ++i) {
            main.runUntilIdle();
            QCoreApplication::processEvents();
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Members are destroyed from the last to the first, so menus and front go before the executor
    // and clock declared above them.
    testing::TemporaryFolder folder;
    pid_t peer = -1;
    ManualExecutor main;
    SteadyClock clock;
    platform::AtspiAccessibleMenus menus;
    std::unique_ptr<platform::XcbFrontApplication> front;
};

TEST_F(MenuPeerTest, ReadsTheMenusAndRunsAnItem) {
    AccessibleMenuCommandProvider provider({.menus = &menus, .front = front.get(), .mainExecutor = &main,
                                            .clock = &clock, .currentProcessIdentifier = getpid()});
    provider.setSearchApplicationProvider([this] { return std::optional<std::int32_t>(peer); });
    provider.setActionTargetApplicationProvider([this] { return std::optional<std::int32_t>(peer); });
    int updates = 0;
    provider.setOnCommandsUpdated([&] { ++updates; });

    // The first query answers at once with nothing instead of waiting for the menus; the update
    // callback tells when asking again is worthwhile.
    EXPECT_TRUE(provider.matchingCommands("导出").empty());
    ASSERT_TRUE(eventually([&] { return updates > 0; })) << "the menus were never read";
    std::vector<std::string> ids;
    for (const auto& command : provider.matchingCommands("导出")) ids.push_back(command.id);
    // An id is the path of titles joined by slashes. The submenu itself matches and comes before
    // its two items, whose own titles contain the word too.
    EXPECT_EQ(ids, (std::vector<std::string>{"menu-command:文件/导出", "menu-command:文件/导出/导出为 PDF",
                                             "menu-command:文件/导出/导出为 PNG"}));
    const auto closing = provider.matchingCommands("关闭");
    ASSERT_EQ(closing.size(), 1u);
    EXPECT_FALSE(closing[0].isEnabled);
    // The peer's title is "Café Ｆｕｌｌ", so matching has to ignore case, accents and full-width
    // letter forms.
    EXPECT_EQ(provider.matchingCommands("cafe full").size(), 1u);
    EXPECT_EQ(provider.matchingCommands("历史记录").size(), 1u) << "listed, not opened";
    EXPECT_TRUE(provider.matchingCommands("昨天").empty());

    ASSERT_TRUE(provider.execute(peer, {"文件", "导出", "导出为 PDF"}));
    // The peer writes the record in its own process, so the file is polled. It appends one line
    // per item run, so an exact match means this item and no other.
    EXPECT_TRUE(eventually([&] { return readText(folder / "record") == "导出为 PDF\n"; })) << readText(folder / "record");
    // The first title exists and the second does not; a path that matches only in part must run
    // nothing.
    EXPECT_FALSE(provider.execute(peer, {"文件", "不存在"}));
}

TEST_F(MenuPeerTest, PastesASnippetIntoTheTextField) {
    QtPasteboard pasteboard;
    // Accessibility calls belong to the engine's thread.
    auto onEngine = [this](std::function<bool()> work) {
        // Shared, so that work finishing after the wait has given up still has a promise to fill.
        auto done = std::make_shared<std::promise<bool>>();
        auto answer = done->get_future();
        menus.executor().post([done, work] { done->set_value(work()); });
        // On a timeout the answer is false, and get(), which would block, is not reached.
        return answer.wait_for(std::chrono::seconds(3)) == std::future_status::ready && answer.get();
    };
    FrontApplicationSnippetInsertion insertion(
        clock, {.targetApplicationProvider = [this] { return std::optional<std::int32_t>(peer); },
                .isRunning = [this](std::int32_t pid) { return front->isRunning(pid); },
                .accessibilityStatus = [this] { return menus.isEnabled(); },
                .pasteboardWriter = [&](const std::string& text) { return pasteboard.writeConcealedString(text); },
                .pasteEventPoster = [this] { return front->postPaste(); },
                .activateApplication = [this](std::int32_t pid) { return front->activate(pid); },
                .focusedElementSupportsText =
                    [&](std::int32_t pid) { return onEngine([&, pid] { return menus.focusedElementAcceptsText(pid); }); },
                .frontmostProcessIdentifier = [this] { return front->frontmostProcessIdentifier(); },
                .currentProcessIdentifier = getpid()});
    // The outer optional is empty while the insertion is still running; the inner one then holds a
    // failure text, or nullopt for success.
    std::optional<std::optional<std::string>> outcome;
    // The coroutine takes everything as parameters and captures nothing: the lambda object is gone
    // after this statement, while the coroutine still runs and would read dangling captures.
    spawn(main, [](FrontApplicationSnippetInsertion& coordinator, auto* out) -> Task<> {
        *out = co_await coordinator.insert("此致 敬礼 Grüße");
    }(insertion, &outcome));
    ASSERT_TRUE(eventually([&] { return outcome.has_value(); }));
    EXPECT_EQ(*outcome, std::nullopt) << outcome->value_or("");
    // Pumping goes on here because under X11 the program that owns the clipboard hands the text
    // over on request, so this process must keep handling events until the peer has pasted.
    EXPECT_TRUE(eventually([&] { return readText(folder / "text") == "此致 敬礼 Grüße"; })) << readText(folder / "text");
}

}  // namespace
}  // namespace tavrin

int main(int argc, char** argv) {
    // Listing the tests at build time happens without a display.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt picks its platform plugin while this object is built, so the variable above has to be set
    // before it.
    QGuiApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
