// The own directory index on a generated tree: how long a scan of cached
// metadata takes and what it keeps per name, how long a name search takes,
// and how soon after the watcher's quiet period a new file can be found.
// bench/files-compare.sh runs it beside fd and plocate on the same tree.
//
//   tavrin_directory_index_bench make ROOT COUNT
//       makes COUNT names (files and folders, 40 a folder, Latin, Chinese
//       and numbered names) below ROOT
//   tavrin_directory_index_bench scan ROOT [RUNS] [INNER...]
//       the median of RUNS (default 5) scans after a warm-up scan, with the
//       bytes kept per name besides the names' own bytes; INNER: folders
//       below ROOT added as roots of their own (as the default locations
//       add the user folders beside home)
//   tavrin_directory_index_bench search ROOT [LIMIT] [THREADS] [QUERY]
//       p50 and p95 of searchNames over the first LIMIT (default 250000)
//       names, per query kind, on THREADS threads (default 1: the target is
//       for one core); QUERY: only that one of the queries (for profiles)
//   tavrin_directory_index_bench watch ROOT
//       the time from the watcher's report to the first search that finds a
//       file created below ROOT (the quiet period itself excluded), the
//       report applied to the index as the application applies it, with the
//       application's item limit (250,000 names)
//
// A scan's figure is the time until the names are searchable (the walk
// reads no attributes); the time until the sizes, dates and tags read in the
// background are in the list follows it.
//
// Targets: scan of 1,000,000 names under 1.0 s; under 64 bytes a name
// besides the names (the entry table, sketches and folder table: the first
// figure of the memory line); search p95 under 8 ms over 250,000 names; a new file
// found within 50 ms of the report.
#include "core/async/ManualExecutor.h"
#include "core/async/Spawn.h"
#include "platform/linux/inotify/InotifyTreeWatch.h"
#include "sources/files/OwnDirectoryNameIndex.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tavrin {
namespace {

using SteadyClock = std::chrono::steady_clock;

const char* const latin[] = {"report", "budget", "notes", "invoice", "photo", "draft", "summary", "plan",
                             "meeting", "design", "archive", "backup", "project", "travel", "receipt", "slides"};
const char* const chinese[] = {"报告", "预算", "笔记", "发票", "照片", "草稿", "总结", "计划",
                               "会议", "设计", "归档", "备份", "项目", "旅行", "收据", "演示"};
const char* const extensions[] = {".pdf", ".txt", ".md", ".docx", ".xlsx", ".jpg", ".png", ".zip"};

std::string nameFor(std::size_t i) {
    std::string name = (i % 3 == 0) ? std::string(chinese[i % 16]) + chinese[(i / 16) % 16]
                                    : std::string(latin[i % 16]) + "-" + latin[(i / 16) % 16];
    name += " " + std::to_string(i);
    return name;
}

int make(const std::filesystem::path& root, std::size_t count) {
    // Breadth first: each folder holds 40 entries, 4 of them folders.
    std::vector<std::filesystem::path> folders{root};
    std::filesystem::create_directories(root);
    std::size_t made = 0, next = 0;
    while (made < count && next < folders.size()) {
        const auto folder = folders[next++];
        for (int e = 0; e < 40 && made < count; ++e, ++made) {
            if (e < 4) {
                auto sub = folder / nameFor(made);
                ::mkdir(sub.c_str(), 0755);
                folders.push_back(std::move(sub));
            } else {
                auto file = folder / (nameFor(made) + extensions[made % 8]);
                const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
                if (fd >= 0) ::close(fd);
            }
        }
    }
    std::printf("made %zu names below %s\n", made, root.c_str());
    return 0;
}

// Waiting for the index's threads: a sleep, not a spin, so the bench's own
// thread takes next to no processor time from the work it measures; short at
// first (a search answers within milliseconds), longer after 20 ms (a scan
// takes seconds, and every wake-up is processor time of this process).
void idle(int& waits) { std::this_thread::sleep_for(std::chrono::microseconds(++waits < 200 ? 100 : 2000)); }

template <class T>
T await(ManualExecutor& main, Task<T> task) {
    std::optional<T> result;
    auto handle = spawn(main, [&]() -> Task<> { result.emplace(co_await std::move(task)); });
    int waits = 0;
    while (!handle.isDone()) {
        if (main.runUntilIdle() == 0) idle(waits);
    }
    return std::move(*result);
}

void await(ManualExecutor& main, Task<void> task) {
    auto handle = spawn(main, std::move(task));
    int waits = 0;
    while (!handle.isDone()) {
        if (main.runUntilIdle() == 0) idle(waits);
    }
}

// Processor time of the whole process (the index's threads are idle but
// for the work measured).
double processorMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The process's processor time in user space and in the kernel, in
// seconds: a scan's own code runs in the first, its system calls in the
// second (which the others' work on a shared machine swings the most).
std::pair<double, double> userAndSystemSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

std::size_t heapInUse() {
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const std::size_t at = std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())));
    return values[at];
}

int scan(const std::filesystem::path& root, int runs, const std::vector<std::string>& inner) {
    ManualExecutor main;
    std::vector<double> seconds, attributeSeconds, processorSeconds, userSeconds, systemSeconds;
    std::size_t items = 0;
    for (int run = 0; run <= runs; ++run) {
        const std::size_t before = heapInUse();
        OwnDirectoryNameIndex index({.scan = fileSystemDirectoryScan(), .limit = 100'000'000});
        std::vector<Url> roots{Url::fromFilePath(root.string())};
        for (const auto& folder : inner) roots.push_back(Url::fromFilePath(folder));
        await(main, index.configureRoots(std::move(roots), {}));
        const auto start = SteadyClock::now();
        const double startProcessor = processorMilliseconds();
        const auto [startUser, startSystem] = userAndSystemSeconds();
        await(main, index.prepareIfNeeded());
        const double elapsed = std::chrono::duration<double>(SteadyClock::now() - start).count();
        const auto [endUser, endSystem] = userAndSystemSeconds();
        const double endProcessor = processorMilliseconds();
        await(main, index.attributesRead());
        const double withAttributes = std::chrono::duration<double>(SteadyClock::now() - start).count();
        if (run == 0) continue;  // the warm-up fills the kernel's caches
        seconds.push_back(elapsed);
        attributeSeconds.push_back(withAttributes);
        processorSeconds.push_back((endProcessor - startProcessor) / 1e3);
        userSeconds.push_back(endUser - startUser);
        systemSeconds.push_back(endSystem - startSystem);
        if (run == runs) {
            const std::size_t heap = heapInUse() - before;
            const std::size_t overhead = await(main, index.overheadBytes());
            const std::size_t pool = await(main, index.poolBytes());
            const auto all = await(main, index.installedItems());
            items = all.size();
            std::size_t nameBytes = 0, profileBytes = 0;
            for (const auto& item : all) {
                nameBytes += item.title.size();
                profileBytes += item.searchProfile.textualUTF8().size() + item.searchProfile.phoneticUTF8().size();
            }
            std::printf("scan: %zu names, median %.3f s (%.0f names/s) until the names are searchable; processor "
                        "time of all threads %.3f s (user %.3f s, system %.3f s)\n",
                        items, percentile(seconds, 0.5), static_cast<double>(items) / percentile(seconds, 0.5),
                        percentile(processorSeconds, 0.5), percentile(userSeconds, 0.5),
                        percentile(systemSeconds, 0.5));
            std::printf("attributes: sizes, dates and tags read, median %.3f s after the scan's start\n",
                        percentile(attributeSeconds, 0.5));
            const auto perName = [&](std::size_t bytes) {
                return static_cast<double>(bytes) / static_cast<double>(items);
            };
            std::printf("memory: entries, sketches and folder table %.1f B/name; pool of names and prepared "
                        "texts %.1f B/name (name bytes %.1f, folded and pinyin texts %.1f before sharing); heap of "
                        "the index %.1f B/name\n",
                        perName(overhead), perName(pool), perName(nameBytes), perName(profileBytes), perName(heap));
        }
    }
    return 0;
}

int search(const std::filesystem::path& root, std::size_t limit, std::size_t threads, const std::string& only) {
    ManualExecutor main;
    OwnDirectoryNameIndex index({.scan = fileSystemDirectoryScan(), .limit = limit, .searchThreads = threads});
    await(main, index.configureRoots({Url::fromFilePath(root.string())}, {}));
    await(main, index.prepareIfNeeded());
    const auto count = await(main, index.installedItems()).size();
    struct Query {
        const char* kind;
        const char* text;
    };
    const Query queries[] = {{"prefix", "rep"},          {"word", "budget"},     {"number", "12345"},
                             {"chinese", "报告"},         {"pinyin", "baogao"},   {"initials", "bg"},
                             {"in-order", "rprtbdg"},    {"typo", "reoprt"},     {"miss", "zzqx"},
                             {"two-words", "travel plan"}};
    std::vector<double> all, allProcessor;
    std::printf("search over %zu names (%zu thread%s); wall time, and processor time (which a loaded machine "
                "inflates less):\n",
                count, threads, threads == 1 ? "" : "s");
    for (const auto& query : queries) {
        if (!only.empty() && only != query.text) continue;
        std::vector<double> times, processor;
        for (int i = 0; i < 30; ++i) {
            const auto start = SteadyClock::now();
            const double startProcessor = processorMilliseconds();
            auto rows = await(main, index.searchNames(query.text, nullptr, {}, {}, 40));
            processor.push_back(processorMilliseconds() - startProcessor);
            times.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count());
        }
        all.insert(all.end(), times.begin(), times.end());
        allProcessor.insert(allProcessor.end(), processor.begin(), processor.end());
        std::printf("  %-10s %-12s p50 %6.2f ms  p95 %6.2f ms   processor p50 %6.2f ms  p95 %6.2f ms\n", query.kind,
                    query.text, percentile(times, 0.5), percentile(times, 0.95), percentile(processor, 0.5),
                    percentile(processor, 0.95));
    }
    std::printf("  processor: p50 %.2f ms, p95 %.2f ms\n", percentile(allProcessor, 0.5),
                percentile(allProcessor, 0.95));
    std::printf("  all queries: p50 %.2f ms, p95 %.2f ms\n", percentile(all, 0.5), percentile(all, 0.95));
    return 0;
}

int watch(const std::filesystem::path& root) {
    ManualExecutor main;
    // The application's item limit: a tree of 250,000 names or more fills
    // the list, and a change must be patched in at the limit too.
    OwnDirectoryNameIndex index({.scan = fileSystemDirectoryScan(), .limit = DirectoryNameIndex::itemLimit});
    await(main, index.configureRoots({Url::fromFilePath(root.string())}, {}));
    await(main, index.prepareIfNeeded());
    const auto items = await(main, index.installedItems()).size();

    std::mutex mutex;
    std::condition_variable reported;
    std::optional<SteadyClock::time_point> reportTime;
    std::vector<std::string> changed;
    platform::InotifyTreeWatch watcher({});
    watcher.watch({root.string()}, [&](std::vector<std::string> paths) {
        std::lock_guard lock(mutex);
        reportTime = SteadyClock::now();
        changed = std::move(paths);
        reported.notify_all();
    });
    const auto folders = watcher.watchedFolderCount();
    // The report is applied as the application applies it: the reported
    // entries patched into the list, a full rescan only when the index
    // cannot patch it.
    auto waitAndApply = [&] {
        std::vector<std::string> paths;
        {
            std::unique_lock lock(mutex);
            reported.wait(lock, [&] { return reportTime.has_value(); });
            paths = std::move(changed);
        }
        const double startProcessor = processorMilliseconds();
        bool patched = await(main, index.applyChanges(std::move(paths)));
        if (!patched) {
            await(main, index.invalidate());
            await(main, index.prepareIfNeeded());
        }
        return std::pair{patched, processorMilliseconds() - startProcessor};
    };
    std::vector<double> latencies, processor;
    int rescans = 0;
    for (int round = 0; round < 7; ++round) {
        {
            std::lock_guard lock(mutex);
            reportTime.reset();
        }
        // Alternately at the top and deep in the tree.
        const auto folder = round % 2 == 0 ? root : std::filesystem::path(root) / nameFor(0) / nameFor(40);
        const std::string name = "fresh-arrival-" + std::to_string(round) + ".txt";
        std::ofstream(folder / name) << "new";
        const auto [patched, cost] = waitAndApply();
        rescans += patched ? 0 : 1;
        for (;;) {
            auto rows = await(main, index.searchNames(name, nullptr, {}, {}, 1));
            if (!rows.empty() && rows[0].title == name) break;
        }
        latencies.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - *reportTime).count());
        processor.push_back(cost);
        {
            std::lock_guard lock(mutex);
            reportTime.reset();
        }
        std::filesystem::remove(folder / name);
        waitAndApply();  // the removal's own report
    }
    std::printf("watch: %zu names in %zu folders; found after the report: median %.1f ms, worst %.1f ms; processor "
                "time of the update median %.1f ms; %d of %zu reports needed a full rescan\n",
                items, folders, percentile(latencies, 0.5), percentile(latencies, 1.0), percentile(processor, 0.5),
                rescans, latencies.size());
    return 0;
}

}  // namespace
}  // namespace tavrin

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: tavrin_directory_index_bench make ROOT COUNT | scan ROOT [RUNS] [INNER...] | search ROOT [LIMIT] [THREADS] [QUERY] | "
                     "watch ROOT\n";
        return 2;
    }
    const std::string command = argv[1];
    const std::filesystem::path root = argv[2];
    if (command == "make" && argc > 3) return tavrin::make(root, std::stoul(argv[3]));
    if (command == "scan") {
        return tavrin::scan(root, argc > 3 ? std::stoi(argv[3]) : 5,
                            std::vector<std::string>(argv + std::min(argc, 4), argv + argc));
    }
    if (command == "search") {
        return tavrin::search(root, argc > 3 ? std::stoul(argv[3]) : 250000, argc > 4 ? std::stoul(argv[4]) : 1,
                              argc > 5 ? argv[5] : "");
    }
    if (command == "watch") return tavrin::watch(root);
    std::cerr << "unknown command\n";
    return 2;
}
