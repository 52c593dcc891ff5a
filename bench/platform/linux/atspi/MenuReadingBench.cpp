// Reading the whole menu tree of a program with 300 menu items through the
// accessibility bus, as a refresh of the menu command cache does (finding
// the menu bar, then walking it). Target: under 150 ms. The walk runs on
// the accessibility thread, so typing never waits for it. Besides the wall
// time, each read reports the processor time it cost this process
// ("cpu_ms", all threads) and the peer program that answers ("peer_cpu_ms");
// a second benchmark finds the menu bar only.
//
//   bash scripts/with-peers.sh build/release/bench/platform/linux/atspi/tavrin_menu_reading_bench
#include "platform/linux/atspi/AtspiAccessibleMenus.h"
#include "sources/commands/AccessibleMenuCommandProvider.h"

#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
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

std::size_t readMenus(tavrin::platform::AtspiAccessibleMenus& menus, pid_t peer, bool walk = true) {
    auto done = std::make_shared<std::promise<std::size_t>>();
    auto answer = done->get_future();
    menus.executor().post([done, &menus, peer, walk] {
        std::size_t count = 0;
        if (auto bar = menus.menuBar(peer)) {
            count = walk ? tavrin::AccessibleMenuCommandProvider::menuCommands(*bar, peer).size() : 1;
        }
        done->set_value(count);
    });
    return answer.get();
}

// Processor time in milliseconds: this process (every thread), and a child
// from its /proc entry (user + system).
double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}
double childCpuMs(pid_t child) {
    std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto end = text.rfind(')');
    if (end == std::string::npos) return 0;
    std::istringstream fields(text.substr(end + 2));
    std::string field;
    double ticks = 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index >= 14) ticks += std::stod(field);
    }
    return ticks * 1e3 / double(sysconf(_SC_CLK_TCK));
}

void readMenusOf300Items(benchmark::State& state, bool walk) {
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
        const double cpuBefore = processCpuMs(), peerBefore = childCpuMs(peer);
        for (auto _ : state) benchmark::DoNotOptimize(count = readMenus(menus, peer, walk));
        const double reads = double(state.iterations());
        state.counters["commands"] = double(count);
        state.counters["cpu_ms"] = (processCpuMs() - cpuBefore) / reads;
        state.counters["peer_cpu_ms"] = (childCpuMs(peer) - peerBefore) / reads;
    }
    kill(peer, SIGTERM);
    waitpid(peer, nullptr, 0);
    std::filesystem::remove_all(folder);
    switchAccessibility(false);
}
void BM_ReadMenusOf300Items(benchmark::State& state) { readMenusOf300Items(state, true); }
void BM_FindMenuBar(benchmark::State& state) { readMenusOf300Items(state, false); }
BENCHMARK(BM_ReadMenusOf300Items)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_FindMenuBar)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
