// tavrin_match_names NAMES QUERIES [ROUNDS]
// tavrin_match_names --generate COUNT      (writes the benchmark name corpus)
// tavrin_match_names --generate-paths COUNT   (the same names as full paths)
// tavrin_match_names --serve [--threads N] NAMES   (answers queries read one a line)
//
// Prepares a profile for each line of NAMES, then matches every line of
// QUERIES against all of them ROUNDS times (default 5) on one core, the work
// `fzf --filter` does for one query. Prints, one "key value" per line:
//   query_ms (median over rounds, one line per query in order), names,
//   build_ms, heap_bytes_per_profile, match_ms_median (the query medians
//   summed), matched (names matched by all queries, one round).
// bench/fzf-compare.sh runs it beside fzf.
//
// --serve [--threads N] NAMES reads NAMES in one piece, prepares its lines
// (split over the same
// threads), prints "ready NAMES BUILD_MS BUILD_CPU_MS BYTES_PER_PROFILE"
// (processor time of every thread; the resident memory the prepared list
// added, per name: a list's pools reserve more than they write), then for every query line it
// reads, keeps the best 40 of all profiles (bestNameMatches over a
// PreparedNameList: as a list shows them, a bounded heap per range, a name
// judged first by its leading bytes against the worst kept row, the matcher
// asked only for verdicts worth more) and prints "WALL_MS CPU_MS MATCHED_KEPT", CPU_MS being
// the processor time of every thread. The list is split over N threads (the
// caller among them) as the application splits a long list: by default one
// per hardware thread the process may run on, at most 8; --threads 1 is the
// one-thread figure. bench/fzf-interactive.py types into it and into a
// running fzf key by key, in turn.

#include <fcntl.h>
#include <malloc.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/async/ThreadPool.h"
#include "core/text/BestNameMatches.h"
#include "core/text/Matcher.h"
#include "core/text/NameCorpus.h"

namespace {

std::vector<std::string> readLines(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The file mapped in one piece and its lines as views into it, as a list
// is read before it is prepared (fzf reads its input in large blocks too).
struct Lines {
    std::vector<std::string_view> lines;
    const void* mapped = MAP_FAILED;
    std::size_t size = 0;

    Lines() = default;
    Lines(const Lines&) = delete;
    Lines& operator=(const Lines&) = delete;
    ~Lines() {
        if (mapped != MAP_FAILED) ::munmap(const_cast<void*>(mapped), size);
    }
};

void readLineViews(const char* path, Lines& read) {
    const int file = ::open(path, O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (file < 0 || ::fstat(file, &status) != 0) {
        std::fprintf(stderr, "cannot read %s\n", path);
        std::exit(2);
    }
    read.size = static_cast<std::size_t>(status.st_size);
    if (read.size > 0) read.mapped = ::mmap(nullptr, read.size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, file, 0);
    ::close(file);
    if (read.size == 0 || read.mapped == MAP_FAILED) return;
    const std::string_view all(static_cast<const char*>(read.mapped), read.size);
    read.lines.reserve(static_cast<std::size_t>(std::count(all.begin(), all.end(), '\n')) + 1);
    for (std::size_t at = 0; at < all.size();) {
        const std::size_t end = std::min(all.find('\n', at), all.size());
        read.lines.push_back(all.substr(at, end - at));
        at = end + 1;
    }
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double processCpuMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The process's resident memory (what it has written, not what it reserved).
std::size_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Hardware threads this process may run on (taskset counts), at most 8.
std::size_t usableThreads() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return std::clamp<std::size_t>(static_cast<std::size_t>(CPU_COUNT(&set)), 1, 8);
}

int serve(const char* path, std::size_t threads) {
    Lines read;
    readLineViews(path, read);
    const std::vector<std::string_view>& names = read.lines;
    // Nothing is loaded ahead: the reading table and ICU's transforms load
    // when the first name that needs them is prepared, as in the
    // application, and count as part of the list's load.
    std::unique_ptr<tavrin::ThreadPool> pool;
    tavrin::NameListScoring scoring;
    if (threads > 1) {
        pool = std::make_unique<tavrin::ThreadPool>(threads - 1, "match-names");
        scoring = {.pool = pool.get(), .poolThreads = threads - 1};
    }
    const std::size_t residentBefore = residentBytes();
    const auto buildStart = std::chrono::steady_clock::now();
    const double buildCpu = processCpuMilliseconds();
    // Prepared on the same threads as the matching, in ranges.
    const tavrin::PreparedNameList profiles = tavrin::PreparedNameList::prepare(names, scoring);
    const double buildMs = millisecondsSince(buildStart);
    const double buildCpuMs = processCpuMilliseconds() - buildCpu;
    const std::size_t residentAfter = residentBytes();
    std::printf("ready %zu %.1f %.1f %.1f\n", names.size(), buildMs, buildCpuMs,
                static_cast<double>(residentAfter - std::min(residentAfter, residentBefore)) /
                    static_cast<double>(std::max<std::size_t>(1, names.size())));
    std::fflush(stdout);
    for (std::string line; std::getline(std::cin, line);) {
        const auto start = std::chrono::steady_clock::now();
        const double cpu = processCpuMilliseconds();
        const auto query = tavrin::PreparedSearchQuery::make(line);
        const std::size_t kept = tavrin::bestNameMatches(query, profiles, 40, {}, scoring)->size();
        std::printf("%.3f %.3f %zu\n", millisecondsSince(start), processCpuMilliseconds() - cpu, kept);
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
    if (argc == 3 && std::string(argv[1]) == "--generate-paths") {
        // Each name under a home or system folder and up to four folders
        // named from the corpus (their extensions mostly dropped), as a
        // listing of a tree gives them.
        const auto count = static_cast<std::size_t>(std::atoll(argv[2]));
        const std::vector<std::string> names = tavrin::bench::makeNameCorpus(count);
        const std::vector<std::string> folders = tavrin::bench::makeNameCorpus(20'000, 11);
        constexpr std::array kTops = {"home/ana", "home/ana/Documents", "home/ana/Downloads", "home/ana/src/project",
                                      "usr/share/doc", "home/ana/Pictures/2024", "home/ana/.cache/thumbnails",
                                      "srv/data"};
        std::mt19937 random(5);
        for (const std::string& name : names) {
            std::string path = "/";
            path += kTops[random() % kTops.size()];
            for (auto depth = random() % 5; depth > 0; --depth) {
                const std::string& folder = folders[random() % folders.size()];
                path += '/';
                path += random() % 2 ? folder.substr(0, folder.find('.')) : folder;
            }
            path += '/';
            path += name;
            std::printf("%s\n", path.c_str());
        }
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "--serve") return serve(argv[2], usableThreads());
    if (argc == 5 && std::string(argv[1]) == "--serve" && std::string(argv[2]) == "--threads") {
        return serve(argv[4], static_cast<std::size_t>(std::max(1, std::atoi(argv[3]))));
    }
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
