// tavrin_match_names NAMES QUERIES [ROUNDS]
// tavrin_match_names --generate COUNT      (writes the benchmark name corpus)
//
// Prepares a profile for each line of NAMES, then matches every line of
// QUERIES against all of them ROUNDS times (default 5) on one core, the work
// `fzf --filter` does for one query. Prints, one "key value" per line:
//   query_ms (median over rounds, one line per query in order), names,
//   build_ms, heap_bytes_per_profile, match_ms_median (the query medians
//   summed), matched (names matched by all queries, one round).
// bench/fzf-compare.sh runs it beside fzf.

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fstream>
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

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--generate") {
        for (const auto& name : tavrin::bench::makeNameCorpus(static_cast<std::size_t>(std::atoll(argv[2])))) {
            std::printf("%s\n", name.c_str());
        }
        return 0;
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
