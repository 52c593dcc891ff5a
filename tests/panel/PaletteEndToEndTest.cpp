// The real palette on the virtual display: the hot key shows it, typed text
// reaches the search model, rows appear, the arrow keys move the selection,
// Escape hides it, and so does the keyboard going to another program. Each
// banner and layer loads without a QML warning when the model asks for it,
// and the keyboard reaches them: Tab goes to a banner's buttons and back,
// the actions menu takes the keyboard and gives it back, Escape closes the
// layer in front before it hides anything.
// AI mode talks to the loopback chat-completions peer through the real
// client: an answer streams into the view, the footer's button stops it, and
// a file goes to the AI only after the sheet was confirmed.
// The palette host reports what it shows through a state file; the window
// itself is checked with xdotool, and what screen readers hear through the
// accessibility bus.
#include "support/chatpeer/ChatPeerProcess.h"
#include "support/files/TemporaryFolder.h"

#include <atspi/atspi.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tavrin {
namespace {

constexpr const char* paletteTitle = "^岚衡$";

pid_t spawn(std::vector<std::string> arguments, int outputTo = -1) {
    std::vector<char*> argv;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outputTo >= 0) posix_spawn_file_actions_adddup2(&actions, outputTo, STDOUT_FILENO);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int waitFor(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs a tool to its end (no shell); its exit status and standard output.
std::pair<int, std::string> run(std::vector<std::string> arguments) {
    int ends[2];
    if (pipe(ends) != 0) return {-1, {}};
    const pid_t pid = spawn(std::move(arguments), ends[1]);
    close(ends[1]);
    std::string output;
    char buffer[256];
    for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<std::size_t>(n));
    close(ends[0]);
    return {pid < 0 ? -1 : waitFor(pid), output};
}

// Waits, bounded (30 s, for a loaded sanitizer build), for a condition that a real window reaches.
template <class Condition>
bool eventually(Condition condition) {
    for (int i = 0; i < 600; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

class PaletteEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under scripts/with-peers.sh"; }
    void TearDown() override {
        for (pid_t pid : children) {
            kill(pid, SIGTERM);
            waitFor(pid);
        }
    }

    // The host over the search model, or the one that LOMANTIS_PALETTE_HOST
    // names (the layers' own host, built optimised, runs the layer test).
    static std::string host() {
        const char* chosen = std::getenv("LOMANTIS_PALETTE_HOST");
        return chosen && *chosen ? chosen : PALETTE_HOST;
    }

    void startHost(std::vector<std::string> extra = {}) {
        std::filesystem::remove(stateFile);  // a host before this one may have left its state
        std::vector<std::string> arguments = {host(), "--state-file", stateFile};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const pid_t pid = spawn(arguments);
        ASSERT_GT(pid, 0);
        children.push_back(pid);
        ASSERT_TRUE(eventually([&] { return state()["ready"] == "1"; })) << "the host did not come up";
    }

    std::map<std::string, std::string> state() const {
        std::map<std::string, std::string> values;
        std::ifstream in(stateFile);
        for (std::string line; std::getline(in, line);) {
            const auto equals = line.find('=');
            if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
        }
        return values;
    }
    bool stateHas(const std::string& key, const std::string& value) {
        return eventually([&] { return state()[key] == value; });
    }
    // Waits until the values of `keys` stay as they are over ten reports in
    // a row (half a second of a running host, longer than the panel's last
    // resize takes to follow a change): what moved has come to rest. Reports
    // are counted, not reads: a host held up on a loaded machine writes
    // nothing new, and its last state proves nothing about what comes next.
    bool settles(const std::vector<std::string>& keys) {
        std::vector<std::string> last;
        std::string lastReport;
        int same = 0;
        return eventually([&] {
            const auto now = state();
            if (now.empty()) return false;
            const auto report = now.find("report");
            if (report == now.end() || report->second == lastReport) return false;
            lastReport = report->second;
            std::vector<std::string> values;
            for (const auto& key : keys) values.push_back(now.count(key) ? now.at(key) : "");
            same = values == last ? same + 1 : 0;
            last = std::move(values);
            return same >= 10;
        });
    }
    // Whether the palette shows the view named `name`.
    bool shows(const std::string& name) {
        const std::string list = "," + state()["shown"] + ",";
        return list.find("," + name + ",") != std::string::npos;
    }
    bool paletteOnScreen() {
        auto [status, output] = run({"xdotool", "search", "--onlyvisible", "--name", paletteTitle});
        return status == 0 && !output.empty();
    }
    // Whether the palette is on screen and holds the keyboard: keys typed
    // before the display gives it the input focus go elsewhere.
    bool paletteHasKeyboard() {
        auto [status, shown] = run({"xdotool", "search", "--onlyvisible", "--name", paletteTitle});
        if (status != 0 || shown.empty()) return false;
        auto [focusStatus, focused] = run({"xdotool", "getwindowfocus"});
        if (focusStatus != 0 || focused.empty()) return false;
        const std::string id = focused.substr(0, focused.find('\n'));
        return ("\n" + shown).find("\n" + id + "\n") != std::string::npos;
    }
    // Whether typed text reaches the query field now: the palette is on
    // screen with the display's keyboard, Qt gives the keys to it, and the
    // field has the focus. A key sent before all three holds goes elsewhere.
    bool queryFieldTakesKeys() {
        if (!paletteHasKeyboard()) return false;
        auto now = state();
        return now["keyboardAt"] == "palette" && now["focus"] == "queryField";
    }
    // One or more key names, separated by spaces.
    void press(const std::string& keys) {
        std::vector<std::string> arguments = {"xdotool", "key", "--delay", "40"};
        for (std::size_t at = 0; at < keys.size();) {
            const std::size_t end = std::min(keys.find(' ', at), keys.size());
            arguments.push_back(keys.substr(at, end - at));
            at = end + 1;
        }
        ASSERT_EQ(run(arguments).first, 0);
    }
    void type(const std::string& text) { ASSERT_EQ(run({"xdotool", "type", "--delay", "40", text}).first, 0); }
    // Opens the web engine menu in a short palette and reaches its entries with the pointer.
    void checkEngineMenuBelowAShortPalette(const std::string& language);

    testing::TemporaryFolder folder;
    std::string stateFile = (folder.path() / "state").string();
    std::vector<pid_t> children;
    std::unique_ptr<testing::ChatPeerProcess> peer;
};

TEST_F(PaletteEndToEndTest, HotKeyShowsTypingFindsRowsArrowsMoveEscapeHides) {
    startHost();
    EXPECT_FALSE(paletteOnScreen());

    press("alt+space");
    ASSERT_TRUE(stateHas("visible", "1"));
    ASSERT_TRUE(eventually([&] { return paletteHasKeyboard(); }));

    type("1+2");
    EXPECT_TRUE(stateHas("query", "1+2")) << "typed text did not reach the model";

    press("ctrl+2");
    ASSERT_TRUE(stateHas("mode", "content"));
    press("BackSpace BackSpace BackSpace");
    ASSERT_TRUE(stateHas("query", ""));
    type("report");
    ASSERT_TRUE(stateHas("query", "report"));
    // The rows of "repor" may stand while the search for "report", which
    // starts afresh at the first row, is still to come: wait for its answer.
    ASSERT_TRUE(eventually([&] {
        auto now = state();
        return now["searchedFor"] == "report" && now["searching"] == "0" && std::atoi(now["rows"].c_str()) >= 3;
    })) << "no rows for \"report\"";
    EXPECT_EQ(state()["selected"], "0");

    press("Down");
    EXPECT_TRUE(stateHas("selected", "1"));
    press("Down Down Up");
    EXPECT_TRUE(stateHas("selected", "2"));

    press("Escape");
    EXPECT_TRUE(stateHas("visible", "0"));
    EXPECT_TRUE(eventually([&] { return !paletteOnScreen(); }));

    press("alt+space");
    EXPECT_TRUE(stateHas("visible", "1")) << "the hot key shows it again";
    ASSERT_TRUE(eventually([&] { return paletteHasKeyboard(); })) << "shown again, the palette takes the keyboard";
    // A local query is kept when the palette hides and selected when it comes
    // back: typing replaces it instead of appending.
    ASSERT_TRUE(stateHas("mode", "local"));
    type("firefox");
    ASSERT_TRUE(stateHas("query", "firefox")) << "query: " << state()["query"] << ", mode: " << state()["mode"];
    press("Escape");
    ASSERT_TRUE(stateHas("visible", "0"));
    ASSERT_TRUE(eventually([&] { return !paletteOnScreen(); }));
    press("alt+space");
    ASSERT_TRUE(stateHas("visible", "1"));
    ASSERT_TRUE(eventually([&] { return paletteHasKeyboard(); }));
    ASSERT_TRUE(stateHas("query", "firefox")) << "kept: " << state()["query"];
    type("x");
    EXPECT_TRUE(stateHas("query", "x")) << "typed over the kept query: " << state()["query"];
    EXPECT_EQ(state()["qmlWarnings"], "0");
}

// What a screen reader hears: the palette's notification appears on the
// accessibility bus with the selected row once a search ends, and again for
// the next search (a screen reader speaks a notification when it appears).
class ScreenReaderListener {
public:
    ScreenReaderListener() {
        connected_ = atspi_init() >= 0;  // 1: already initialised in this process
        listener_ = atspi_event_listener_new(&ScreenReaderListener::heard, this, nullptr);
        connected_ = connected_ && atspi_event_listener_register(listener_, "object:state-changed:showing", nullptr);
    }
    ~ScreenReaderListener() {
        atspi_event_listener_deregister(listener_, "object:state-changed:showing", nullptr);
        g_object_unref(listener_);
    }
    bool connected() const { return connected_; }
    // Delivers the events that arrived.
    void pump() { while (g_main_context_iteration(nullptr, FALSE)) {} }
    std::vector<std::string> notifications;

private:
    static void heard(AtspiEvent* event, void* self) {
        if (event->detail1 != 1 || !event->source) return;
        if (atspi_accessible_get_role(event->source, nullptr) != ATSPI_ROLE_NOTIFICATION) return;
        gchar* name = atspi_accessible_get_name(event->source, nullptr);
        if (name) static_cast<ScreenReaderListener*>(self)->notifications.emplace_back(name);
        g_free(name);
    }
    AtspiEventListener* listener_ = nullptr;
    bool connected_ = false;
};

TEST_F(PaletteEndToEndTest, ScreenReadersHearTheSelectedRowWhenASearchEnds) {
    ScreenReaderListener listener;
    ASSERT_TRUE(listener.connected()) << "no accessibility bus";
    setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
    startHost({"--language", "en"});
    unsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
    press("alt+space");
    ASSERT_TRUE(stateHas("visible", "1"));
    press("ctrl+2");
    ASSERT_TRUE(stateHas("mode", "content"));

    auto heard = [&](const std::string& title) {
        return eventually([&] {
            listener.pump();
            return std::ranges::any_of(listener.notifications,
                                       [&](const std::string& said) { return said.starts_with(title + ", "); });
        });
    };
    type("report");
    ASSERT_TRUE(stateHas("query", "report"));
    EXPECT_TRUE(heard("Quarterly report 2024.pdf")) << listener.notifications.size() << " notifications";
    press("ctrl+a");
    type("weekly");
    ASSERT_TRUE(stateHas("query", "weekly"));
    EXPECT_TRUE(heard("weekly-report-week-12.pdf")) << listener.notifications.size() << " notifications";
}

// A file made a moment ago in a chosen folder: the watcher sees it, the own
// index scans again, and the palette lists it for its name, opening with
// its first rows in one step.
TEST_F(PaletteEndToEndTest, FindsAFileCreatedAMomentAgoInAChosenFolder) {
    testing::TemporaryFolder chosen;
    std::filesystem::create_directories(chosen / "projects/lomantis");
    startHost({"--index-folder", chosen.path().string()});
    press("alt+space");
    ASSERT_TRUE(stateHas("visible", "1"));
    ASSERT_TRUE(eventually([&] { return paletteHasKeyboard(); }));

    std::ofstream(chosen / "projects/lomantis/quokka-minutes.txt") << "notes";
    type("quokka");
    ASSERT_TRUE(stateHas("query", "quokka"));
    EXPECT_TRUE(eventually([&] {
        const std::string titles = "|" + state()["titles"] + "|";
        return titles.find("|quokka-minutes.txt|") != std::string::npos;
    })) << "rows: " << state()["titles"];
    // The first key kept the palette compact until the query's first answer
    // opened it with its rows: no view showed an open, empty list part.
    EXPECT_EQ(state()["openUnansweredViews"], "0");
}

// AI understanding against the loopback chat-completions peer: Super+Return
// (the control key of the palette's shortcuts) sends the query, the peer's file intent runs as a local file search in
// the chosen folder, and the banner says what was understood.
TEST_F(PaletteEndToEndTest, AnUnderstoodFileQueryShowsItsBannerAndRows) {
    // Owned by the fixture: the host inherits the peer's input pipe, so the
    // peer ends only after TearDown has stopped the host.
    peer = std::make_unique<testing::ChatPeerProcess>();
    testing::TemporaryFolder chosen;
    std::ofstream(chosen / "采购合同 2024.pdf") << "%PDF";
    std::ofstream(chosen / "采购合同 草稿.docx") << "draft";
    startHost({"--index-folder", chosen.path().string(), "--understanding", peer->url("intent"), "--show", "local",
               "--type", "pdf 那份合同"});
    ASSERT_TRUE(eventually([&] { return paletteHasKeyboard(); }));
    ASSERT_TRUE(stateHas("searching", "0"));
    ASSERT_EQ(state()["understanding"], "idle");

    // The typed query's own search may still be on its way (the request
    // waits for it): press again only while nothing was asked.
    for (int attempt = 0; attempt < 5 && state()["understanding"] == "idle"; ++attempt) {
        press("super+Return");
        for (int i = 0; i < 40 && state()["understanding"] == "idle"; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ASSERT_TRUE(stateHas("understanding", "applied")) << state()["understandingText"];
    EXPECT_EQ(state()["understandingText"], "已转换为受控本机文件条件；仍需选择结果后才会打开");
    EXPECT_TRUE(eventually([&] { return shows("cloudBanner"); }));
    const std::string titles = "|" + state()["titles"] + "|";
    EXPECT_NE(titles.find("|采购合同 2024.pdf|"), std::string::npos) << titles;
    EXPECT_EQ(titles.find("草稿.docx"), std::string::npos) << "the understood filter keeps PDF files only";
    EXPECT_NE(state()["drawnRows"], "0");
    EXPECT_EQ(state()["visible"], "1") << "nothing was opened";
    EXPECT_EQ(state()["qmlWarnings"], "0");

    // A re-run of the query (the index finishing its scan) may have reset an
    // earlier request before it was answered; each one carries the query.
    const auto requests = peer->requests();
    ASSERT_FALSE(requests.empty());
    for (const auto& request : requests) {
        EXPECT_NE(request["body"].get<std::string>().find("pdf 那份合同"), std::string::npos);
    }
}

// Content mode (Ctrl+2) with the real content search over our crawler: a
// file is listed for a word inside it, with the text around the word.
TEST_F(PaletteEndToEndTest, ContentModeFindsAFileByAWordInside) {
    testing::TemporaryFolder home;
    std::filesystem::create_directories(home / "notes/2024");
    std::ofstream(home / "notes/2024/trip.md") << "Packing list: tent, stove, and the wombat plush.";
    std::ofstream(home / "notes/2024/other.md") << "nothing about animals";
    startHost({"--content-folder", home.path().string()});
    press("alt+space");
    ASSERT_TRUE(stateHas("visible", "1"));
    ASSERT_TRUE(eventually([&] { return paletteHasKeyboard(); }));
    press("ctrl+2");
    ASSERT_TRUE(stateHas("mode", "content"));
    type("wombat");
    ASSERT_TRUE(stateHas("query", "wombat"));
    EXPECT_TRUE(eventually([&] { return state()["titles"] == "trip.md"; })) << "rows: " << state()["titles"];
    EXPECT_EQ(state()["firstRow"], "content:" + (home / "notes/2024/trip.md").string());
}

// Command mode in the real window: ">" lists the built-in actions, the
// snippets and the front application's menu commands, and typing narrows
// them with the matcher.
TEST_F(PaletteEndToEndTest, CommandModeDrawsActionSnippetAndMenuRows) {
    startHost({"--show", "local"});
    ASSERT_TRUE(stateHas("visible", "1"));
    ASSERT_TRUE(eventually([&] { return paletteHasKeyboard(); }));
    type(">");
    ASSERT_TRUE(stateHas("query", ">"));
    ASSERT_TRUE(eventually([&] {
        auto now = state();
        return std::atoi(now["rows"].c_str()) == 7 && std::atoi(now["drawnRows"].c_str()) >= 5;
    })) << "rows=" << state()["rows"] << " drawn=" << state()["drawnRows"];
    EXPECT_TRUE(state()["firstRow"].starts_with("action:")) << state()["firstRow"];

    type("qm");
    ASSERT_TRUE(stateHas("query", ">qm"));
    ASSERT_TRUE(eventually([&] { return state()["rows"] == "1" && state()["drawnRows"] == "1"; }));
    EXPECT_TRUE(state()["firstRow"].starts_with("action:snippet:")) << state()["firstRow"];
    EXPECT_EQ(state()["qmlWarnings"], "0");
}

// The first query's answer comes while a notice shows (the start-up
// notices are shown as the palette first opens). Once the notice's time is
// up, nothing else is to come: its strip goes, the row moves up under the
// header and the palette takes the height of that one row, exactly as when
// the same query is answered without a notice. A place kept for the notice
// left the row under an empty band in a palette of full height until the
// next key.
TEST_F(PaletteEndToEndTest, ANoticeLeavingTheFirstAnswerLeavesNoBandOverItsRow) {
    startHost({"--show", "local", "--scenario", "notice"});
    ASSERT_TRUE(eventually([&] { return paletteHasKeyboard() && !state()["notice"].empty(); }));
    type(">qm");
    ASSERT_TRUE(eventually([&] {
        auto now = state();
        return now["rows"] == "1" && now["drawnRows"] == "1";
    }));
    ASSERT_FALSE(state()["notice"].empty()) << "the row came after the notice had gone: nothing was tested";
    ASSERT_TRUE(eventually([&] { return state()["notice"].empty(); })) << "the notice did not leave";
    ASSERT_TRUE(settles({"panelHeight", "firstRowY", "shown"}));
    const auto afterNotice = state();
    EXPECT_FALSE(shows("noticeRow")) << "a blank strip stays where the notice was";

    press("Escape");
    ASSERT_TRUE(stateHas("visible", "0"));
    press("alt+space");
    ASSERT_TRUE(stateHas("visible", "1"));
    ASSERT_TRUE(eventually([&] { return paletteHasKeyboard(); }));
    type(">qm");
    ASSERT_TRUE(stateHas("query", ">qm"));
    ASSERT_TRUE(eventually([&] { return state()["rows"] == "1" && state()["drawnRows"] == "1"; }));
    ASSERT_TRUE(settles({"panelHeight", "firstRowY", "shown"}));
    const auto withoutNotice = state();
    EXPECT_EQ(afterNotice.at("firstRowY"), withoutNotice.at("firstRowY")) << "the row sits lower than without a notice";
    EXPECT_EQ(afterNotice.at("panelHeight"), withoutNotice.at("panelHeight"));
    EXPECT_LT(std::atof(afterNotice.at("panelHeight").c_str()), 464) << "one row in a palette of full height";
    EXPECT_EQ(state()["qmlWarnings"], "0");
}

// The web engine menu opens above the palette and has the keyboard while
// it is open: Escape closes the menu first, and only then the palette.
TEST_F(PaletteEndToEndTest, EscapeClosesTheOpenEngineMenuBeforeThePalette) {
    startHost({"--show", "web", "--scenario", "engine-menu"});
    ASSERT_TRUE(stateHas("engineMenuOpen", "1"));
    press("Escape");
    EXPECT_TRUE(stateHas("engineMenuOpen", "0"));
    EXPECT_EQ(state()["visible"], "1");
    press("Escape");
    EXPECT_TRUE(stateHas("visible", "0"));
}

// In web mode with a query typed the palette is short, and the engine menu
// reaches below it: it opens in a window of its own, whole on the screen, in
// either language, and it has the keyboard. The pointer reaches every entry
// (the lower edge of the last engine, the divider and "管理自定义搜索…"), and
// a click on the last entry opens the web settings.
void PaletteEndToEndTest::checkEngineMenuBelowAShortPalette(const std::string& language) {
    struct Box {
        int x = 0, y = 0, w = 0, h = 0;
    };
    // The menu's entries, from "label@x,y,w,h;...".
    const auto entries = [&] {
        std::map<std::string, Box> boxes;
        const std::string list = state()["engineMenuItems"];
        for (std::size_t at = 0; at < list.size();) {
            const std::size_t end = std::min(list.find(';', at), list.size());
            const std::string entry = list.substr(at, end - at);
            const std::size_t sign = entry.rfind('@');
            Box box;
            if (sign != std::string::npos &&
                std::sscanf(entry.c_str() + sign + 1, "%d,%d,%d,%d", &box.x, &box.y, &box.w, &box.h) == 4) {
                boxes[entry.substr(0, sign)] = box;
            }
            at = end + 1;
        }
        return boxes;
    };
    // The window under a point of the screen, as the pointer finds it.
    const auto windowUnder = [&](int x, int y) {
        const std::string where =
            run({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "getmouselocation"}).second;
        const auto at = where.find("window:");
        return at == std::string::npos ? std::string() : where.substr(at + 7, where.find_first_of(" \n", at) - at - 7);
    };
    const auto click = [&](int x, int y) {
        ASSERT_EQ(run({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"}).first, 0);
    };
    const auto openMenu = [&] {
        const std::string control = state()["at:webEngineControl"];
        const auto comma = control.find(',');
        if (comma == std::string::npos) return false;
        click(std::atoi(control.c_str()), std::atoi(control.c_str() + comma + 1));
        return eventually([&] { return entries().size() == 5; });
    };
    {
        startHost({"--language", language, "--show", "web", "--type", "github"});
        ASSERT_TRUE(stateHas("keyboardAt", "palette"));
        ASSERT_TRUE(settles({"panelHeight", "at:webEngineControl"}));
        const std::string nothing = windowUnder(1430, 890);  // the screen's corner, where no window is
        ASSERT_TRUE(openMenu()) << "open: " << state()["engineMenuOpen"] << ", keyboard at: " << state()["keyboardAt"]
                                << ", entries: " << state()["engineMenuItems"];
        auto boxes = entries();
        const std::string outside = state()["at:outside"];
        const int paletteBottom = std::atoi(outside.c_str() + outside.find(',') + 1) - 14 +
                                  std::atoi(state()["panelHeight"].c_str());
        ASSERT_GT(boxes["webEngineManage"].y + boxes["webEngineManage"].h, paletteBottom)
            << "the palette is not short enough to show the fault";
        // The last engine goes by its name in the interface language.
        const std::string lastEngine = language == "en" ? "Bing" : "必应";
        for (const std::string& name : {lastEngine, std::string("webEngineSeparator"), std::string("webEngineManage")}) {
            const Box box = boxes[name];
            EXPECT_TRUE(box.x >= 0 && box.y >= 0 && box.x + box.w <= 1440 && box.y + box.h <= 900) << name;
            EXPECT_TRUE(eventually([&] {
                const std::string under = windowUnder(box.x + box.w / 2, box.y + box.h - 2);
                return !under.empty() && under != nothing;
            })) << name << " is cut off: the pointer finds no window there";
        }
        // Open, the menu has the keyboard (its own window does).
        EXPECT_TRUE(stateHas("keyboardAt", "other"));
        const Box manage = boxes["webEngineManage"];
        click(manage.x + manage.w / 2, manage.y + manage.h - 2);
        EXPECT_TRUE(stateHas("settings", "web"));
        EXPECT_TRUE(stateHas("engineMenuOpen", "0"));
        EXPECT_EQ(state()["qmlWarnings"], "0");
    }
}

TEST_F(PaletteEndToEndTest, TheEngineMenuIsWholeBelowAShortPaletteInChinese) { checkEngineMenuBelowAShortPalette("zh"); }
TEST_F(PaletteEndToEndTest, TheEngineMenuIsWholeBelowAShortPaletteInEnglish) { checkEngineMenuBelowAShortPalette("en"); }

// The window keeps the palette's largest height and the panel grows and
// shrinks inside it; the window's shape is the panel, so what lies below it
// stays visible and takes the pointer.
TEST_F(PaletteEndToEndTest, ThePanelChangesHeightInsideAWindowThatKeepsItsOwn) {
    startHost({"--show", "local"});
    ASSERT_TRUE(eventually([&] { return paletteHasKeyboard(); }));
    // The window's height and its shape's, from xwininfo.
    const auto heights = [&]() -> std::pair<int, int> {
        auto [status, shown] = run({"xdotool", "search", "--onlyvisible", "--name", paletteTitle});
        if (status != 0 || shown.empty()) return {0, 0};
        const std::string info = run({"xwininfo", "-shape", "-id", shown.substr(0, shown.find('\n'))}).second;
        const auto number = [&](const std::string& label, char after) {
            const auto at = info.find(label);
            if (at == std::string::npos) return 0;
            const auto from = info.find(after, at + label.size() - 1);
            return from == std::string::npos ? 0 : std::atoi(info.c_str() + from + 1);
        };
        // Without a shape (the panel fills the window), the window is the shape.
        const int window = number("  Height:", ':');
        const int shape = number("Window shape extents:", 'x');
        return {window, shape ? shape : window};
    };
    EXPECT_TRUE(eventually([&] { return heights() == std::pair{464, 100}; }))
        << "window " << heights().first << ", shape " << heights().second;

    type(">");
    ASSERT_TRUE(eventually([&] { return std::atoi(state()["drawnRows"].c_str()) >= 5; }));
    EXPECT_TRUE(eventually([&] { return heights() == std::pair{464, 464}; }))
        << "window " << heights().first << ", shape " << heights().second;

    press("BackSpace");
    ASSERT_TRUE(stateHas("query", ""));
    EXPECT_TRUE(eventually([&] { return heights() == std::pair{464, 100}; }))
        << "window " << heights().first << ", shape " << heights().second;
}

TEST_F(PaletteEndToEndTest, KeyboardGoingToAnotherProgramHidesThePalette) {
    startHost({"--show", "local"});
    ASSERT_TRUE(stateHas("visible", "1"));
    ASSERT_TRUE(eventually([&] { return paletteHasKeyboard(); }));

    const pid_t other = spawn({"xmessage", "-name", "lomantis-decoy", "-title", "lomantis-decoy", "decoy"});
    ASSERT_GT(other, 0);
    children.push_back(other);
    std::string window;
    ASSERT_TRUE(eventually([&] {
        auto [status, output] = run({"xdotool", "search", "--onlyvisible", "--name", "^lomantis-decoy$"});
        window = output.substr(0, output.find('\n'));
        return status == 0 && !window.empty();
    }));
    ASSERT_EQ(run({"xdotool", "windowfocus", window}).first, 0);
    EXPECT_TRUE(stateHas("visible", "0"));
    EXPECT_TRUE(eventually([&] { return !paletteOnScreen(); }));
}

// A click on another program's window while the preview shows a file takes
// the preview away with the palette; neither stays over the other program.
TEST_F(PaletteEndToEndTest, AClickOnAnotherProgramClosesThePreview) {
    const std::string file = (folder.path() / "会议纪要.txt").string();
    std::ofstream(file) << "hello\n";
    const pid_t other = spawn({"xmessage", "-name", "lomantis-decoy", "-title", "lomantis-decoy", "-geometry",
                               "+1200+800", "decoy"});
    ASSERT_GT(other, 0);
    children.push_back(other);
    std::string window;
    ASSERT_TRUE(eventually([&] {
        auto [status, output] = run({"xdotool", "search", "--onlyvisible", "--name", "^lomantis-decoy$"});
        window = output.substr(0, output.find('\n'));
        return status == 0 && !window.empty();
    }));
    startHost({"--show", "local", "--scenario", "row=" + file});
    ASSERT_TRUE(eventually([&] { return paletteHasKeyboard() && state()["rows"] == "1"; }));
    press("ctrl+y");
    ASSERT_TRUE(stateHas("preview", "1"));
    auto previewOnScreen = [&] {
        auto [status, output] = run({"xdotool", "search", "--onlyvisible", "--name", "^会议纪要.txt$"});
        return status == 0 && !output.empty();
    };
    ASSERT_TRUE(eventually(previewOnScreen));

    // The click, and the keyboard going to the clicked window as the desktop's
    // window manager gives it (the virtual display has none).
    ASSERT_EQ(run({"xdotool", "mousemove", "--window", window, "5", "5", "click", "1"}).first, 0);
    ASSERT_EQ(run({"xdotool", "windowfocus", "--sync", window}).first, 0);
    EXPECT_TRUE(stateHas("preview", "0")) << "the preview stayed over the other program";
    EXPECT_TRUE(stateHas("visible", "0"));
    EXPECT_TRUE(eventually([&] { return !previewOnScreen() && !paletteOnScreen(); }));
}

TEST_F(PaletteEndToEndTest, EveryBannerAndLayerLoadsWithoutWarnings) {
    const std::string fixture = (folder.path() / "会议纪要 2024.txt").string();
    std::ofstream(fixture) << "hello";
    struct Case {
        const char* mode;
        std::string scenario;
        std::vector<std::string> views;
    };
    const Case cases[] = {
        {"local", "interpretation", {"interpretationBanner", "banner:original"}},
        {"local", "cloud", {"cloudBanner", "banner:cloud", "cloudStatus"}},
        {"local", "intent", {"intentBanner", "banner:intentExecute", "banner:intentOriginal", "banner:intentClose"}},
        {"local", "actions", {"resultActionsMenu", "resultAction:primary", "resultAction:insertSnippet"}},
        {"local", "details=" + fixture, {"fileDetailsCard", "fileDetailsName", "fileDetailsPath", "fileDetailsOpen"}},
        {"ai", "ai", {"aiConversation", "aiMessages", "aiAnswer", "aiCopyAnswer"}},
        {"ai", "none", {"aiConversation", "aiEmptyState", "aiEmptyStateButton"}},
        {"local", "confirm", {"aiContextConfirmation", "aiContextPreview", "aiContextCancel"}},
        {"web", "none", {"webEngineRow", "webEngineControl"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        startHost({"--show", c.mode, "--scenario", c.scenario});
        for (const std::string& view : c.views) EXPECT_TRUE(eventually([&] { return shows(view); })) << view;
        if (c.scenario == "actions") {
            EXPECT_EQ(state()["actions"], "2") << "a snippet row offers two actions";
        }
        EXPECT_EQ(state()["qmlWarnings"], "0");
        TearDown();
        children.clear();
    }
}

TEST_F(PaletteEndToEndTest, TabMovesTheKeyboardToTheBannerAndBack) {
    startHost({"--show", "local", "--scenario", "intent"});
    ASSERT_TRUE(eventually([&] { return shows("intentBanner"); }));
    ASSERT_TRUE(stateHas("focus", "queryField"));

    press("Tab");
    EXPECT_TRUE(stateHas("focus", "banner:intentExecute")) << "the plan that may run takes the keyboard first";
    EXPECT_TRUE(stateHas("bannerFocused", "1"));
    press("Tab");
    EXPECT_TRUE(stateHas("focus", "banner:intentOriginal")) << "Tab goes on along the banner";
    press("Down");
    EXPECT_TRUE(stateHas("focus", "banner:intentOriginal")) << "arrows belong to the banner, not the list";
    press("shift+Tab shift+Tab");
    EXPECT_TRUE(stateHas("focus", "queryField"));
    EXPECT_TRUE(stateHas("bannerFocused", "0"));
    EXPECT_EQ(state()["mode"], "local") << "Tab moved the keyboard, not the mode";
}

// Bookmarks that could not be read: the feedback line offers what helps,
// by mouse or keyboard. A damaged index is read again in place; a key that
// needs the keyring's unlock prompt is asked for only once the palette has
// gone, so the prompt cannot take the typing, and the kept query is
// searched again when the palette comes back; the Web page of the settings
// opens in the settings window, which the palette makes way for.
TEST_F(PaletteEndToEndTest, UnreadBookmarksOfferToReadAgainAndTheWebSettings) {
    const auto showsActions = [&] { return shows("banner:bookmarkRetry") && shows("banner:bookmarkSettings"); };
    startHost({"--show", "local", "--scenario", "bookmarks=damaged"});
    ASSERT_TRUE(eventually(showsActions)) << state()["shown"];
    EXPECT_EQ(state()["rows"], "0");
    press("Tab");
    ASSERT_TRUE(stateHas("focus", "banner:bookmarkRetry"));
    press("Return");
    EXPECT_TRUE(stateHas("bookmarkReadsAgain", "1"));
    EXPECT_TRUE(stateHas("titles", "GitHub")) << "the query is searched again once read";
    EXPECT_TRUE(eventually([&] { return !showsActions(); }));
    EXPECT_EQ(state()["visible"], "1");
    EXPECT_EQ(state()["keyringPrompts"], "held") << "no prompt while the palette has the keyboard";
    EXPECT_EQ(state()["qmlWarnings"], "0");
    TearDown();
    children.clear();

    startHost({"--show", "local", "--scenario", "bookmarks=keyUnavailable"});
    ASSERT_TRUE(eventually(showsActions)) << state()["shown"];
    ASSERT_TRUE(eventually([&] { return paletteHasKeyboard(); }));
    EXPECT_EQ(state()["keyringPrompts"], "held");
    press("Tab");
    ASSERT_TRUE(stateHas("focus", "banner:bookmarkRetry"));
    press("Return");
    EXPECT_TRUE(stateHas("visible", "0"));
    EXPECT_TRUE(stateHas("keyringPrompts", "allowed")) << "the prompt may come once the palette has gone";
    EXPECT_TRUE(eventually([&] { return !paletteOnScreen(); }));
    press("alt+space");
    ASSERT_TRUE(stateHas("visible", "1"));
    EXPECT_TRUE(stateHas("query", "书签：github"));
    EXPECT_TRUE(stateHas("titles", "GitHub")) << "the kept query is searched again";
    EXPECT_EQ(state()["bookmarkReadsAgain"], "0");
    EXPECT_EQ(state()["qmlWarnings"], "0");
    TearDown();
    children.clear();

    startHost({"--show", "local", "--scenario", "bookmarks=awaitingKeyring"});
    ASSERT_TRUE(eventually(showsActions)) << state()["shown"];
    ASSERT_TRUE(eventually([&] { return paletteHasKeyboard(); }));
    press("Tab");
    ASSERT_TRUE(stateHas("focus", "banner:bookmarkRetry"));
    press("Tab");
    ASSERT_TRUE(stateHas("focus", "banner:bookmarkSettings")) << "Tab goes on to the second action";
    press("Return");
    EXPECT_TRUE(stateHas("settings", "web"));
    EXPECT_TRUE(stateHas("visible", "0"));
    EXPECT_EQ(state()["qmlWarnings"], "0");
}

TEST_F(PaletteEndToEndTest, APlanWaitsInTheBannerUntilConfirmed) {
    const std::string contract = (folder.path() / "合同 2026.pdf").string();
    std::ofstream(contract) << "%PDF-1.7";
    startHost({"--show", "local", "--scenario", "plan=" + contract});
    ASSERT_TRUE(eventually([&] { return shows("banner:intentExecute"); })) << "the model's plan is shown, not run";
    EXPECT_TRUE(shows("banner:intentOriginal"));
    EXPECT_EQ(state()["clipboard"], "");
    EXPECT_EQ(state()["intent"], "3") << "resolved";

    press("super+Return");  // the palette's Control+Return
    EXPECT_TRUE(eventually([&] { return state()["clipboard"] == contract; }));
    EXPECT_TRUE(eventually([&] { return state()["intent"] == "5"; })) << "completed";
    EXPECT_EQ(state()["notice"], "路径已复制");
    EXPECT_FALSE(shows("banner:intentExecute")) << "a completed plan offers no second run";
    EXPECT_TRUE(shows("intentBanner"));
    EXPECT_EQ(state()["qmlWarnings"], "0");
}

TEST_F(PaletteEndToEndTest, EscapeClosesTheLayerInFrontFirst) {
    startHost({"--show", "local", "--scenario", "interpretation"});
    ASSERT_TRUE(eventually([&] { return shows("resultRow"); }));
    press("ctrl+k");
    ASSERT_TRUE(eventually([&] { return shows("resultActionsMenu"); }));
    EXPECT_TRUE(stateHas("focus", "resultAction:primary")) << "the menu takes the keyboard";
    press("Down");
    EXPECT_TRUE(stateHas("focus", "resultAction:preview"));
    press("Escape");
    EXPECT_TRUE(eventually([&] { return !shows("resultActionsMenu"); }));
    EXPECT_TRUE(stateHas("focus", "queryField")) << "and gives it back";
    EXPECT_EQ(state()["visible"], "1");

    TearDown();
    children.clear();
    startHost({"--show", "local", "--scenario", "confirm"});
    ASSERT_TRUE(eventually([&] { return shows("aiContextConfirmation"); }));
    EXPECT_TRUE(stateHas("focus", "aiContextKeyboard")) << "the sheet holds the keyboard";
    press("Escape");
    EXPECT_TRUE(eventually([&] { return !shows("aiContextConfirmation"); })) << "Escape cancels the sheet";
    EXPECT_EQ(state()["visible"], "1") << "and leaves the palette open";
    press("Escape");
    EXPECT_TRUE(stateHas("visible", "0"));
}

// Every layer over the palette closes by each of its ways (its key, its
// button or shortcut, a click outside it) and the palette lives on: the
// program still runs, shows the palette, opens the layer again and has the
// keyboard (typed text reaches the query field). The details card once took
// the program down as it closed; the engine menu, closed, once left the
// keyboard to no item. Keys are pressed with the pointer away from the
// palette: where the display gives the keyboard to the window under the
// pointer, a palette that never took it back would still get the keys.
TEST_F(PaletteEndToEndTest, EveryLayerClosesEachWayAndThePaletteLivesOn) {
    const std::string file = (folder.path() / "vim 笔记.txt").string();
    std::ofstream(file) << "hello\n";
    struct Way {
        std::string scenario;
        const char* mode;
        std::string layer;   // a view it shows, or "preview"
        std::string opener;  // the keys that open it again, or ""
        std::string close;   // keys, or "click:<name>" (a reported point)
    };
    const Way ways[] = {
        {"details=" + file, "local", "fileDetailsCard", "ctrl+i", "Escape"},
        {"details=" + file, "local", "fileDetailsCard", "ctrl+i", "click:outside"},
        {"details=" + file, "local", "fileDetailsCard", "ctrl+i", "click:fileDetailsClose"},
        {"file-actions", "local", "resultActionsMenu", "ctrl+k", "Escape"},
        {"file-actions", "local", "resultActionsMenu", "ctrl+k", "ctrl+k"},
        {"file-actions", "local", "resultActionsMenu", "ctrl+k", "click:outside"},
        {"confirm", "local", "aiContextConfirmation", "", "Escape"},
        {"confirm", "local", "aiContextConfirmation", "", "click:aiContextCancel"},
        {"row=" + file, "local", "preview", "ctrl+y", "Escape"},
        {"row=" + file, "local", "preview", "ctrl+y", "ctrl+y"},
        {"row=" + file, "local", "preview", "ctrl+y", "click:outsidePreview"},
        {"engine-menu", "web", "engineMenu", "", "Escape"},
        {"engine-menu", "web", "engineMenu", "", "click:outside"},
        {"engine-menu", "web", "engineMenu", "", "click:webEngineControl"},
    };
    auto layerShown = [&](const Way& way) {
        if (way.layer == "preview") return state()["preview"] == "1";
        if (way.layer == "engineMenu") return state()["engineMenuOpen"] == "1";
        return shows(way.layer);
    };
    auto close = [&](const Way& way) {
        if (!way.close.starts_with("click:")) return press(way.close);
        const std::string at = state()["at:" + way.close.substr(6)];
        const auto comma = at.find(',');
        ASSERT_NE(comma, std::string::npos) << "no point reported for " << way.close;
        ASSERT_EQ(run({"xdotool", "mousemove", at.substr(0, comma), at.substr(comma + 1), "click", "1"}).first, 0);
    };
    auto running = [&] { return waitpid(children.front(), nullptr, WNOHANG) == 0; };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.layer + " closed by " + way.close);
        startHost({"--show", way.mode, "--scenario", way.scenario});
        ASSERT_TRUE(eventually([&] { return paletteHasKeyboard(); }));
        if (way.layer == "preview") {
            // Once the scenario's row is there: a fast host has the keyboard before it.
            ASSERT_TRUE(eventually([&] { return shows("resultRow"); }));
            press("ctrl+y");
        }
        ASSERT_TRUE(eventually([&] { return layerShown(way); }));
        if (way.layer == "aiContextConfirmation") {
            ASSERT_TRUE(stateHas("focus", "aiContextKeyboard"));
        }
        // The layer has the keyboard, and its opening (its place, the
        // panel's height, the fade) has come to rest before a key or a
        // button is aimed at it.
        // (The engine menu's own window has it while it is open.)
        ASSERT_TRUE(stateHas("keyboardAt", way.layer == "preview"      ? "preview"
                                           : way.layer == "engineMenu" ? "other"
                                                                       : "palette"));
        std::vector<std::string> moving = {"shown", "focus", "panelHeight", "opacity", "keyboardAt"};
        if (way.close.starts_with("click:")) {
            moving.push_back("at:" + way.close.substr(6));
            ASSERT_TRUE(eventually([&] { return !state()["at:" + way.close.substr(6)].empty(); }))
                << way.close << " is not where a click reaches it; the panel is " << state()["panelHeight"] << " high";
        }
        ASSERT_TRUE(settles(moving));
        if (!way.close.starts_with("click:")) {
            ASSERT_EQ(run({"xdotool", "mousemove", "1439", "899"}).first, 0);
        }
        const auto before = state();
        close(way);
        EXPECT_TRUE(eventually([&] { return !layerShown(way) || !running(); }))
            << "still shown; before the close: panel " << before.at("panelHeight") << ", aimed at "
            << (before.count("at:" + way.close.substr(6)) ? before.at("at:" + way.close.substr(6)) : "") << "; now: panel "
            << state()["panelHeight"] << ", focus " << state()["focus"];
        // The close animation and the layouts after it run out.
        EXPECT_TRUE(settles({"shown", "focus", "panelHeight", "opacity", "keyboardAt"}) || !running());
        ASSERT_TRUE(running()) << "the program ended as the layer closed";
        EXPECT_EQ(state()["visible"], "1") << "closing the layer hid the palette";
        if (!way.opener.empty()) {
            ASSERT_TRUE(eventually([&] { return queryFieldTakesKeys(); }))
                << "the keyboard is at " << state()["focus"] << " in " << state()["keyboardAt"];
            press(way.opener);
            EXPECT_TRUE(eventually([&] { return layerShown(way); })) << "it opens again";
            press("Escape");
            EXPECT_TRUE(eventually([&] { return !layerShown(way) || !running(); }));
            EXPECT_TRUE(settles({"shown", "focus", "panelHeight", "opacity", "keyboardAt"}) || !running());
            ASSERT_TRUE(running());
        }
        // Added to the query, or in place of it where the field selected it;
        // typed once the layer is gone and the field has the keyboard.
        ASSERT_TRUE(eventually([&] { return !layerShown(way) && queryFieldTakesKeys(); }))
            << "the keyboard is at " << state()["focus"] << " in " << state()["keyboardAt"] << "; shown: "
            << state()["shown"];
        const std::string query = state()["query"];
        type("q");
        EXPECT_TRUE(eventually([&] {
            const std::string now = state()["query"];
            return now == query + "q" || now == "q";
        })) << "typed text did not reach the query field; the keyboard is at " << state()["focus"];
        EXPECT_EQ(state()["qmlWarnings"], "0");
        TearDown();
        children.clear();
    }
}

// The question typed in AI mode and sent with Return reaches the service;
// the answer is drawn while it streams in (Markdown drawn as formatting,
// never as its marks) and the conversation ends completed.
TEST_F(PaletteEndToEndTest, AskedQuestionStreamsItsAnswerIntoTheConversation) {
    testing::ChatPeerProcess peer;
    startHost({"--show", "ai", "--chat-peer", peer.url("answer")});
    ASSERT_TRUE(stateHas("visible", "1"));
    ASSERT_TRUE(eventually([&] { return paletteOnScreen() && shows("aiEmptyState"); }));
    type("How do I merge two PDF files?");
    ASSERT_TRUE(stateHas("query", "How do I merge two PDF files?"));
    press("Return");

    std::string partial;
    EXPECT_TRUE(eventually([&] {
        auto now = state();
        partial = now["drawnAnswer"];
        return now["aiStream"] == "streaming" && !partial.empty() && !now["stopAt"].empty();
    })) << "no part of the answer was drawn while it streamed";
    ASSERT_TRUE(stateHas("aiStream", "completed")) << state()["aiFailure"];
    auto now = state();
    const std::string drawn = now["drawnAnswer"];
    EXPECT_GT(drawn.size(), partial.size());
    for (const char* part : {"You can merge them with qpdf:", "sudo apt install qpdf",
                             "qpdf --empty --pages a.pdf b.pdf -- out.pdf", "See the qpdf manual."}) {
        EXPECT_NE(drawn.find(part), std::string::npos) << part << " in " << drawn;
    }
    for (const char* mark : {"**", "```", "](", "`"}) EXPECT_EQ(drawn.find(mark), std::string::npos) << mark;
    EXPECT_TRUE(now["aiAnswer"].starts_with("You can merge them with **qpdf**:")) << now["aiAnswer"];
    EXPECT_EQ(now["query"], "") << "the sent question leaves the field";
    EXPECT_EQ(now["stopAt"], "") << "the stop button goes with the stream";
    EXPECT_EQ(now["qmlWarnings"], "0");

    const auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto body = nlohmann::json::parse(requests[0]["body"].get<std::string>());
    ASSERT_EQ(body["messages"].size(), 2u);
    EXPECT_EQ(body["messages"][1]["role"], "user");
    EXPECT_EQ(body["messages"][1]["content"], "How do I merge two PDF files?");
    EXPECT_EQ(body["stream"], true);
    EXPECT_FALSE(requests[0]["headers"].contains("authorization")) << "a local service gets no key";
}

// The footer's "停止生成" ends the answer mid-stream: what came before the stop
// stays, nothing more arrives, and the next question can be asked at once.
TEST_F(PaletteEndToEndTest, StopEndsTheAnswerMidStreamAndKeepsWhatCame) {
    testing::ChatPeerProcess peer;
    startHost({"--show", "ai", "--chat-peer", peer.url("drip")});
    ASSERT_TRUE(stateHas("visible", "1"));
    ASSERT_TRUE(eventually([&] { return paletteHasKeyboard(); }));
    type("hello");
    ASSERT_TRUE(stateHas("query", "hello"));
    press("Return");
    std::string stopAt;
    ASSERT_TRUE(eventually([&] {
        auto now = state();
        stopAt = now["stopAt"];
        return now["aiStream"] == "streaming" && now["drawnAnswer"].find("滴滴滴") != std::string::npos &&
               !stopAt.empty();
    })) << state()["aiStream"] << " " << state()["aiFailure"];

    const auto comma = stopAt.find(',');
    ASSERT_EQ(run({"xdotool", "mousemove", stopAt.substr(0, comma), stopAt.substr(comma + 1), "click", "1"}).first, 0);
    ASSERT_TRUE(stateHas("aiStream", "completed"));
    // Pieces received before the stop but not yet shown (at most 50 ms of
    // them) are added as the stream ends; nothing after that.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const std::string kept = state()["aiAnswer"];
    EXPECT_NE(kept.find("滴滴滴"), std::string::npos);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(state()["aiAnswer"], kept) << "a piece arrived after the stop";
    EXPECT_TRUE(stateHas("stopAt", ""));

    type("again");
    ASSERT_TRUE(stateHas("query", "again"));
    press("Return");
    EXPECT_TRUE(stateHas("aiStream", "streaming")) << state()["aiFailure"];
    EXPECT_TRUE(stateHas("aiMessages", "4"));
    EXPECT_EQ(peer.requests().size(), 2u);
    EXPECT_EQ(state()["qmlWarnings"], "0");
}

// A service that sends two pieces a moment apart and then falls silent: the
// second piece came while the conversation was still to be redrawn, and it
// is drawn all the same during the silence, not lost; when the silence ends
// the answer with the time-out, what came stays in the conversation.
TEST_F(PaletteEndToEndTest, APieceBeforeAStallIsDrawnAndOutlivesTheTimeOut) {
    testing::ChatPeerProcess peer;
    startHost({"--show", "ai", "--chat-peer", peer.url("pause"), "--chat-timeout", "4000", "--ask", "hello"});
    ASSERT_TRUE(stateHas("visible", "1"));
    EXPECT_TRUE(eventually([&] {
        auto now = state();
        return now["aiStream"] == "streaming" && now["drawnAnswer"].find("开始继续") != std::string::npos;
    })) << "while the service is silent the view draws: " << state()["drawnAnswer"];
    ASSERT_TRUE(stateHas("aiStream", "failed"));
    auto now = state();
    EXPECT_EQ(now["aiAnswer"], "开始继续");
    EXPECT_NE(now["drawnAnswer"].find("开始继续"), std::string::npos) << now["drawnAnswer"];
    EXPECT_NE(now["aiFailure"].find("超时"), std::string::npos) << now["aiFailure"];
    EXPECT_EQ(now["qmlWarnings"], "0");
}

// A text file found by name is handed to the AI from the actions menu: the
// sheet shows what would be sent and nothing leaves before Return confirms
// it; then the framed question with the file's text goes to the service and
// its answer streams in.
TEST_F(PaletteEndToEndTest, AFileGoesToTheAIOnlyAfterTheSheetIsConfirmed) {
    testing::TemporaryFolder chosen;
    std::ofstream(chosen / "quokka-notes.txt") << "Agenda: the quokka migration budget.\n";
    testing::ChatPeerProcess peer;
    startHost({"--index-folder", chosen.path().string(), "--chat-peer", peer.url("answer")});
    press("alt+space");
    ASSERT_TRUE(stateHas("visible", "1"));
    ASSERT_TRUE(eventually([&] { return paletteHasKeyboard(); }));
    type("quokka");
    ASSERT_TRUE(eventually([&] { return state()["titles"] == "quokka-notes.txt"; })) << state()["titles"];

    press("ctrl+k");
    ASSERT_TRUE(eventually([&] { return shows("resultActionsMenu") && state()["focus"] == "resultAction:primary"; }));
    for (int step = 0; step < 10 && state()["focus"] != "resultAction:sendToAI"; ++step) {
        const std::string before = state()["focus"];
        press("Down");
        eventually([&] { return state()["focus"] != before; });
    }
    ASSERT_EQ(state()["focus"], "resultAction:sendToAI");
    press("Return");
    ASSERT_TRUE(eventually([&] { return shows("aiContextConfirmation") && shows("aiContextPreview"); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(peer.requests().empty()) << "sent before the confirmation";

    press("Return");
    EXPECT_TRUE(stateHas("mode", "ai"));
    ASSERT_TRUE(stateHas("aiStream", "completed")) << state()["aiFailure"];
    EXPECT_FALSE(shows("aiContextConfirmation"));
    EXPECT_NE(state()["drawnAnswer"].find("qpdf --empty --pages a.pdf b.pdf -- out.pdf"), std::string::npos);
    const auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto body = nlohmann::json::parse(requests[0]["body"].get<std::string>());
    const std::string question = body["messages"].back()["content"].get<std::string>();
    EXPECT_NE(question.find("Agenda: the quokka migration budget."), std::string::npos) << question;
    EXPECT_NE(question.find("quokka-notes.txt"), std::string::npos) << question;
    EXPECT_EQ(state()["qmlWarnings"], "0");
}

}  // namespace
}  // namespace tavrin
