// The local search pipeline on one core.
//
// BM_Presentation: the presentation step alone (merge, de-duplication by
// identity, usage bonus over 1,000 usage records, pins, sort, result
// filter) for 50, 500 and 5,000 rows. Target: 5,000 rows under 5 ms.
//
// BM_WholeLocalSearch: from the debounced query to published rows, over a
// fake directory index of 100,000 names (matched with the shared matcher,
// as the real index does) and 500 applications. The virtual clock skips
// the typing delay; everything else runs as in the application, on one
// thread. Target: under 30 ms.
//
// BM_Keystroke: one key's work, from the changed query to published rows,
// for ordinary typing and for a query at the input limit (see there).

#include "core/async/Spawn.h"
#include "core/stores/PersistenceKeys.h"
#include "core/stores/UsageFileFormat.h"
#include "core/stores/UsageStore.h"
#include "model/StandInNameIndex.h"
#include "support/model/ModelHarness.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavrin::testing {
namespace {

using namespace std::chrono_literals;
using bench::StandInNameIndex;

const char* const syllables[] = {"报告", "合同", "会议", "照片", "项目", "预算", "notes", "draft", "季度", "设计",
                                 "plan", "总结", "invoice", "年度", "backup", "readme"};

std::string nameFor(std::size_t i) {
    return std::string(syllables[i % 16]) + "-" + syllables[(i / 16) % 16] + "-" + std::to_string(i) + ".txt";
}

SearchResultItem fileRow(std::size_t i) {
    SearchResultItem row;
    row.id = "custom:/home/u/docs/" + nameFor(i);
    row.title = nameFor(i);
    row.kind = SearchResultKind::file;
    row.url = Url::fromFilePath("/home/u/docs/" + nameFor(i));
    row.score = 500 + static_cast<std::int64_t>(i % 500);
    row.contentModificationDate = std::chrono::system_clock::now() - std::chrono::hours(i % 1000);
    return row;
}

// Files 1,000 uses, half of them of rows the benchmark shows, once each and
// just now, as a usage file that the store loads on first use (recording
// them one by one would rewrite the file a thousand times per run).
void recordUsage(ModelHarness& h) {
    UsageRecords records;
    for (std::size_t i = 0; i < 1000; ++i) {
        records[hashedPersistenceKey(fileRow(i * 2).id)] = UsageRecord{1, std::chrono::system_clock::now()};
    }
    UsageStore& store = *h.model().services().usageStore;
    const Bytes file = encodeUsageFile(records);
    std::ofstream(store.fileURL(), std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                            static_cast<std::streamsize>(file.size()));
    std::int64_t loaded = 0;
    spawn(h.main, [&]() -> Task<> { loaded = co_await store.recordCount(); });
    h.settle();
    if (loaded != 1000) throw std::runtime_error("the usage store did not load the benchmark's records");
}

// One full presentation, from the request to the published rows.
bool present(ModelHarness& h, Uuid generation) {
    bool published = false;
    spawn(h.main, [&]() -> Task<> { published = co_await h.model().presentLocalResults(generation); });
    h.settle();
    return published;
}

// The timed presentations, kept out of line so that a profiler can be told
// to count them alone: valgrind --tool=callgrind
// --toggle-collect='*presentOnce(tavrin::testing::ModelHarness&, tavrin::Uuid)'
[[gnu::noinline]] bool presentOnce(ModelHarness& h, Uuid generation) {
    return present(h, generation);
}

void BM_Presentation(benchmark::State& state) {
    ModelHarness h;
    recordUsage(h);
    const auto count = static_cast<std::size_t>(state.range(0));
    std::vector<SearchResultItem> rows;
    for (std::size_t i = 0; i < count; ++i) rows.push_back(fileRow(i));
    // Every tenth row again, as a second source would find it.
    for (std::size_t i = 0; i < count; i += 10) {
        SearchResultItem again = fileRow(i);
        again.id = "file:/home/u/docs/./" + nameFor(i);
        rows.push_back(again);
    }
    h.model().services().pinnedResultStore->togglePin(fileRow(3).id);
    h.type("报告");
    h.advance(120ms);
    const Uuid generation = h.state().searchGeneration.get();
    // The producer's list is written once: a presentation only reads it.
    // Writing it again in every iteration also timed the producer's side, a
    // copy of 5,500 rows and their comparison with the equal stored list:
    // about a tenth of the figure.
    h.state().localDeterministicResults.set(std::move(rows));
    // The first presentation of a query computes every row's persistence
    // key once (one hash each) and every title's collation key; the
    // presentations and keystrokes after it find them remembered. (A first
    // presentation of 5,000 titles never seen runs about 2.5 times the
    // instructions.)
    if (!present(h, generation)) throw std::runtime_error("the presentation did not publish");
    for (auto _ : state) {
        benchmark::DoNotOptimize(presentOnce(h, generation));
    }
    state.counters["shown"] = static_cast<double>(h.state().results.get().size());
}
BENCHMARK(BM_Presentation)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_WholeLocalSearch(benchmark::State& state) {
    static const StandInNameIndex names{100000, nameFor};
    ModelHarness h;
    for (int i = 0; i < 500; ++i) {
        h.applicationLocator->add("app" + std::to_string(i) + ".desktop", std::string(syllables[i % 16]) + " 工具 " + std::to_string(i));
    }
    h.directoryIndex->answer = [](const std::string& query, const LocalItemFilter*) { return names.search(query, 40); };
    const std::string queries[] = {"报告", "invoice", "季度 plan", "readme"};
    std::size_t turn = 0;
    h.type("warm");
    h.advance(120ms);
    for (auto _ : state) {
        state.PauseTiming();
        h.model().setQuery(queries[turn++ % 4]);
        h.main.runUntilIdle();
        state.ResumeTiming();
        h.advance(120ms);  // the typing delay passes at once on the virtual clock
        benchmark::DoNotOptimize(h.state().results.get().size());
    }
}
BENCHMARK(BM_WholeLocalSearch)->Unit(benchmark::kMillisecond);

// One keystroke's work at the input limit beside ordinary typing: the
// query changes by its last character, then the typing delay passes and the
// search runs to its published rows, over the same index and applications
// as BM_WholeLocalSearch. Arguments: 0 ordinary typing ("季度 pl" and a
// letter), 1 a paste of 5,000 emoji, 2 a paste of 20,000 characters (the
// input limit). Target: every case under 16 ms, the frame of a keystroke.
void BM_Keystroke(benchmark::State& state) {
    static const StandInNameIndex names{100000, nameFor};
    ModelHarness h;
    for (int i = 0; i < 500; ++i) {
        h.applicationLocator->add("app" + std::to_string(i) + ".desktop", std::string(syllables[i % 16]) + " 工具 " + std::to_string(i));
    }
    h.directoryIndex->answer = [](const std::string& query, const LocalItemFilter*) { return names.search(query, 40); };
    std::string base;
    switch (state.range(0)) {
    case 0: base = "季度 pl"; break;
    case 1: for (int i = 0; i < 5000; ++i) base += i % 2 ? "😀" : "🎉"; break;
    default: for (int i = 0; i < 19999; ++i) base += syllables[i % 16][0] == 'n' ? "n" : "报"; break;
    }
    state.SetLabel(state.range(0) == 0 ? "ordinary typing" : state.range(0) == 1 ? "5,000 emoji" : "20,000 characters");
    h.type(base);
    h.advance(120ms);
    const char* const last[] = {"a", "n"};
    std::size_t turn = 0;
    for (auto _ : state) {
        h.model().setQuery(base + last[turn++ % 2]);
        h.main.runUntilIdle();
        h.advance(120ms);
        benchmark::DoNotOptimize(h.state().results.get().size());
    }
}
BENCHMARK(BM_Keystroke)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavrin::testing
