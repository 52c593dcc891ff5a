// The real program on the virtual display of the test run: the palette hot
// key shows and hides the palette window, a second start of the program
// shows it through the running instance, and what goes wrong at start
// reaches the desktop's notifications (a test server on the private bus).
#include "core/crypto/Base64.h"
#include "support/chatpeer/ChatPeerProcess.h"
#include "support/files/TemporaryFolder.h"
#include "support/notifications/NotificationServer.h"
#include "support/secrets/TestKeyring.h"
#include "support/QmlWarningLines.h"

#include <atspi/atspi.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <optional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tavrin {
namespace {

constexpr const char* kPaletteTitle = "^岚衡$";
constexpr const char* kOnboardingTitle = "^欢迎使用 Lomantis 岚衡$";

// The environment of this process with private settings folders.
std::vector<std::string> childEnvironment(const std::filesystem::path& home) {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        std::string_view variable(*entry);
        if (variable.starts_with("XDG_CONFIG_HOME=") || variable.starts_with("XDG_DATA_HOME=")) continue;
        variables.emplace_back(variable);
    }
    variables.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
    variables.push_back("XDG_DATA_HOME=" + (home / "data").string());
    return variables;
}

struct Child {
    pid_t pid = -1;
    int output = -1;
};

// Starts a program directly (no shell); its standard output comes back
// through a pipe when `capture` is set, its standard error goes to
// `errorFile` when one is named.
Child spawn(std::vector<std::string> arguments, const std::vector<std::string>& environment, bool capture,
            const std::string& errorFile = {}) {
    std::vector<char*> argv, envp;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = environment;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!errorFile.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    int pipeEnds[2] = {-1, -1};
    if (capture) {
        if (pipe(pipeEnds) != 0) return {};
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    }
    Child child;
    if (posix_spawnp(&child.pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (capture) {
        close(pipeEnds[1]);
        child.output = pipeEnds[0];
    }
    return child;
}

int waitFor(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs a tool to its end; answers its exit status and standard output.
std::pair<int, std::string> run(std::vector<std::string> arguments, const std::vector<std::string>& environment) {
    Child child = spawn(std::move(arguments), environment, true);
    if (child.pid < 0) return {-1, {}};
    std::string output;
    char buffer[256];
    for (ssize_t n; (n = read(child.output, buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<std::size_t>(n));
    close(child.output);
    return {waitFor(child.pid), output};
}

// Waits, bounded, until `condition` holds.
bool becomesTrueWithin(const std::function<bool()>& condition, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    do {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

bool becomesTrue(const std::function<bool()>& condition) {
    return becomesTrueWithin(condition, std::chrono::seconds(30));
}

class LomantisEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under scripts/with-peers.sh";
        environment = childEnvironment(home.path());
    }
    // Every run of the program fails its test on a QML warning.
    void TearDown() override {
        if (first.pid > 0) {
            kill(first.pid, SIGTERM);
            waitFor(first.pid);
        }
        std::ifstream in(errorLog());
        const std::string log(std::istreambuf_iterator<char>(in), {});
        EXPECT_EQ(testing::qmlWarningLines(log), "");
    }
    std::string errorLog() const { return (home.path() / "lomantis-stderr.txt").string(); }

    bool isVisible(const char* title) {
        auto [status, output] = run({"xdotool", "search", "--onlyvisible", "--name", title}, environment);
        return status == 0 && !output.empty();
    }
    // True once a window of that title exists, shown or not.
    bool exists(const char* title) {
        auto [status, output] = run({"xdotool", "search", "--name", title}, environment);
        return status == 0 && !output.empty();
    }
    // Waits, bounded, until the window's visibility is `visible`.
    bool becomes(const char* title, bool visible) { return becomesWithin(title, visible, 300); }
    bool becomesWithin(const char* title, bool visible, int tenthsOfSecond) {
        for (int i = 0; i < tenthsOfSecond; ++i) {
            if (isVisible(title) == visible) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // True once the running program owns its name on the session bus.
    bool isRunning() {
        auto [status, output] = run({"gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                                     "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner",
                                     "com.kordel.tavrin"},
                                    environment);
        return status == 0 && output.find("true") != std::string::npos;
    }
    void press(const char* keys) { ASSERT_EQ(run({"xdotool", "key", keys}, environment).first, 0); }

    testing::TemporaryFolder home;
    std::vector<std::string> environment;
    Child first;
};

TEST_F(LomantisEndToEndTest, FirstRunShowsOnboardingAndNotThePalette) {
    first = spawn({LOMANTIS_BINARY}, environment, false, errorLog());
    ASSERT_GT(first.pid, 0);
    // First run: onboarding shows once the launch sequence has finished.
    ASSERT_TRUE(becomes(kOnboardingTitle, true));
    EXPECT_FALSE(isVisible(kPaletteTitle));
}

TEST_F(LomantisEndToEndTest, HotKeyTogglesThePaletteAndASecondStartShowsIt) {
    // A returning user: onboarding is done, so no other window of ours can
    // take the focus from the palette while the keys are pressed.
    std::filesystem::create_directories(home.path() / "config" / "com.kordel.tavrin");
    {
        std::ofstream preferences(home.path() / "config" / "com.kordel.tavrin" / "preferences.json");
        preferences << R"({"hasCompletedOnboarding":true})";
    }
    first = spawn({LOMANTIS_BINARY}, environment, false, errorLog());
    ASSERT_GT(first.pid, 0);
    // The palette key is grabbed during the launch sequence; wait until the
    // program is up (its single-instance name answers) before pressing it.
    for (int i = 0; i < 300 && !isRunning(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(isRunning());
    ASSERT_FALSE(isVisible(kOnboardingTitle));
    // The palette is built, hidden, once the launch is idle: the first
    // press only shows it (it used to build the window on that press).
    EXPECT_TRUE(becomesTrue([&] { return exists(kPaletteTitle); }));
    EXPECT_FALSE(isVisible(kPaletteTitle));

    // The bus name is taken a moment before the key is grabbed, so a first
    // press may go unheard; press again only while nothing has appeared.
    bool shown = false;
    for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
        press("alt+space");
        shown = becomesWithin(kPaletteTitle, true, 100);
    }
    ASSERT_TRUE(shown);
    press("alt+space");
    EXPECT_TRUE(becomes(kPaletteTitle, false));

    Child second = spawn({LOMANTIS_BINARY}, environment, false);
    ASSERT_GT(second.pid, 0);
    EXPECT_EQ(waitFor(second.pid), 0);
    EXPECT_TRUE(becomes(kPaletteTitle, true));
}

// True when some notification's body holds every one of `parts`.
bool anyBodyHolds(const testing::NotificationServer& server, std::initializer_list<std::string_view> parts) {
    for (const auto& notification : server.received()) {
        bool all = notification.application == "Lomantis";
        for (std::string_view part : parts) all = all && notification.body.find(part) != std::string::npos;
        if (all) return true;
    }
    return false;
}

void writeText(const std::filesystem::path& file, std::string_view text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << text;
}

// The desktop entry's action: a start with --ask-ai-about-selection hands the
// primary selection (else the clipboard) to the running instance's AI
// conversation, which shows the palette; with nothing selected it says so
// and leaves the palette hidden.
TEST_F(LomantisEndToEndTest, AskingTheAIAboutTheSelectionShowsThePalette) {
    writeText(home.path() / "config" / "com.kordel.tavrin" / "preferences.json", R"({"hasCompletedOnboarding":true})");
    first = spawn({LOMANTIS_BINARY}, environment, false);
    ASSERT_GT(first.pid, 0);
    for (int i = 0; i < 300 && !isRunning(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(isRunning());

    const std::string errors = (home.path() / "ask-stderr.txt").string();
    Child empty = spawn({LOMANTIS_BINARY, "--ask-ai-about-selection"}, environment, false, errors);
    ASSERT_GT(empty.pid, 0);
    EXPECT_EQ(waitFor(empty.pid), 4);
    std::ifstream told(errors);
    const std::string message((std::istreambuf_iterator<char>(told)), std::istreambuf_iterator<char>());
    EXPECT_NE(message.find("没有收到可处理的选中文字。"), std::string::npos) << message;
    EXPECT_FALSE(isVisible(kPaletteTitle));

    // xclip owns the primary selection until it is ended.
    writeText(home.path() / "selected.txt", "请解释这段选中的文字");
    Child owner = spawn({"xclip", "-quiet", "-selection", "primary", (home.path() / "selected.txt").string()},
                        environment, false);
    ASSERT_GT(owner.pid, 0);
    bool owned = false;
    for (int i = 0; i < 100 && !owned; ++i) {
        owned = run({"xclip", "-o", "-selection", "primary"}, environment).second == "请解释这段选中的文字";
        if (!owned) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Child asking = spawn({LOMANTIS_BINARY, "--ask-ai-about-selection"}, environment, false);
    ASSERT_GT(asking.pid, 0);
    EXPECT_EQ(waitFor(asking.pid), 0);
    kill(owner.pid, SIGTERM);
    waitFor(owner.pid);
    ASSERT_TRUE(owned);
    EXPECT_TRUE(becomes(kPaletteTitle, true));
}

// The optional key that asks the AI about the selected text (Ctrl+Alt+K
// here, set as the settings store it): a press reads xclip's primary
// selection and shows the palette with it for the AI conversation (a local
// profile on the loopback peer), which sends nothing before the sheet is
// confirmed.
TEST_F(LomantisEndToEndTest, TheSelectionKeyHandsTheSelectedTextToTheAI) {
    testing::ChatPeerProcess peer;
    const auto stored = [](const nlohmann::json& value) {
        const std::string text = value.dump();
        return base64Encode(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    };
    const std::string profileID = "6F1B6C2E-3D4A-4B5C-8D9E-0A1B2C3D4E5F";
    const nlohmann::json preferences = {
        {"hasCompletedOnboarding", true},
        {"selectionAIHotKey.v1", stored({{"keyCode", 40}, {"modifierFlagsRawValue", 0x180000}, {"keyLabel", "K"}})},
        {"aiProfiles.v2",
         stored({{"schemaVersion", 2},
                 {"profiles", {{{"id", profileID},
                                {"name", "peer"},
                                {"configuration", {{"provider", "ollama"}, {"endpoint", peer.url("answer")}, {"model", "peer-model"}}}}}},
                 {"activeProfileID", profileID}})}};
    writeText(home.path() / "config" / "com.kordel.tavrin" / "preferences.json", preferences.dump());
    first = spawn({LOMANTIS_BINARY}, environment, false, errorLog());
    ASSERT_GT(first.pid, 0);
    for (int i = 0; i < 300 && !isRunning(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(isRunning());

    writeText(home.path() / "selected.txt", "请解释这段选中的文字");
    // xclip says on its error output each time the selection is asked for.
    const std::string served = (home.path() / "xclip-stderr.txt").string();
    Child owner = spawn({"xclip", "-quiet", "-selection", "primary", (home.path() / "selected.txt").string()},
                        environment, false, served);
    ASSERT_GT(owner.pid, 0);
    bool owned = false;
    for (int i = 0; i < 100 && !owned; ++i) {
        owned = run({"xclip", "-o", "-selection", "primary"}, environment).second == "请解释这段选中的文字";
        if (!owned) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The key is grabbed a moment after the bus name is taken: press again
    // only while nothing has appeared.
    bool shown = false;
    for (int attempt = 0; owned && attempt < 3 && !shown; ++attempt) {
        press("ctrl+alt+k");
        shown = becomesWithin(kPaletteTitle, true, 100);
    }
    kill(owner.pid, SIGTERM);
    waitFor(owner.pid);
    ASSERT_TRUE(owned);
    ASSERT_TRUE(shown);
    // The program read the selection: xclip waits for a third request once
    // its own check and the program have each been served.
    std::ifstream log(served);
    const std::string requests((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(requests.find("request number 3"), std::string::npos) << requests;
    EXPECT_TRUE(peer.requests().empty()) << "sent before the confirmation";
}

TEST_F(LomantisEndToEndTest, ARunPrintsNoQmlWarning) {
    // Onboarding, the palette shown (a second start), typing and hiding.
    const std::string errors = (home.path() / "stderr.txt").string();
    first = spawn({LOMANTIS_BINARY}, environment, false, errors);
    ASSERT_GT(first.pid, 0);
    ASSERT_TRUE(becomes(kOnboardingTitle, true));
    Child second = spawn({LOMANTIS_BINARY}, environment, false);
    ASSERT_GT(second.pid, 0);
    EXPECT_EQ(waitFor(second.pid), 0);
    ASSERT_TRUE(becomes(kPaletteTitle, true));
    ASSERT_EQ(run({"xdotool", "search", "--onlyvisible", "--name", kPaletteTitle, "windowfocus", "--sync"}, environment)
                  .first,
              0);
    ASSERT_EQ(run({"xdotool", "type", "--delay", "40", "firefox 1+2"}, environment).first, 0);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    // Every mode, and out of each again: the views of one mode must not
    // meet the next mode's state.
    for (const char* mode : {"ctrl+3", "ctrl+4", "ctrl+1", "ctrl+4", "ctrl+2", "ctrl+3", "ctrl+1"}) {
        press(mode);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
    ASSERT_EQ(run({"xdotool", "type", "--delay", "40", " notes"}, environment).first, 0);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    press("Escape");
    EXPECT_TRUE(becomes(kPaletteTitle, false));
    kill(first.pid, SIGTERM);
    waitFor(first.pid);
    first.pid = -1;

    std::ifstream in(errors);
    std::string warnings;
    for (std::string line; std::getline(in, line);) {
        if (line.find(".qml:") != std::string::npos || line.find("QML") != std::string::npos) warnings += line + "\n";
    }
    EXPECT_TRUE(warnings.empty()) << warnings;
}

// The libraries mapped into a process whose file names hold one of `marks`.
std::set<std::string> mappedLibraries(pid_t pid, std::initializer_list<std::string_view> marks) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> found;
    for (std::string line; std::getline(maps, line);) {
        const auto slash = line.find('/');
        if (slash == std::string::npos) continue;
        const std::string path = line.substr(slash);
        const std::string name = std::filesystem::path(path).filename().string();
        for (const auto mark : marks) {
            if (name.find(mark) != std::string::npos) found.insert(path);
        }
    }
    return found;
}

// What the palette does not draw stays out of the program until used: the
// document readers (poppler and its libraries, libzip) and the
// picture formats no icon uses. (Qt loads its first-listed format plugin,
// WebP, on the way to the SVG one the symbols are drawn with.)
TEST_F(LomantisEndToEndTest, ThePaletteLoadsNeitherTheDocumentReadersNorUnusedPictureFormats) {
    writeText(home.path() / "config" / "com.kordel.tavrin" / "preferences.json", R"({"hasCompletedOnboarding":true})");
    first = spawn({LOMANTIS_BINARY, "--show-search"}, environment, false, errorLog());
    ASSERT_GT(first.pid, 0);
    ASSERT_TRUE(becomes(kPaletteTitle, true));
    ASSERT_EQ(run({"xdotool", "search", "--onlyvisible", "--name", kPaletteTitle, "windowfocus", "--sync"}, environment)
                  .first,
              0);
    ASSERT_EQ(run({"xdotool", "type", "--delay", "40", "report"}, environment).first, 0);
    // The icons' SVG reader comes with the palette's preparation after its
    // first frame; the other formats' readers were loaded beside it.
    EXPECT_TRUE(becomesTrue([&] { return !mappedLibraries(first.pid, {"libqsvg.so"}).empty(); }));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(mappedLibraries(first.pid, {"poppler", "libzip.so", "libqtiff", "libqjpeg",
                                          "libqgif", "libqmng", "libqico", "libqicns", "libqtga", "libqwbmp"}),
              std::set<std::string>{});
}

// The libraries of features used after the first frame, or rarely, come
// with their modules: the program itself does not name them, so the loader
// neither maps nor relocates them at every start.
TEST_F(LomantisEndToEndTest, TheProgramDoesNotLinkWhatItsModulesLoad) {
    const auto [status, dynamic] = run({"readelf", "--dynamic", LOMANTIS_BINARY}, environment);
    ASSERT_EQ(status, 0);
    ASSERT_NE(dynamic.find("(NEEDED)"), std::string::npos);
    for (const char* library : {"libsecret", "libpoppler", "libzip", "libxml2"}) {
        EXPECT_EQ(dynamic.find(library), std::string::npos) << library;
    }
}

TEST_F(LomantisEndToEndTest, DamagedFilesAndAMissingTrayAreToldWhileThePaletteIsHidden) {
    auto server = testing::NotificationServer::start();
    ASSERT_TRUE(server) << "the private bus's notification name is taken";
    const auto config = home.path() / "config" / "com.kordel.tavrin";
    const auto data = home.path() / "data";
    writeText(config / "preferences.json", "{\"hasCompletedOnboarding\": tru");
    writeText(config / "preferences.json.broken", "an earlier copy");
    writeText(data / "Tavrin" / "calculation-history-v1.enc", "not a sealed history");
    // Something else stands where the usage and pins folder belongs.
    writeText(data / "com.kordel.tavrin", "a file, not a folder");

    first = spawn({LOMANTIS_BINARY}, environment, false, errorLog());
    ASSERT_GT(first.pid, 0);
    const std::string kept = (config / "preferences.json.broken.2").string();
    EXPECT_TRUE(becomesTrue([&] { return anyBodyHolds(*server, {"设置文件已损坏", kept}); })) << server->transcript();
    EXPECT_TRUE(becomesTrue([&] { return anyBodyHolds(*server, {"计算历史无法解密或已经损坏"}); }))
        << server->transcript();
    EXPECT_TRUE(becomesTrue([&] { return anyBodyHolds(*server, {"无法保存到", (data / "com.kordel.tavrin").string()}); }))
        << server->transcript();
    // The virtual display has no tray.
    EXPECT_TRUE(becomesTrue([&] { return anyBodyHolds(*server, {"没有系统托盘", "Alt+Space"}); }))
        << server->transcript();
    std::ifstream earlier(config / "preferences.json.broken");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(earlier), {}), "an earlier copy");

    // Each failure is told once.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::set<std::string> bodies;
    for (const auto& notification : server->received()) {
        EXPECT_TRUE(bodies.insert(notification.body).second) << "told twice: " << notification.body;
        EXPECT_EQ(notification.desktopEntry, "lomantis");
    }
}

// The data folders are loops of links: the program says it cannot save
// there and cannot read the histories there, naming where, and never calls
// the histories damaged nor advises clearing them.
TEST_F(LomantisEndToEndTest, DataFoldersThatCannotBeReachedAreNeverCalledDamaged) {
    writeText(home.path() / "config" / "com.kordel.tavrin" / "preferences.json", R"({"hasCompletedOnboarding":true})");
    const auto data = home.path() / "data";
    std::filesystem::create_directories(data);
    for (const char* name : {"Tavrin", "com.kordel.tavrin"}) std::filesystem::create_directory_symlink(data / name, data / name);
    first = spawn({LOMANTIS_BINARY, "--show-search"}, environment, false, errorLog());
    ASSERT_GT(first.pid, 0);
    const auto log = [&] {
        std::ifstream in(errorLog());
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    for (const std::string& told : {"无法读取计算历史文件 " + (data / "Tavrin" / "calculation-history-v1.enc").string(),
                                   "无法读取本机搜索历史文件 " + (data / "Tavrin" / "local-search-history-v1.enc").string(),
                                   "无法保存到 " + (data / "com.kordel.tavrin").string()}) {
        EXPECT_TRUE(becomesTrue([&] { return log().find(told) != std::string::npos; })) << told << "\n" << log();
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(log().find("已经损坏"), std::string::npos) << log();
    EXPECT_EQ(log().find("全部清除"), std::string::npos) << log();
}

// Every store whose file is damaged sets it aside and says so once, naming
// the kept copy, while the palette is hidden; the next start finds fresh
// files and says nothing of them.
TEST_F(LomantisEndToEndTest, EachDamagedStoreIsToldOnceWithItsKeptCopy) {
    auto server = testing::NotificationServer::start();
    ASSERT_TRUE(server) << "the private bus's notification name is taken";
    const auto config = home.path() / "config" / "com.kordel.tavrin";
    const auto data = home.path() / "data";
    writeText(config / "preferences.json", R"({"hasCompletedOnboarding":true})");
    struct DamagedStore {
        std::filesystem::path file;
        std::string_view told;
    };
    const DamagedStore stores[] = {
        {data / "com.kordel.tavrin" / "pinned-results-v1.json", "固定结果的记录文件已损坏"},
        {data / "com.kordel.tavrin" / "usage-v1.json", "使用记录文件已损坏"},
        {data / "Tavrin" / "web-search-engines-v1.json", "网页搜索暂时只提供内置搜索引擎"},
        {data / "Tavrin" / "website-shortcuts-v1.json", "快捷网站文件已损坏"},
        {data / "Tavrin" / "snippets-v1.json", "文本片段文件已损坏"},
        {data / "Tavrin" / "user-application-purposes.json", "应用用途文件已损坏"},
    };
    for (const auto& store : stores) writeText(store.file, "{\"damaged\": tru");

    first = spawn({LOMANTIS_BINARY}, environment, false, errorLog());
    ASSERT_GT(first.pid, 0);
    for (const auto& store : stores) {
        const std::string kept = store.file.string() + ".broken";
        EXPECT_TRUE(becomesTrue([&] { return anyBodyHolds(*server, {store.told, kept}); }))
            << store.file << "\n" << server->transcript();
        std::ifstream copy(kept);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), "{\"damaged\": tru") << kept;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    for (const auto& store : stores) {
        std::size_t told = 0;
        for (const auto& notification : server->received()) told += notification.body.find(store.told) != std::string::npos;
        EXPECT_EQ(told, 1u) << store.file << "\n" << server->transcript();
    }

    kill(first.pid, SIGTERM);
    waitFor(first.pid);
    first.pid = -1;
    const std::size_t before = server->received().size();
    first = spawn({LOMANTIS_BINARY}, environment, false, errorLog());
    ASSERT_GT(first.pid, 0);
    ASSERT_TRUE(becomesTrue([&] { return isRunning(); }));
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const auto received = server->received();
    for (std::size_t i = before; i < received.size(); ++i) {
        EXPECT_EQ(received[i].body.find("已损坏"), std::string::npos) << "told again: " << received[i].body;
    }
    for (const auto& store : stores) {
        EXPECT_FALSE(std::filesystem::exists(store.file.string() + ".broken.2")) << "set aside again: " << store.file;
    }
}

// A desktop whose notification service the bus starts but that never
// answers: the "no tray" notice must not hold up the palette. Waiting
// showed it only after the capabilities call and then the Notify call had
// each run into their 2 s time limit. The start is timed from the notice to
// the palette, beside the same start with a service that answers: what lies
// between is the palette's own making (about a second with the sanitizers on
// a loaded machine), so the stuck service may add less than a second, where
// any call that waited for it would add its 2 s limit.
TEST_F(LomantisEndToEndTest, AStuckNotificationServiceDoesNotHoldUpThePalette) {
    writeText(home.path() / "config" / "com.kordel.tavrin" / "preferences.json", R"({"hasCompletedOnboarding":true})");
    using Answers = testing::NotificationServer::Answers;
    std::chrono::steady_clock::duration noticeToPalette[2];
    for (const Answers answers : {Answers::always, Answers::never}) {
        auto server = testing::NotificationServer::start({"body"}, answers);
        ASSERT_TRUE(server) << "the private bus's notification name is taken";
        first = spawn({LOMANTIS_BINARY, "--show-search"}, environment, false);
        ASSERT_GT(first.pid, 0);
        ASSERT_TRUE(becomesTrue([&] { return server->heldCalls() > 0 || !server->received().empty(); }))
            << "the notice never went to the desktop";
        const auto asked = std::chrono::steady_clock::now();
        ASSERT_TRUE(becomesWithin(kPaletteTitle, true, 100));
        noticeToPalette[answers == Answers::never] = std::chrono::steady_clock::now() - asked;
        if (answers == Answers::never) {
            // Waiting would have let the capabilities call run into its 2 s
            // limit and sent Notify (a second held call) before the palette showed.
            EXPECT_EQ(server->heldCalls(), 1u) << "the palette waited for an answer that never came";
        }
        kill(first.pid, SIGTERM);
        waitFor(first.pid);
        first.pid = -1;
    }
    EXPECT_LT(noticeToPalette[1], noticeToPalette[0] + std::chrono::seconds(1))
        << "from the notice to the palette: "
        << std::chrono::duration_cast<std::chrono::milliseconds>(noticeToPalette[1]).count() << " ms, answered: "
        << std::chrono::duration_cast<std::chrono::milliseconds>(noticeToPalette[0]).count() << " ms";
}

TEST_F(LomantisEndToEndTest, UnreadableAIProfilesAreKeptAsideAndTold) {
    auto server = testing::NotificationServer::start();
    ASSERT_TRUE(server);
    const auto config = home.path() / "config" / "com.kordel.tavrin";
    writeText(config / "preferences.json", R"({"hasCompletedOnboarding": true, "aiProfiles.v2": 42})");
    first = spawn({LOMANTIS_BINARY}, environment, false, errorLog());
    ASSERT_GT(first.pid, 0);
    const std::string kept = (config / "preferences.json.broken").string();
    EXPECT_TRUE(becomesTrue([&] { return anyBodyHolds(*server, {"AI 配置", kept}); })) << server->transcript();
    std::ifstream copy(kept);
    const std::string text(std::istreambuf_iterator<char>(copy), {});
    EXPECT_NE(text.find("\"aiProfiles.v2\": 42"), std::string::npos) << text;
}

// What a screen reader hears: the palette's notification of the selected
// row, said when a search ends, and when each was heard.
class ScreenReaderNotifications {
public:
    ScreenReaderNotifications() {
        connected_ = atspi_init() >= 0;  // 1: already initialised in this process
        listener_ = atspi_event_listener_new(&ScreenReaderNotifications::heard, this, nullptr);
        connected_ = connected_ && atspi_event_listener_register(listener_, "object:state-changed:showing", nullptr);
    }
    ~ScreenReaderNotifications() {
        atspi_event_listener_deregister(listener_, "object:state-changed:showing", nullptr);
        g_object_unref(listener_);
    }
    ScreenReaderNotifications(const ScreenReaderNotifications&) = delete;
    ScreenReaderNotifications& operator=(const ScreenReaderNotifications&) = delete;

    bool connected() const { return connected_; }
    // When a notification starting with `text` was first heard at or after
    // `since`, waiting for it at most `limit` (delivering the bus's events
    // every few milliseconds, so that the time is the arrival's).
    std::optional<std::chrono::steady_clock::time_point> heardAfter(std::string_view text,
                                                                    std::chrono::steady_clock::time_point since,
                                                                    std::chrono::seconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            while (g_main_context_iteration(nullptr, FALSE)) {}
            for (const auto& [said, at] : said_) {
                if (at >= since && said.starts_with(text)) return at;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return std::nullopt;
    }
    std::string transcript() const {
        std::string all;
        for (const auto& entry : said_) all += entry.first + "\n";
        return all;
    }

private:
    static void heard(AtspiEvent* event, void* self) {
        if (event->detail1 != 1 || !event->source) return;
        if (atspi_accessible_get_role(event->source, nullptr) != ATSPI_ROLE_NOTIFICATION) return;
        gchar* name = atspi_accessible_get_name(event->source, nullptr);
        if (name) static_cast<ScreenReaderNotifications*>(self)->said_.emplace_back(name, std::chrono::steady_clock::now());
        g_free(name);
    }
    AtspiEventListener* listener_ = nullptr;
    bool connected_ = false;
    std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> said_;
};

// The notices of a run that speak of the keyring, from the program's log
// (every notice is written to standard error as "lomantis: <text>").
std::vector<std::string> keyringNotices(const std::string& log) {
    std::vector<std::string> found;
    std::size_t start = 0;
    while (start < log.size()) {
        const std::size_t end = std::min(log.find('\n', start), log.size());
        const std::string line = log.substr(start, end - start);
        if (line.starts_with("lomantis: ") && line.find("密钥") != std::string::npos) found.push_back(line);
        start = end + 1;
    }
    return found;
}

std::string joinedLines(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& line : lines) all += line + "\n";
    return all;
}

// Waits, bounded, for the child to end; its status, or nothing while it runs.
std::optional<int> endsWithin(pid_t pid, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    do {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < end);
    return std::nullopt;
}

// Both histories have files, and their keys lie in a locked collection
// whose unlock prompt nobody answers: the user hears once that the keyring
// is locked and how to unlock it, not that a read took too long, and not
// once more for each part that needs a key.
TEST_F(LomantisEndToEndTest, ALockedKeyringIsToldOnceAsLocked) {
    testing::TestKeyring keyring;
    const std::pair<const char*, const char*> keys[] = {
        {"com.kordel.tavrin.persistence", "result-hmac-v1"},
        {"com.kordel.tavrin.privacy", "calculation-history-encryption-key-v1"},
        {"com.kordel.tavrin.privacy", "local-search-history-encryption-key-v1"},
    };
    for (const auto& [service, account] : keys) keyring.removeUnlockedItems(service, account);
    const std::string collection = keyring.createCollection();
    ASSERT_FALSE(collection.empty());
    for (const auto& [service, account] : keys) {
        ASSERT_FALSE(keyring.createItem(collection, service, account, "com.kordel.tavrin.Secret").empty());
    }
    keyring.lock(collection);
    {
        testing::SilentPrompter prompter;
        writeText(home.path() / "config" / "com.kordel.tavrin" / "preferences.json",
                  R"({"hasCompletedOnboarding":true,"localSearchHistory.isEnabled.v1":true})");
        writeText(home.path() / "data" / "Tavrin" / "calculation-history-v1.enc", "sealed under the locked key");
        writeText(home.path() / "data" / "Tavrin" / "local-search-history-v1.enc", "sealed under the locked key");
        first = spawn({LOMANTIS_BINARY, "--show-search"}, environment, false, errorLog());
        ASSERT_GT(first.pid, 0);
        const auto log = [&] {
            std::ifstream in(errorLog());
            return std::string(std::istreambuf_iterator<char>(in), {});
        };
        EXPECT_TRUE(becomesTrue([&] { return log().find("系统密钥环已锁定：请在桌面弹出的解锁窗口") != std::string::npos; }))
            << log();
        // Past the search history's 2 s read limit and the persistence key's read.
        std::this_thread::sleep_for(std::chrono::seconds(4));
        const auto told = keyringNotices(log());
        EXPECT_EQ(told.size(), 1u) << joinedLines(told);
        EXPECT_EQ(log().find("CRITICAL"), std::string::npos) << log();
        kill(first.pid, SIGTERM);
        waitFor(first.pid);
        first.pid = -1;
    }
    keyring.remove(collection);
}

// The collection that holds the persistence key is locked and nobody
// answers its unlock prompt. Local search must not wait for the key: the
// rows of a typed name arrive within a second of the typing's end (a
// search that waits on the keyring hangs until the prompt's minute runs
// out). Quitting while the prompt is still up ends the program at once
// instead of waiting out that minute.
TEST_F(LomantisEndToEndTest, ALockedKeyringHoldsUpNeitherSearchNorQuitting) {
    ScreenReaderNotifications screenReader;
    ASSERT_TRUE(screenReader.connected()) << "no accessibility bus";
    testing::TestKeyring keyring;
    // No key where it could be read without a prompt: only the locked one.
    keyring.removeUnlockedItems("com.kordel.tavrin.persistence", "result-hmac-v1");
    const std::string collection = keyring.createCollection();
    ASSERT_FALSE(collection.empty());
    ASSERT_FALSE(
        keyring.createItem(collection, "com.kordel.tavrin.persistence", "result-hmac-v1", "com.kordel.tavrin.Secret")
            .empty());
    keyring.lock(collection);
    {
        testing::SilentPrompter prompter;
        writeText(home.path() / "config" / "com.kordel.tavrin" / "preferences.json",
                  R"({"hasCompletedOnboarding":true})");
        writeText(home.path() / "data" / "applications" / "quokka-notes.desktop",
                  "[Desktop Entry]\nType=Application\nName=Quokka Notes\nExec=/bin/true\n");
        environment.push_back("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1");
        first = spawn({LOMANTIS_BINARY, "--show-search"}, environment, false, errorLog());
        ASSERT_GT(first.pid, 0);
        ASSERT_TRUE(becomes(kPaletteTitle, true));
        // The key reader asks for the unlock once the palette's first frame is out.
        ASSERT_TRUE(becomesTrue([&] { return prompter.calls() > 0; })) << "no unlock prompt came up";
        ASSERT_EQ(run({"xdotool", "search", "--onlyvisible", "--name", kPaletteTitle, "windowfocus", "--sync"},
                      environment)
                      .first,
                  0);

        // The first search after the start also connects the file indexer
        // (the bus starts it): not what is measured here, but it must not
        // wait on the keyring either.
        ASSERT_EQ(run({"xdotool", "type", "--delay", "40", "quokka"}, environment).first, 0);
        ASSERT_TRUE(screenReader.heardAfter("Quokka Notes", {}, std::chrono::seconds(30)))
            << "no rows for \"quokka\"; heard:\n" << screenReader.transcript();
        // Keys come faster than the typing delay, so only the last query is
        // searched, and it ends after the pause.
        press("ctrl+a");
        ASSERT_EQ(run({"xdotool", "type", "--delay", "40", "quokka no"}, environment).first, 0);
        const auto paused = std::chrono::steady_clock::now();
        const auto rows = screenReader.heardAfter("Quokka Notes", paused, std::chrono::seconds(30));
        ASSERT_TRUE(rows) << "no rows for \"quokka no\"; heard:\n" << screenReader.transcript();
        EXPECT_LT(*rows - paused, std::chrono::seconds(1)) << "the rows waited for the keyring";

        ASSERT_GT(prompter.calls(), 0);
        press("ctrl+q");
        const auto quit = std::chrono::steady_clock::now();
        const auto status = endsWithin(first.pid, std::chrono::seconds(90));
        ASSERT_TRUE(status) << "still running after the prompt's limit";
        first.pid = -1;
        EXPECT_EQ(*status, 0);
        EXPECT_LT(std::chrono::steady_clock::now() - quit, std::chrono::seconds(10))
            << "quitting waited for the unanswered prompt";
    }
    keyring.remove(collection);
}

// A data folder of its own, on a file system that this test mounts
// read-only and then writable again: only in a mount namespace of the test's
// own (children inherit it; nothing reaches the rest of the machine), so it
// needs the right to mount. The mount is detached when the object goes.
class OwnDataDisk {
public:
    explicit OwnDataDisk(std::filesystem::path folder) : folder_(std::move(folder)) {
        std::filesystem::create_directories(folder_);
        if (::unshare(CLONE_NEWNS) != 0) {
            refusal_ = std::string("no mount namespace of its own: ") + std::strerror(errno);
        } else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            refusal_ = std::string("mounts cannot be made private: ") + std::strerror(errno);
        } else if (::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=16m,mode=0700") != 0) {
            refusal_ = std::string("no file system can be mounted: ") + std::strerror(errno);
        }
    }
    ~OwnDataDisk() {
        if (refusal_.empty()) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    OwnDataDisk(const OwnDataDisk&) = delete;
    OwnDataDisk& operator=(const OwnDataDisk&) = delete;

    // Empty when mounted; else why not.
    const std::string& refusal() const { return refusal_; }
    bool setReadOnly(bool readOnly) {
        const unsigned long flags = MS_REMOUNT | MS_NOSUID | MS_NODEV | (readOnly ? MS_RDONLY : 0);
        return ::mount(nullptr, folder_.c_str(), nullptr, flags, "size=16m,mode=0700") == 0;
    }

private:
    std::filesystem::path folder_;
    std::string refusal_;
};

// The names of every accessible object of the program's windows, as a
// screen reader reads them.
std::vector<std::string> accessibleNames(pid_t pid) {
    std::vector<std::string> names;
    const auto walk = [&names](auto& self, AtspiAccessible* node, int depth) -> void {
        if (!node || depth > 40) return;
        if (gchar* name = atspi_accessible_get_name(node, nullptr)) {
            if (*name) names.emplace_back(name);
            g_free(name);
        }
        const gint count = atspi_accessible_get_child_count(node, nullptr);
        for (gint i = 0; i < count; ++i) {
            AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
            self(self, child, depth + 1);
            if (child) g_object_unref(child);
        }
    };
    AtspiAccessible* desktop = atspi_get_desktop(0);
    const gint applications = atspi_accessible_get_child_count(desktop, nullptr);
    for (gint i = 0; i < applications; ++i) {
        AtspiAccessible* application = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (application && atspi_accessible_get_process_id(application, nullptr) == guint(pid)) walk(walk, application, 0);
        if (application) g_object_unref(application);
    }
    g_object_unref(desktop);
    return names;
}

// Another X client holds Alt+Space: the start says so, on the desktop while
// the palette is hidden, and the palette a second start shows gives the same
// cause in its footer, never another.
TEST_F(LomantisEndToEndTest, AKeyAnotherClientHoldsIsToldWithOneCause) {
    ASSERT_GE(atspi_init(), 0);
    auto server = testing::NotificationServer::start();
    ASSERT_TRUE(server) << "the private bus's notification name is taken";
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(other));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    const xcb_keycode_t space = 65;  // the space bar on the virtual display's keyboard map
    ASSERT_EQ(xcb_request_check(other, xcb_grab_key_checked(other, 1, root, XCB_MOD_MASK_1, space,
                                                            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)),
              nullptr);
    writeText(home.path() / "config" / "com.kordel.tavrin" / "preferences.json", R"({"hasCompletedOnboarding":true})");
    environment.push_back("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1");
    first = spawn({LOMANTIS_BINARY}, environment, false, errorLog());
    ASSERT_GT(first.pid, 0);
    EXPECT_TRUE(becomesTrue([&] { return anyBodyHolds(*server, {"Alt+Space", "被系统或其他应用占用"}); }))
        << server->transcript();
    Child second = spawn({LOMANTIS_BINARY}, environment, false);
    ASSERT_GT(second.pid, 0);
    EXPECT_EQ(waitFor(second.pid), 0);
    ASSERT_TRUE(becomes(kPaletteTitle, true));
    std::string hint;
    EXPECT_TRUE(becomesTrue([&] {
        for (const std::string& name : accessibleNames(first.pid)) {
            if (name.find("Alt+Space") != std::string::npos) hint = name;
        }
        return !hint.empty();
    }));
    EXPECT_NE(hint.find("被占用"), std::string::npos) << hint;
    for (const char* cause : {"桌面没有", "未提供全局快捷键服务"}) EXPECT_EQ(hint.find(cause), std::string::npos) << hint;
    xcb_disconnect(other);
}

// Return on a typed path whose folder nothing on this desktop opens (no file
// manager, no program for folders here) says why in the palette, which
// stays open.
TEST_F(LomantisEndToEndTest, AnOpenThatFailsIsSaidInThePalette) {
    ASSERT_GE(atspi_init(), 0);
    const auto [status, handlers] = run({"gio", "mime", "inode/directory"}, environment);
    if (status == 0 && handlers.find("Default application") != std::string::npos) {
        GTEST_SKIP() << "a program opens folders on this machine";
    }
    const auto file = home.path() / "records.sqlite";
    writeText(file, "SQLite format 3");
    writeText(home.path() / "config" / "com.kordel.tavrin" / "preferences.json", R"({"hasCompletedOnboarding":true})");
    environment.push_back("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1");
    first = spawn({LOMANTIS_BINARY, "--show-search"}, environment, false, errorLog());
    ASSERT_GT(first.pid, 0);
    ASSERT_TRUE(becomes(kPaletteTitle, true));
    ASSERT_EQ(run({"xdotool", "search", "--onlyvisible", "--name", kPaletteTitle, "windowfocus", "--sync"}, environment)
                  .first,
              0);
    ASSERT_EQ(run({"xdotool", "type", "--delay", "20", file.string()}, environment).first, 0);
    // What the palette says: its notice line, and what it tells screen readers.
    const auto said = [&](std::string_view part) {
        for (const std::string& name : accessibleNames(first.pid)) {
            if (name.find(part) != std::string::npos) return true;
        }
        return false;
    };
    ASSERT_TRUE(becomesTrue([&] { return said("records.sqlite"); })) << "no row for the typed path";
    press("Return");
    EXPECT_TRUE(becomesTrue([&] { return said("无法打开“"); }));
    EXPECT_TRUE(isVisible(kPaletteTitle));
}

// A run ended during a confirmed bookmark import (killed, or its quit gave
// up waiting) leaves the import's marker: the next start says the import
// did not finish, on the desktop, once; the start after it says nothing.
TEST_F(LomantisEndToEndTest, AnImportTheLastRunDidNotFinishIsToldOnceAtTheNextStart) {
    auto server = testing::NotificationServer::start();
    ASSERT_TRUE(server) << "the private bus's notification name is taken";
    writeText(home.path() / "config" / "com.kordel.tavrin" / "preferences.json", R"({"hasCompletedOnboarding":true})");
    const auto marker = home.path() / "data" / "Tavrin" / "browser-bookmarks-import-v1.unfinished";
    writeText(marker, "");
    const auto importNotices = [&] {
        std::size_t count = 0;
        for (const auto& notification : server->received()) {
            count += notification.body.find("书签导入") != std::string::npos &&
                     notification.body.find("没有完成") != std::string::npos;
        }
        return count;
    };
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        first = spawn({LOMANTIS_BINARY}, environment, false, errorLog());
        ASSERT_GT(first.pid, 0);
        ASSERT_TRUE(becomesTrue([&] { return isRunning(); }));
        EXPECT_TRUE(becomesTrue([&] { return importNotices() >= 1; })) << server->transcript();
        // Past the start's notices.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        EXPECT_EQ(importNotices(), 1u) << server->transcript();
        EXPECT_FALSE(std::filesystem::exists(marker));
        kill(first.pid, SIGTERM);
        waitFor(first.pid);
        first.pid = -1;
        ASSERT_TRUE(becomesTrue([&] { return !isRunning(); }));
    }
}

// The data folder is read-only while the program starts and while a chosen
// row's use is recorded: the program says the disk is read-only and keeps
// the change in memory. Answers the log of the program's standard error.
class ReadOnlyDiskTest : public LomantisEndToEndTest {
protected:
    std::filesystem::path data() const { return home.path() / "data"; }
    std::filesystem::path usage() const { return data() / "com.kordel.tavrin" / "usage-v1.json"; }
    std::string log() const {
        std::ifstream in(errorLog());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool usageWritten() const {
        std::error_code error;
        return std::filesystem::file_size(usage(), error) > 2 && !error;
    }
    void chooseARowTheDiskRefuses(OwnDataDisk& disk) {
        writeText(home.path() / "config" / "com.kordel.tavrin" / "preferences.json",
                  R"({"hasCompletedOnboarding":true})");
        writeText(data() / "applications" / "quokka-notes.desktop",
                  "[Desktop Entry]\nType=Application\nName=Quokka Notes\nExec=/bin/true\n");
        ASSERT_TRUE(disk.setReadOnly(true));
        ScreenReaderNotifications screenReader;
        ASSERT_TRUE(screenReader.connected()) << "no accessibility bus";
        environment.push_back("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1");
        first = spawn({LOMANTIS_BINARY, "--show-search"}, environment, false, errorLog());
        ASSERT_GT(first.pid, 0);
        ASSERT_TRUE(becomes(kPaletteTitle, true));
        ASSERT_EQ(run({"xdotool", "search", "--onlyvisible", "--name", kPaletteTitle, "windowfocus", "--sync"},
                      environment)
                      .first,
                  0);
        ASSERT_EQ(run({"xdotool", "type", "--delay", "40", "quokka"}, environment).first, 0);
        ASSERT_TRUE(screenReader.heardAfter("Quokka Notes", {}, std::chrono::seconds(30)))
            << "no rows for \"quokka\"; heard:\n" << screenReader.transcript();
        press("Return");
        EXPECT_TRUE(becomesTrue([&] { return log().find("磁盘是只读的") != std::string::npos; })) << log();
        EXPECT_FALSE(std::filesystem::exists(usage()));
    }
};

// ... and writes it once the disk is writable again, with nothing done in
// the program meanwhile.
TEST_F(ReadOnlyDiskTest, AChangeMadeOnAReadOnlyDiskIsWrittenOnceItIsWritable) {
    OwnDataDisk disk(data());
    if (!disk.refusal().empty()) GTEST_SKIP() << disk.refusal();
    chooseARowTheDiskRefuses(disk);
    if (HasFatalFailure()) return;
    // Neither a refusal nor a missing folder: the folders the program makes
    // at start cannot be made on a read-only disk, and it says so.
    EXPECT_EQ(log().find("没有访问这个文件的权限"), std::string::npos) << log();
    EXPECT_EQ(log().find("找不到文件"), std::string::npos) << log();

    ASSERT_TRUE(disk.setReadOnly(false));
    EXPECT_TRUE(becomesTrueWithin([&] { return usageWritten(); }, std::chrono::seconds(45)))
        << "the use was never written; log:\n" << log();
    EXPECT_EQ(waitpid(first.pid, nullptr, WNOHANG), 0) << "the program ended";
    kill(first.pid, SIGTERM);
    waitFor(first.pid);
    first.pid = -1;
}

// ... and, when the session ends the program (a logout sends SIGTERM) after
// the disk came back but before the next timed retry, writes it on the way
// out and ends as if quit.
TEST_F(ReadOnlyDiskTest, AChangeKeptInMemoryIsWrittenWhenTheSessionEndsTheProgram) {
    OwnDataDisk disk(data());
    if (!disk.refusal().empty()) GTEST_SKIP() << disk.refusal();
    chooseARowTheDiskRefuses(disk);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(disk.setReadOnly(false));
    ASSERT_FALSE(usageWritten()) << "written by the timed retry already";
    ASSERT_EQ(kill(first.pid, SIGTERM), 0);
    const auto status = endsWithin(first.pid, std::chrono::seconds(30));
    if (!status) kill(first.pid, SIGKILL);
    waitFor(first.pid);
    first.pid = -1;
    ASSERT_TRUE(status) << "still running after SIGTERM";
    EXPECT_EQ(*status, 0) << log();
    EXPECT_TRUE(usageWritten()) << "the use was lost; log:\n" << log();
}

// The program's display goes away while it runs (the session ended, the X
// server died): the program ends at once, with the status of a lost
// display, and without a sanitizer report (ending inside the event loop
// used to tear shared state down under the worker threads).
TEST(LomantisLostDisplayTest, EndsInOrderWhenItsDisplayGoesAway) {
    testing::TemporaryFolder home;
    // A display of its own, so that ending it leaves the shared one alone.
    int number = 150;
    while (std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock") ||
           std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number))) {
        ++number;
    }
    const std::string display = ":" + std::to_string(number);
    std::vector<std::string> environment;
    for (auto& variable : childEnvironment(home.path())) {
        if (!variable.starts_with("DISPLAY=")) environment.push_back(variable);
    }
    environment.push_back("DISPLAY=" + display);
    Child server = spawn({"Xvfb", display, "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"}, environment,
                         false, (home.path() / "xvfb.txt").string());
    ASSERT_GT(server.pid, 0);
    ASSERT_TRUE(becomesTrue([&] { return std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)); }));

    writeText(home.path() / "config" / "com.kordel.tavrin" / "preferences.json", R"({"hasCompletedOnboarding":true})");
    const auto errors = home.path() / "stderr";
    Child child = spawn({LOMANTIS_BINARY, "--show-search"}, environment, false, errors.string());
    ASSERT_GT(child.pid, 0);
    const bool shown = becomesTrue([&] {
        auto [status, output] = run({"xdotool", "search", "--onlyvisible", "--name", kPaletteTitle}, environment);
        return status == 0 && !output.empty();
    });
    // Searches and the file index at work when the display goes.
    if (shown) {
        (void)run({"xdotool", "search", "--onlyvisible", "--name", kPaletteTitle, "windowfocus", "--sync"}, environment);
        (void)run({"xdotool", "type", "--delay", "20", "report notes"}, environment);
    }
    kill(server.pid, SIGTERM);
    EXPECT_EQ(waitFor(server.pid), 0);
    const auto status = endsWithin(child.pid, std::chrono::seconds(20));
    if (!status) {
        kill(child.pid, SIGKILL);
        waitFor(child.pid);
    }
    ASSERT_TRUE(shown) << "the palette did not show on its display";
    ASSERT_TRUE(status) << "still running without a display";
    EXPECT_EQ(*status, 1);
    std::ifstream file(errors);
    const std::string told(std::istreambuf_iterator<char>(file), {});
    EXPECT_EQ(told.find("Sanitizer"), std::string::npos) << told;
    EXPECT_EQ(told.find("runtime error"), std::string::npos) << told;
}

TEST(LomantisStartupFailureTest, ASettingsFolderThatCannotBeMadeIsToldBeforeTheProgramEnds) {
    auto server = testing::NotificationServer::start();
    ASSERT_TRUE(server);
    testing::TemporaryFolder home;
    std::vector<std::string> environment = childEnvironment(home.path());
    writeText(home.path() / "config", "a file where the settings folder's parent belongs");
    Child child = spawn({LOMANTIS_BINARY}, environment, false);
    ASSERT_GT(child.pid, 0);
    EXPECT_EQ(waitFor(child.pid), 3);
    EXPECT_TRUE(anyBodyHolds(*server, {"无法创建设置文件夹", (home.path() / "config" / "com.kordel.tavrin").string()}))
        << server->transcript();
}

// A session whose bus has no keyring (and no notification service): none
// can be started, or asking the bus for one starts a program that never
// answers. The program finds no keyring (once its first frame is out, and
// for both histories, whose files are there) and says so once, naming the
// cause, on its standard error here, without a complaint of the keyring
// library; it keeps running. A keyring that holds its name on the bus but
// does not answer (a gnome-keyring stopped with SIGSTOP, as a hung one) is
// told as such: the advice to start a keyring would not help there.
TEST(LomantisWithoutKeyringTest, SaysOnceThatNoKeyringServiceRuns) {
    enum class Keyring { none, startsOneThatNeverAnswers, stopped };
    struct Case {
        Keyring keyring;
        const char* trace;
        const char* told;
    };
    const Case cases[] = {
        {Keyring::none, "no keyring", "没有正在运行的系统密钥环服务"},
        {Keyring::startsOneThatNeverAnswers, "a keyring that never answers", "没有正在运行的系统密钥环服务"},
        {Keyring::stopped, "a stopped gnome-keyring", "系统密钥环服务在运行，但没有响应"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace);
        testing::TemporaryFolder home;
        const auto services = home.path() / "services";
        writeText(services / (c.keyring == Keyring::startsOneThatNeverAnswers ? "org.freedesktop.secrets.service" : "none"),
                  "[D-BUS Service]\nName=org.freedesktop.secrets\nExec=/usr/bin/sleep 60\n");
        writeText(home.path() / "bus.conf",
                  "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                  "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                  "<busconfig><type>session</type><listen>unix:tmpdir=" + home.path().string() +
                      "</listen><servicedir>" + services.string() +
                      "</servicedir><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                      "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>");
        Child bus = spawn({"dbus-daemon", "--nofork", "--print-address=1",
                           "--config-file=" + (home.path() / "bus.conf").string()},
                          childEnvironment(home.path()), true);
        ASSERT_GT(bus.pid, 0);
        std::string address;
        for (char c; read(bus.output, &c, 1) == 1 && c != '\n';) address.push_back(c);
        ASSERT_FALSE(address.empty());

        writeText(home.path() / "config" / "com.kordel.tavrin" / "preferences.json",
                  R"({"hasCompletedOnboarding":true,"localSearchHistory.isEnabled.v1":true})");
        writeText(home.path() / "data" / "Tavrin" / "calculation-history-v1.enc", "sealed under a key in the keyring");
        writeText(home.path() / "data" / "Tavrin" / "local-search-history-v1.enc", "sealed under a key in the keyring");
        std::vector<std::string> environment;
        for (auto& variable : childEnvironment(home.path())) {
            if (!variable.starts_with("DBUS_SESSION_BUS_ADDRESS=")) environment.push_back(variable);
        }
        environment.push_back("DBUS_SESSION_BUS_ADDRESS=" + address);
        Child keyring;
        if (c.keyring == Keyring::stopped) {
            std::vector<std::string> keyringEnvironment = environment;
            std::filesystem::create_directories(home.path() / "keyring-runtime");
            std::filesystem::permissions(home.path() / "keyring-runtime", std::filesystem::perms::owner_all);
            keyringEnvironment.push_back("XDG_RUNTIME_DIR=" + (home.path() / "keyring-runtime").string());
            keyring = spawn({"gnome-keyring-daemon", "--foreground", "--components=secrets"}, keyringEnvironment, false,
                            (home.path() / "keyring-stderr").string());
            ASSERT_GT(keyring.pid, 0);
            const bool owned = becomesTrue([&] {
                auto [status, output] = run({"gdbus", "call", "--address", address, "--dest", "org.freedesktop.DBus",
                                             "--object-path", "/org/freedesktop/DBus", "--method",
                                             "org.freedesktop.DBus.NameHasOwner", "org.freedesktop.secrets"},
                                            environment);
                return status == 0 && output.find("true") != std::string::npos;
            });
            if (owned) kill(keyring.pid, SIGSTOP);
            EXPECT_TRUE(owned) << "gnome-keyring did not take its name";
        }
        const auto errors = home.path() / "stderr";
        Child child = spawn({LOMANTIS_BINARY, "--show-search"}, environment, false, errors.string());
        ASSERT_GT(child.pid, 0);
        const auto log = [&] {
            std::ifstream file(errors);
            return std::string(std::istreambuf_iterator<char>(file), {});
        };
        EXPECT_TRUE(becomesTrue([&] { return log().find(c.told) != std::string::npos; })) << log();
        // Past every part's attempt: the connection's 5 s limit, the histories' reads.
        std::this_thread::sleep_for(std::chrono::seconds(6));
        const auto told = keyringNotices(log());
        EXPECT_EQ(told.size(), 1u) << joinedLines(told);
        EXPECT_EQ(log().find("CRITICAL"), std::string::npos) << log();
        EXPECT_EQ(waitpid(child.pid, nullptr, WNOHANG), 0) << "the program ended";
        kill(child.pid, SIGTERM);
        waitFor(child.pid);
        if (keyring.pid > 0) {
            kill(keyring.pid, SIGKILL);  // ends a stopped one too
            waitFor(keyring.pid);
        }
        kill(bus.pid, SIGTERM);
        waitFor(bus.pid);
        close(bus.output);
    }
}

// A user without a home folder (nobody's "/nonexistent"), with HOME and the
// XDG folders unset: the program says why it cannot start and writes
// nothing anywhere, the root least of all.
TEST(LomantisWithoutHomeTest, RefusesToStartAndWritesNothing) {
    testing::TemporaryFolder scratch;
    std::vector<std::string> environment;
    for (auto& variable : childEnvironment(scratch.path())) {
        if (variable.starts_with("HOME=") || variable.starts_with("XDG_")) continue;
        environment.push_back(variable);
    }
    const char* const places[] = {"/.config", "/.local", "/.cache", "/nonexistent"};
    std::vector<bool> before;
    for (const char* place : places) before.push_back(std::filesystem::exists(place));
    const auto errors = scratch.path() / "stderr";
    Child child = spawn({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", LOMANTIS_BINARY}, environment,
                        false, errors.string());
    ASSERT_GT(child.pid, 0);
    EXPECT_EQ(waitFor(child.pid), 3);
    std::ifstream file(errors);
    const std::string told(std::istreambuf_iterator<char>(file), {});
    EXPECT_NE(told.find("找不到当前用户的主文件夹"), std::string::npos) << told;
    for (std::size_t i = 0; i < std::size(places); ++i) {
        EXPECT_EQ(std::filesystem::exists(places[i]), before[i]) << places[i];
    }
}

TEST(LomantisWithoutDisplayTest, SaysSoInsteadOfCrashing) {
    testing::TemporaryFolder home;
    std::vector<std::string> environment;
    for (auto& variable : childEnvironment(home.path())) {
        if (!variable.starts_with("DISPLAY=") && !variable.starts_with("WAYLAND_DISPLAY=")) environment.push_back(variable);
    }
    Child child = spawn({LOMANTIS_BINARY}, environment, false);
    ASSERT_GT(child.pid, 0);
    EXPECT_EQ(waitFor(child.pid), 2);
}

}  // namespace
}  // namespace tavrin
