// Matcher benchmarks: building profiles, matching one query against many
// prepared profiles (each query shape a caller meets), and the bounded edit
// distance on long texts. Targets: 100k profiles < 5 ms per query, 250k
// < 12 ms, building 250k < 1.5 s, one Chinese name
// < 2 µs, 20k-character distance (limit 3) < 1 ms.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/text/EditDistance.h"
#include "core/text/Matcher.h"
#include "core/text/NameCorpus.h"

namespace {

using tavrin::PreparedSearchQuery;
using tavrin::SearchTextProfile;

const std::vector<std::string>& corpus(std::size_t count) {
    static std::vector<std::string> names = tavrin::bench::makeNameCorpus(250'000);
    static std::vector<std::string> sized;
    sized.assign(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(count));
    return sized;
}

const std::vector<SearchTextProfile>& profiles(std::size_t count) {
    static std::vector<SearchTextProfile> all = [] {
        std::vector<SearchTextProfile> built;
        for (const auto& name : tavrin::bench::makeNameCorpus(250'000)) built.push_back(SearchTextProfile::forName(name));
        return built;
    }();
    static std::vector<SearchTextProfile> sized;
    if (sized.size() != count) sized.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(count));
    return sized;
}

void BM_BuildProfiles(benchmark::State& state) {
    const std::vector<std::string> names = corpus(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::vector<SearchTextProfile> built;
        built.reserve(names.size());
        for (const auto& name : names) built.push_back(SearchTextProfile::forName(name));
        benchmark::DoNotOptimize(built.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildProfiles)->Arg(10'000)->Arg(100'000)->Arg(250'000)->Unit(benchmark::kMillisecond)->Iterations(3);

// One name of each kind, prepared over and over: the cost an index pays per
// name. Target: a Chinese name within 2 µs.
const char* const kPreparedNames[] = {"quarterly_report 2024.pdf", "季度报告 银行 重庆.docx", "Crème Brûlée Résumé.txt",
                                      "项目计划v2 Final.xlsx"};
const char* const kPreparedNameKinds[] = {"ascii", "chinese", "accented", "mixed"};

void BM_PrepareName(benchmark::State& state) {
    const std::string name = kPreparedNames[state.range(0)];
    (void)SearchTextProfile::forName(name);  // the reading table and ICU's data, loaded once
    for (auto _ : state) benchmark::DoNotOptimize(SearchTextProfile::forName(name));
    state.SetLabel(kPreparedNameKinds[state.range(0)]);
}
BENCHMARK(BM_PrepareName)->DenseRange(0, 3)->Unit(benchmark::kNanosecond);

const std::string kLongQuery(200, 'q');

const char* const kQueries[] = {
    "rep",          // ASCII prefix
    "项目",          // Chinese
    "ditu",         // pinyin
    "zsyh",         // initials
    "zqxjv",        // walks every name in order and fails
    kLongQuery.c_str(),  // 200 characters
};
const char* const kQueryNames[] = {"ascii-prefix", "chinese", "pinyin", "initials", "no-match-walk", "200-chars"};

void BM_MatchOneQuery(benchmark::State& state) {
    const auto& prepared = profiles(static_cast<std::size_t>(state.range(0)));
    const PreparedSearchQuery query = PreparedSearchQuery::make(kQueries[state.range(1)]);
    state.SetLabel(kQueryNames[state.range(1)]);
    std::size_t matched = 0;
    for (auto _ : state) {
        matched = 0;
        for (const auto& profile : prepared) {
            if (auto score = tavrin::matchScore(query, profile)) {
                ++matched;
                benchmark::DoNotOptimize(score->value);
            }
        }
    }
    state.counters["matched"] = static_cast<double>(matched);
}
BENCHMARK(BM_MatchOneQuery)
    ->ArgsProduct({{10'000, 100'000, 250'000}, {0, 1, 2, 3, 4, 5}})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_BoundedEditDistance20k(benchmark::State& state) {
    std::string a(20'000, 'a');
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<char>('a' + (i * 7) % 26);
    std::string b = a;
    b[100] = 'z';
    std::swap(b[5000], b[5001]);
    b[19'000] = 'z';
    for (auto _ : state) benchmark::DoNotOptimize(tavrin::boundedEditDistance(a, b, 3));
}
BENCHMARK(BM_BoundedEditDistance20k)->Unit(benchmark::kMicrosecond);

}  // namespace
