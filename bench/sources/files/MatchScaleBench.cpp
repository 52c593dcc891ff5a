// Matching at scale, keystroke by keystroke, on one thread.
//
//   tavrin_match_scale names COUNT [ROUNDS] [THREADS]
//       COUNT generated names (40 a folder) in the own directory index, fed
//       by a generated scan (no disk), searched as the palette searches it:
//       one search per keystroke of each typed word, 40 rows kept, on
//       THREADS search threads (default 1; 0: as the application runs it,
//       one per hardware thread, at most 8). Prints the index's build time,
//       then p50 and p95 of every keystroke's search, wall and processor
//       time (of every thread).
//   tavrin_match_scale paths COUNT [ROUNDS]
//       COUNT generated paths prepared as names, matched one by one with the
//       plain matcher and the best 40 kept (a bounded heap; the matcher is
//       asked only for verdicts worth the worst kept row), per keystroke;
//       and, beside it, the cost of sorting every match instead.
//
// Each word is typed ROUNDS times (default 5) in turn, one key at a time, as
// a user types it; the first key of a word follows the last of the one
// before. Targets (per keystroke): 250,000 names p95 <= 8 ms, 1,000,000 names
// p95 <= 16 ms.
#include "core/async/ManualExecutor.h"
#include "core/async/Spawn.h"
#include "core/text/Matcher.h"
#include "core/text/NameCorpus.h"
#include "sources/files/OwnDirectoryNameIndex.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tavrin {
namespace {

using SteadyClock = std::chrono::steady_clock;

// The typed words: a Latin word, pinyin, Chinese, initials, letters in order
// and a miss.
const char* const kWords[] = {"report", "xiangmu", "项目", "zsyh", "qtrly", "budget 2024", "zqxjv"};

double cpuMilliseconds(clockid_t clock) {
    timespec now{};
    ::clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t at = std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())));
    return values[at];
}

double loadAverage() {
    double load = 0;
    if (FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf", &load) != 1) load = 0;
        std::fclose(file);
    }
    return load;
}

// The prefixes a user types for `word`, one per key (whole UTF-8 characters).
std::vector<std::string> keystrokes(std::string_view word) {
    std::vector<std::string> typed;
    for (std::size_t i = 1; i <= word.size(); ++i) {
        if (i < word.size() && (static_cast<unsigned char>(word[i]) & 0xC0) == 0x80) continue;
        if (word[i - 1] == ' ') continue;  // a trailing space is trimmed: the same search
        typed.emplace_back(word.substr(0, i));
    }
    return typed;
}

struct Timings {
    std::vector<double> wall, cpu;
};

void report(const char* what, const Timings& all) {
    std::printf("%s: p50 %.2f ms, p95 %.2f ms; processor p50 %.2f ms, p95 %.2f ms\n", what, percentile(all.wall, 0.5),
                percentile(all.wall, 0.95), percentile(all.cpu, 0.5), percentile(all.cpu, 0.95));
}

void idle() { std::this_thread::sleep_for(std::chrono::microseconds(50)); }

template <class T>
T await(ManualExecutor& main, Task<T> task) {
    std::optional<T> result;
    auto handle = spawn(main, [&]() -> Task<> { result.emplace(co_await std::move(task)); });
    while (!handle.isDone()) {
        if (main.runUntilIdle() == 0) idle();
    }
    return std::move(*result);
}

void await(ManualExecutor& main, Task<void> task) {
    auto handle = spawn(main, std::move(task));
    while (!handle.isDone()) {
        if (main.runUntilIdle() == 0) idle();
    }
}

// A scan that hands over generated names, 40 a folder, on four workers.
DirectoryScanOperation generatedScan(const std::vector<std::string>& names) {
    return [&names](const DirectoryScanRequest&, const std::function<bool(std::string_view, std::string_view)>&,
                    const std::function<bool(std::size_t, const DirectoryScanEntry&)>& visit,
                    const CancellationToken&) {
        constexpr std::size_t workers = 4;
        std::vector<std::thread> threads;
        const std::size_t step = (names.size() + workers - 1) / workers;
        for (std::size_t worker = 0; worker < workers; ++worker) {
            threads.emplace_back([&, worker] {
                std::string path;
                for (std::size_t i = worker * step; i < std::min(names.size(), (worker + 1) * step); ++i) {
                    path = "/generated/folder-" + std::to_string(i / 40) + "/" + names[i];
                    DirectoryScanEntry entry{.path = path,
                                             .name = std::string_view(path).substr(path.size() - names[i].size()),
                                             .isDirectory = false,
                                             .hasAttributes = true,
                                             .size = static_cast<std::int64_t>(i),
                                             .modifiedNanoseconds = static_cast<std::int64_t>(i) * 1'000'000'000,
                                             .device = 1,
                                             .inode = i + 1,
                                             .tags = {}};
                    visit(worker, entry);
                }
            });
        }
        for (auto& thread : threads) thread.join();
    };
}

int names(std::size_t count, int rounds, std::size_t threads) {
    const std::vector<std::string> generated = bench::makeNameCorpus(count);
    ManualExecutor main;
    OwnDirectoryNameIndex index(
        {.scan = generatedScan(generated), .limit = 100'000'000, .searchThreads = threads});
    await(main, index.configureRoots({Url::fromFilePath("/generated")}, {}));
    const auto buildStart = SteadyClock::now();
    const double buildCpu = cpuMilliseconds(CLOCK_PROCESS_CPUTIME_ID);
    await(main, index.prepareIfNeeded());
    std::printf("index of %zu generated names (load average %.1f): built in %.0f ms, processor %.0f ms (4 workers)\n",
                count, loadAverage(), std::chrono::duration<double, std::milli>(SteadyClock::now() - buildStart).count(),
                cpuMilliseconds(CLOCK_PROCESS_CPUTIME_ID) - buildCpu);

    Timings all;
    for (const char* word : kWords) {
        Timings typed;
        std::size_t rows = 0;
        const std::vector<std::string> keys = keystrokes(word);
        std::vector<Timings> perKey(keys.size());
        for (int round = 0; round < rounds; ++round) {
            for (std::size_t k = 0; k < keys.size(); ++k) {
                const std::string& key = keys[k];
                const auto start = SteadyClock::now();
                const double startCpu = cpuMilliseconds(CLOCK_PROCESS_CPUTIME_ID);
                rows = await(main, index.searchNames(key, nullptr, {}, {}, 40)).size();
                typed.cpu.push_back(cpuMilliseconds(CLOCK_PROCESS_CPUTIME_ID) - startCpu);
                typed.wall.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count());
                perKey[k].cpu.push_back(typed.cpu.back());
                perKey[k].wall.push_back(typed.wall.back());
            }
        }
        all.wall.insert(all.wall.end(), typed.wall.begin(), typed.wall.end());
        all.cpu.insert(all.cpu.end(), typed.cpu.begin(), typed.cpu.end());
        const std::string label = "  \"" + std::string(word) + "\" (" + std::to_string(rows) + " rows at the last key)";
        report(label.c_str(), typed);
        std::printf("    processor p50 per key:");
        for (std::size_t k = 0; k < keys.size(); ++k) std::printf(" %s %.2f", keys[k].c_str(), percentile(perKey[k].cpu, 0.5));
        std::printf("\n");
    }
    std::printf("load average %.1f; search threads %s\n", loadAverage(),
                threads == 0 ? "one per hardware thread (at most 8)" : std::to_string(threads).c_str());
    report("every keystroke", all);
    return 0;
}

// Generated paths: a home, two folders named like files and the name.
std::vector<std::string> makePaths(std::size_t count) {
    const std::vector<std::string> parts = bench::makeNameCorpus(count + 4096, 11);
    std::vector<std::string> paths;
    paths.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& top = parts[count + (i / 997) % 2048];
        const std::string& middle = parts[count + 2048 + (i / 37) % 2048];
        paths.push_back("/home/lin/" + top + "/" + middle + "/" + parts[i]);
    }
    return paths;
}

struct Kept {
    int value;
    std::uint32_t position;
};
bool better(const Kept& a, const Kept& b) { return a.value != b.value ? a.value > b.value : a.position < b.position; }

int paths(std::size_t count, int rounds) {
    const std::vector<std::string> generated = makePaths(count);
    (void)SearchTextProfile::forName("预热 warm-up.txt");
    const auto buildStart = SteadyClock::now();
    const double buildCpu = cpuMilliseconds(CLOCK_THREAD_CPUTIME_ID);
    std::vector<SearchTextProfile> profiles;
    profiles.reserve(count);
    for (const auto& path : generated) profiles.push_back(SearchTextProfile::forName(path));
    std::printf("%zu generated paths (load average %.1f), %.0f bytes on average: prepared in %.0f ms, processor %.0f "
                "ms (one thread)\n",
                count, loadAverage(), [&] {
                    double bytes = 0;
                    for (const auto& path : generated) bytes += static_cast<double>(path.size());
                    return bytes / static_cast<double>(count);
                }(),
                std::chrono::duration<double, std::milli>(SteadyClock::now() - buildStart).count(),
                cpuMilliseconds(CLOCK_THREAD_CPUTIME_ID) - buildCpu);

    Timings all, sortedAll;
    std::vector<Kept> heap, every;
    for (const char* word : kWords) {
        Timings typed, sorted;
        std::size_t matched = 0;
        for (int round = 0; round < rounds; ++round) {
            for (const auto& key : keystrokes(word)) {
                // The best 40 kept in a bounded heap, worst on top.
                auto start = SteadyClock::now();
                double startCpu = cpuMilliseconds(CLOCK_THREAD_CPUTIME_ID);
                const PreparedSearchQuery query = PreparedSearchQuery::make(key);
                heap.clear();
                every.clear();
                for (std::uint32_t i = 0; i < profiles.size(); ++i) {
                    // Only a verdict worth the worst kept row can be kept.
                    const int atLeast = heap.size() < 40 ? 0 : heap.front().value;
                    const auto verdict = matchVerdict(query, profiles[i].view(), atLeast);
                    if (!verdict) continue;
                    const Kept kept{verdict->value, i};
                    if (heap.size() < 40) {
                        heap.push_back(kept);
                        std::push_heap(heap.begin(), heap.end(), better);
                    } else if (better(kept, heap.front())) {
                        std::pop_heap(heap.begin(), heap.end(), better);
                        heap.back() = kept;
                        std::push_heap(heap.begin(), heap.end(), better);
                    }
                }
                std::sort(heap.begin(), heap.end(), better);
                typed.cpu.push_back(cpuMilliseconds(CLOCK_THREAD_CPUTIME_ID) - startCpu);
                typed.wall.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count());
                // What sorting every match would add instead (the matches
                // gathered untimed).
                for (std::uint32_t i = 0; i < profiles.size(); ++i) {
                    if (const auto verdict = matchVerdict(query, profiles[i].view())) every.push_back({verdict->value, i});
                }
                matched = every.size();
                start = SteadyClock::now();
                startCpu = cpuMilliseconds(CLOCK_THREAD_CPUTIME_ID);
                std::sort(every.begin(), every.end(), better);
                sorted.cpu.push_back(cpuMilliseconds(CLOCK_THREAD_CPUTIME_ID) - startCpu);
                sorted.wall.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count());
            }
        }
        all.wall.insert(all.wall.end(), typed.wall.begin(), typed.wall.end());
        all.cpu.insert(all.cpu.end(), typed.cpu.begin(), typed.cpu.end());
        sortedAll.wall.insert(sortedAll.wall.end(), sorted.wall.begin(), sorted.wall.end());
        sortedAll.cpu.insert(sortedAll.cpu.end(), sorted.cpu.begin(), sorted.cpu.end());
        const std::string label = "  \"" + std::string(word) + "\" (" + std::to_string(matched) + " matches at the last key)";
        report(label.c_str(), typed);
    }
    std::printf("load average %.1f\n", loadAverage());
    report("every keystroke, best 40 kept", all);
    report("sorting every match instead (added)", sortedAll);
    return 0;
}

}  // namespace
}  // namespace tavrin

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: tavrin_match_scale names|paths COUNT [ROUNDS] [THREADS]\n";
        return 2;
    }
    const std::string mode = argv[1];
    const std::size_t count = std::stoul(argv[2]);
    const int rounds = argc > 3 ? std::max(1, std::stoi(argv[3])) : 5;
    if (mode == "names") return tavrin::names(count, rounds, argc > 4 ? std::stoul(argv[4]) : 1);
    if (mode == "paths") return tavrin::paths(count, rounds);
    std::cerr << "unknown mode\n";
    return 2;
}
