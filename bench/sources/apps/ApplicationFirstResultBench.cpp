// The first application result after a key, with 500 and with 50,000
// desktop entries, in one run and interleaved (500, 50,000, 500, ...):
//
//   tavrin_application_first_result [--rounds N] [--type-after MS] [--in-place]
//   tavrin_application_first_result --memory COUNT [--in-place]
//
// Each round "launches" a catalog as the application does (the start-up scan
// asked for on the catalog's serial executor, the background scan on its own
// one, over real desktop files generated into a temporary folder), "types"
// a query --type-after ms later (default 50) and reports:
//   first_ms   key until the first search that returns rows: the query is
//              asked again on each announcement, as the search model does;
//   scan_ms    launch until the whole list is published;
//   later_ms   one search over the whole list (typing after the scan).
// --in-place builds the catalog without a scan executor: the scan runs on
// the catalog's own executor and the key waits for all of it, which is how
// the catalog worked before it scanned in the background.
// --memory COUNT reports the resident memory before the scan and once the
// whole list is published, in a process of its own (run it once per size).
// Pin it (taskset -c 2-7) and quote the load average printed at the end.

#include "core/async/SerialExecutor.h"
#include "platform/linux/xdg/DesktopEntryLocator.h"
#include "sources/apps/ApplicationCatalog.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace tavrin;
using SteadyTime = std::chrono::steady_clock::time_point;

const char* const chineseWords[] = {"微信", "计算器", "浏览器", "笔记", "音乐", "相册", "邮件", "日历", "终端", "设计",
                                    "地图", "天气", "录音", "视频", "文档", "表格", "会议", "翻译", "词典", "下载"};
const char* const latinWords[] = {"Studio", "Player", "Editor", "Viewer", "Manager", "Chat", "Mail", "Notes",
                                  "Music", "Photo", "Code", "Terminal", "Office", "Reader", "Sync", "Cloud"};
const char* const categories[] = {"AudioVideo;Player;", "Development;IDE;", "Office;WordProcessor;", "Graphics;",
                                  "Network;Chat;", "Utility;", "System;TerminalEmulator;", "Education;"};

// COUNT desktop entries with translated names, generic names, keywords and
// categories, as a distribution's would look.
fs::path generateEntries(const fs::path& root, int count) {
    const fs::path folder = root / ("entries-" + std::to_string(count)) / "applications";
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        const std::string latin = std::string(latinWords[i % 16]) + " " + latinWords[(i / 16) % 16] + " " + std::to_string(i);
        std::ofstream(folder / ("org.example.app" + std::to_string(i) + ".desktop"))
            << "[Desktop Entry]\nType=Application\nName=" << latin << "\nName[zh_CN]=" << chineseWords[i % 20]
            << chineseWords[(i / 20) % 20] << i << "\nGenericName=" << latinWords[(i * 7) % 16] << " Tool\nGenericName[zh_CN]="
            << chineseWords[(i * 7) % 20] << "助手\nKeywords=" << latinWords[(i * 3) % 16] << ";" << latinWords[(i * 5) % 16]
            << ";\nCategories=" << categories[i % 8] << "\nExec=/usr/bin/example-app" << i << " %U\nIcon=example" << i << "\n";
    }
    return folder;
}

std::shared_ptr<platform::DesktopEntryLocator> locatorFor(const fs::path& folder) {
    return std::make_shared<platform::DesktopEntryLocator>(platform::DesktopEntryLocator::Options{
        .applicationFolders = {folder}, .locale = platform::LocaleNames("zh_CN.UTF-8"), .currentDesktops = {},
        .programExists = [](const std::string&) { return true; }});
}

double msSince(SteadyTime start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

long residentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

struct Round {
    double firstMs = 0;
    double scanMs = 0;
    double laterMs = 0;
};

// Runs `job` on `executor` and waits for its answer.
template <class Job>
auto onExecutor(Executor& executor, Job job) {
    std::promise<decltype(job())> answer;
    executor.post([&] { answer.set_value(job()); });
    return answer.get_future().get();
}

// One launch and one key, as the application sees them.
Round runRound(const fs::path& folder, std::size_t count, bool inPlace, std::chrono::milliseconds typeAfter, const char* query) {
    SerialExecutor catalogExecutor("bench-apps");
    SerialExecutor scanExecutor("bench-appscan");
    ApplicationCatalog catalog({.locator = locatorFor(folder),
                                .persistenceKey = [](std::string_view id) { return "sha256:" + std::string(id); },
                                .scanExecutor = inPlace ? nullptr : &scanExecutor});
    std::mutex mutex;
    std::condition_variable changed;
    bool typed = false, answered = false;
    SteadyTime keyAt{};
    Round round;

    // The search model's part: ask on the key, and again on each
    // announcement until rows come.
    auto ask = [&] {
        catalogExecutor.post([&] {
            {
                std::lock_guard lock(mutex);
                if (answered) return;
            }
            const bool found = !catalog.search(query, {}, {}, 30).empty();
            std::lock_guard lock(mutex);
            if (found && !answered) {
                answered = true;
                round.firstMs = msSince(keyAt);
                changed.notify_all();
            }
        });
    };
    catalog.setPublicationHandler([&] {
        std::lock_guard lock(mutex);
        if (typed && !answered) ask();
    });
    const SteadyTime launch = std::chrono::steady_clock::now();
    catalogExecutor.post([&] { catalog.scanApplications(); });
    std::this_thread::sleep_for(typeAfter);
    {
        std::lock_guard lock(mutex);
        typed = true;
        keyAt = std::chrono::steady_clock::now();
    }
    ask();
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return answered; });
    }
    while (onExecutor(catalogExecutor, [&] { return catalog.scanApplications()->size(); }) < count) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    round.scanMs = msSince(launch);
    const SteadyTime later = std::chrono::steady_clock::now();
    onExecutor(catalogExecutor, [&] { return catalog.search(query, {}, {}, 30).size(); });
    round.laterMs = msSince(later);
    scanExecutor.shutdown();
    catalogExecutor.shutdown();
    return round;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

int measureMemory(const fs::path& folder, std::size_t count, bool inPlace) {
    SerialExecutor scanExecutor("bench-appscan");
    ApplicationCatalog catalog({.locator = locatorFor(folder),
                                .persistenceKey = [](std::string_view id) { return "sha256:" + std::string(id); },
                                .scanExecutor = inPlace ? nullptr : &scanExecutor});
    // The matcher's tables and ICU's data, loaded by a search over nothing.
    ApplicationCatalog({.locator = nullptr}).search("studio 微信", {}, {}, 30);
    const long before = residentKiB();
    while (catalog.scanApplications()->size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    catalog.search("studio", {}, {}, 30);
    const long after = residentKiB();
    std::printf("entries=%zu mode=%s rss_before_kib=%ld rss_after_kib=%ld grew_kib=%ld per_entry_bytes=%.0f\n", count,
                inPlace ? "in-place" : "background", before, after, after - before,
                1024.0 * static_cast<double>(after - before) / static_cast<double>(count));
    scanExecutor.shutdown();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    long typeAfterMs = 50;
    bool inPlace = false;
    long memoryCount = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--rounds" && i + 1 < argc) rounds = std::atoi(argv[++i]);
        else if (arg == "--type-after" && i + 1 < argc) typeAfterMs = std::atol(argv[++i]);
        else if (arg == "--memory" && i + 1 < argc) memoryCount = std::atol(argv[++i]);
        else if (arg == "--in-place") inPlace = true;
        else {
            std::fprintf(stderr, "usage: %s [--rounds N] [--type-after MS] [--in-place] | --memory COUNT [--in-place]\n", argv[0]);
            return 2;
        }
    }
    char pattern[] = "/tmp/tavrin-appbench-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (made == nullptr) return 1;
    const fs::path root = made;
    int status = 0;
    if (memoryCount > 0) {
        const fs::path folder = generateEntries(root, static_cast<int>(memoryCount));
        status = measureMemory(folder, static_cast<std::size_t>(memoryCount), inPlace);
    } else {
        const std::size_t counts[] = {500, 50000};
        std::vector<fs::path> folders;
        for (const std::size_t count : counts) folders.push_back(generateEntries(root, static_cast<int>(count)));
        for (std::size_t k = 0; k < 2; ++k) {
            const SteadyTime start = std::chrono::steady_clock::now();
            const auto files = platform::desktopFiles(folders[k]);
            std::printf("entries=%zu listing_ms=%.1f (the folder listed and sorted, before the first batch)\n", files.size(),
                        msSince(start));
        }
        std::vector<Round> results[2];
        // Once each untimed: the page cache and ICU's data warm.
        for (std::size_t k = 0; k < 2; ++k) runRound(folders[k], counts[k], inPlace, std::chrono::milliseconds(typeAfterMs), "studio");
        for (int r = 0; r < rounds; ++r) {
            for (std::size_t k = 0; k < 2; ++k) {
                const Round round = runRound(folders[k], counts[k], inPlace, std::chrono::milliseconds(typeAfterMs), "studio");
                results[k].push_back(round);
                std::printf("round=%d entries=%zu first_ms=%.1f scan_ms=%.1f later_ms=%.2f\n", r + 1, counts[k], round.firstMs,
                            round.scanMs, round.laterMs);
            }
        }
        std::vector<double> first[2], scan[2], later[2];
        for (std::size_t k = 0; k < 2; ++k) {
            for (const Round& round : results[k]) {
                first[k].push_back(round.firstMs);
                scan[k].push_back(round.scanMs);
                later[k].push_back(round.laterMs);
            }
            std::printf("median entries=%zu mode=%s first_ms=%.1f (max %.1f) scan_ms=%.1f later_ms=%.2f\n", counts[k],
                        inPlace ? "in-place" : "background", median(first[k]),
                        *std::max_element(first[k].begin(), first[k].end()), median(scan[k]), median(later[k]));
        }
        std::printf("ratio 50000/500: first %.2f, scan %.1f, later %.1f\n", median(first[1]) / median(first[0]),
                    median(scan[1]) / median(scan[0]), median(later[1]) / median(later[0]));
    }
    double load[3] = {0, 0, 0};
    if (::getloadavg(load, 3) == 3) std::printf("load average: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    std::error_code error;
    fs::remove_all(root, error);
    return status;
}
