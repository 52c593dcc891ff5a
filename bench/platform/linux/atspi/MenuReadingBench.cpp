// Reading the whole menu tree of a program with 300 menu items through the
// accessibility bus, as a refresh of the menu command cache does (finding
// the menu bar, then walking it). Target: under 150 ms. The walk runs on
// the accessibility thread, so typing never waits for it.
//
//   bash scripts/with-peers.sh build/release/bench/platform/linux/atspi/tavrin_menu_reading_bench
#include "platform/linux/atspi/AtspiAccessibleMenus.h"
#include "sources/commands/AccessibleMenuCommandProvider.h"

#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

int run(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return child;
}

void switchAccessibility(bool on) {
    const pid_t child = run({"gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus",
                             "--method", "org.freedesktop.DBus.Properties.Set", "org.a11y.Status", "IsEnabled",
                             on ? "<true>" : "<false>"});
    if (child > 0) waitpid(child, nullptr, 0);
}

std::size_t readMenus(tavrin::platform::AtspiAccessibleMenus& menus, pid_t peer) {
    auto done = std::make_shared<std::promise<std::size_t>>();
    auto answer = done->get_future();
    menus.executor().post([done, &menus, peer] {
        std::size_t count = 0;
        if (auto bar = menus.menuBar(peer)) count = tavrin::AccessibleMenuCommandProvider::menuCommands(*bar, peer).size();
        done->set_value(count);
    });
    return answer.get();
}

void BM_ReadMenusOf300Items(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("run under scripts/with-peers.sh");
        return;
    }
    switchAccessibility(true);
    const auto folder = std::filesystem::temp_directory_path() / ("lomantis-menu-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const pid_t peer = run({MENU_PEER, (folder / "record").string(), (folder / "text").string(),
                            (folder / "ready").string(), "300"});
    for (int i = 0; i < 200 && !std::filesystem::exists(folder / "ready"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    {
        tavrin::platform::AtspiAccessibleMenus menus;
        std::size_t count = 0;
        for (int i = 0; i < 100 && count == 0; ++i) {
            count = readMenus(menus, peer);
            if (count == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (count < 300) state.SkipWithError("the peer's menus could not be read");
        for (auto _ : state) benchmark::DoNotOptimize(count = readMenus(menus, peer));
        state.counters["commands"] = double(count);
    }
    kill(peer, SIGTERM);
    waitpid(peer, nullptr, 0);
    std::filesystem::remove_all(folder);
    switchAccessibility(false);
}
BENCHMARK(BM_ReadMenusOf300Items)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
