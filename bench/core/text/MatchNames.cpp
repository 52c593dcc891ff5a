// tavrin_match_names NAMES QUERIES [ROUNDS]
// tavrin_match_names --generate COUNT      (writes the benchmark name corpus)
// tavrin_match_names --serve NAMES         (answers queries read one a line)
//
// Prepares a profile for each line of NAMES, then matches every line of
// QUERIES against all of them ROUNDS times (default 5) on one core, the work
// `fzf --filter` does for one query. Prints, one "key value" per line:
//   query_ms (median over rounds, one line per query in order), names,
//   build_ms, heap_bytes_per_profile, match_ms_median (the query medians
//   summed), matched (names matched by all queries, one round).
// bench/fzf-compare.sh runs it beside fzf.
//
// --serve prepares the names, prints "ready NAMES BUILD_MS BUILD_CPU_MS
// HEAP_BYTES_PER_PROFILE", then for every query line it reads, matches all
// profiles on one thread keeping the best 40 (as a list shows them: a
// bounded heap, the matcher asked only for verdicts worth the worst kept
// row) and prints "WALL_MS CPU_MS MATCHED_KEPT". bench/fzf-interactive.py
// types into it and into a running fzf key by key, in turn.

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "core/text/Matcher.h"
#include "core/text/NameCorpus.h"

namespace {

std::vector<std::string> readLines(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double threadCpuMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct Kept {
    int value;
    std::uint32_t position;
};
bool better(const Kept& a, const Kept& b) { return a.value != b.value ? a.value > b.value : a.position < b.position; }

// The best `limit` names for `text`, best first.
std::vector<Kept> bestMatches(const std::string& text, const std::vector<tavrin::SearchTextProfile>& profiles,
                              std::size_t limit) {
    const auto query = tavrin::PreparedSearchQuery::make(text);
    std::vector<Kept> heap;  // worst on top
    for (std::uint32_t i = 0; i < profiles.size(); ++i) {
        const int atLeast = heap.size() < limit ? 0 : heap.front().value;
        const auto verdict = tavrin::matchVerdict(query, profiles[i].view(), atLeast);
        if (!verdict) continue;
        const Kept kept{verdict->value, i};
        if (heap.size() < limit) {
            heap.push_back(kept);
            std::push_heap(heap.begin(), heap.end(), better);
        } else if (better(kept, heap.front())) {
            std::pop_heap(heap.begin(), heap.end(), better);
            heap.back() = kept;
            std::push_heap(heap.begin(), heap.end(), better);
        }
    }
    std::sort(heap.begin(), heap.end(), better);
    return heap;
}

int serve(const char* path) {
    const std::vector<std::string> names = readLines(path);
    (void)tavrin::SearchTextProfile::forName("预热 warm-up カメラ.txt");
    const std::size_t heapBefore = mallinfo2().uordblks + mallinfo2().hblkhd;
    const auto buildStart = std::chrono::steady_clock::now();
    const double buildCpu = threadCpuMilliseconds();
    std::vector<tavrin::SearchTextProfile> profiles;
    profiles.reserve(names.size());
    for (const auto& name : names) profiles.push_back(tavrin::SearchTextProfile::forName(name));
    const double buildMs = millisecondsSince(buildStart);
    const double buildCpuMs = threadCpuMilliseconds() - buildCpu;
    const std::size_t heapAfter = mallinfo2().uordblks + mallinfo2().hblkhd;
    std::printf("ready %zu %.1f %.1f %.1f\n", names.size(), buildMs, buildCpuMs,
                static_cast<double>(heapAfter - heapBefore) / static_cast<double>(std::max<std::size_t>(1, names.size())));
    std::fflush(stdout);
    for (std::string line; std::getline(std::cin, line);) {
        const auto start = std::chrono::steady_clock::now();
        const double cpu = threadCpuMilliseconds();
        const std::size_t kept = bestMatches(line, profiles, 40).size();
        std::printf("%.3f %.3f %zu\n", millisecondsSince(start), threadCpuMilliseconds() - cpu, kept);
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--generate") {
        for (const auto& name : tavrin::bench::makeNameCorpus(static_cast<std::size_t>(std::atoll(argv[2])))) {
            std::printf("%s\n", name.c_str());
        }
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "--serve") return serve(argv[2]);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s NAMES QUERIES [ROUNDS]\n", argv[0]);
        return 2;
    }
    const std::vector<std::string> names = readLines(argv[1]);
    const std::vector<std::string> queries = readLines(argv[2]);
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    if (names.empty() || queries.empty()) {
        std::fprintf(stderr, "no names or no queries\n");
        return 2;
    }

    // Load the reading table and ICU's transforms first, so that only the
    // profiles themselves are counted.
    (void)tavrin::SearchTextProfile::forName("预热 warm-up カメラ.txt");
    const std::size_t heapBefore = mallinfo2().uordblks + mallinfo2().hblkhd;
    const auto buildStart = std::chrono::steady_clock::now();
    std::vector<tavrin::SearchTextProfile> profiles;
    profiles.reserve(names.size());
    for (const auto& name : names) profiles.push_back(tavrin::SearchTextProfile::forName(name));
    const double buildMs = millisecondsSince(buildStart);
    const std::size_t heapAfter = mallinfo2().uordblks + mallinfo2().hblkhd;  // with mmapped blocks

    double matchMs = 0;
    std::size_t matched = 0;
    for (const auto& text : queries) {
        std::vector<double> times;
        for (int round = 0; round < rounds; ++round) {
            const auto start = std::chrono::steady_clock::now();
            const auto query = tavrin::PreparedSearchQuery::make(text);
            std::size_t found = 0;
            for (const auto& profile : profiles) found += tavrin::matchScore(query, profile).has_value();
            times.push_back(millisecondsSince(start));
            if (round == 0) matched += found;
        }
        std::nth_element(times.begin(), times.begin() + rounds / 2, times.end());
        const double median = times[static_cast<std::size_t>(rounds / 2)];
        std::printf("query_ms %.3f\n", median);
        matchMs += median;
    }
    std::printf("names %zu\nbuild_ms %.1f\nheap_bytes_per_profile %.1f\nmatch_ms_median %.2f\nmatched %zu\n",
                names.size(), buildMs, static_cast<double>(heapAfter - heapBefore) / static_cast<double>(names.size()),
                matchMs, matched);
    return 0;
}
