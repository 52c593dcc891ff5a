// Bookmark parsing, index building and search on synthetic libraries.
// Targets: a 20,000-bookmark Chromium file and a 20,000-entry HTML export
// parse in under 50 ms each (both stop at the 10,000-node limit, so the
// 9,997-bookmark files that fit are measured too), and an 8 MiB Chromium
// file of empty nodes stays bounded; building the index of
// 50,000 bookmarks under 150 ms; one query over 320,000 entries (the
// 32 sources the vault holds at most, 10,000 each) p95 under 8 ms, the
// no-match query included. A crafted 8 MiB HTML file parses in well
// under 0.5 s. A Safari property list of 10,000 nodes (9,998 bookmarks in
// one folder) imports in well under 0.1 s, XML or binary, beside libplist's
// own parse of the same bytes, and a cancelled import returns within
// 20 ms. Run the property-list figures interleaved:
//   tavrin_sources_bookmarks_bench --benchmark_filter='Plist|Safari' \
//     --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include "sources/bookmarks/BrowserBookmarkSearchIndex.h"
#include "sources/bookmarks/ChromiumBookmarkParser.h"
#include "sources/bookmarks/NetscapeBookmarkParser.h"
#include "sources/bookmarks/SafariBookmarkParser.h"

#include "core/async/CancellationSource.h"

#include <benchmark/benchmark.h>
#include <plist/plist.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace tavrin {
namespace {

const char* const words[] = {"GitHub", "文档", "Rust", "周报", "设计", "Kubernetes", "招商银行", "Release notes",
                             "会议纪要", "Dashboard", "地图", "天气", "Python", "预算", "Linux", "翻译"};

std::string title(int i) { return std::string(words[i % 16]) + " " + words[(i / 16) % 16] + " " + std::to_string(i); }
std::string url(int i) { return "https://site" + std::to_string(i % 997) + ".example.com/page/" + std::to_string(i); }

Bytes chromiumFile(int bookmarks) {
    std::string children;
    for (int i = 0; i < bookmarks; ++i) {
        if (i) children += ",";
        children += "{\"type\":\"url\",\"name\":\"" + title(i) + "\",\"url\":\"" + url(i) + "\",\"date_added\":\"1\"}";
    }
    return bytesOf("{\"version\":1,\"roots\":{\"bookmark_bar\":{\"type\":\"folder\",\"children\":[" + children +
                   "]},\"other\":{\"type\":\"folder\",\"children\":[]},\"synced\":{\"type\":\"folder\",\"children\":[]}}}");
}

Bytes htmlFile(int entries) {
    std::string text = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n";
    for (int i = 0; i < entries; ++i) {
        text += "<DT><A HREF=\"" + url(i) + "\" ADD_DATE=\"1700000000\">" + title(i) + "</A>\n";
    }
    return bytesOf(text + "</DL>\n");
}

const Uuid sourceID = *Uuid::fromString("0A1B2C3D-4E5F-4061-8273-9A8B7C6D5E4F");

void BM_ChromiumParse(benchmark::State& state) {
    const Bytes file = chromiumFile(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(parseChromiumJSON(file, sourceID));
}
BENCHMARK(BM_ChromiumParse)->Arg(9997)->Arg(20000)->Unit(benchmark::kMillisecond);

// The worst file for the outline's memory: 8 MiB of empty nodes (about
// 2.8 million); refused at the node limit after the whole file is read.
void BM_ChromiumParseHostile(benchmark::State& state) {
    const std::string head = "{\"version\":1,\"roots\":{\"other\":{\"type\":\"folder\",\"children\":[]},"
                             "\"synced\":{\"type\":\"folder\",\"children\":[]},\"bookmark_bar\":{\"type\":\"folder\","
                             "\"children\":[{}";
    const std::string tail = "]}}}";
    std::string text = head;
    while (text.size() + 3 + tail.size() <= 8 * 1024 * 1024) text += ",{}";
    const Bytes file = bytesOf(text + tail);
    for (auto _ : state) benchmark::DoNotOptimize(parseChromiumJSON(file, sourceID));
}
BENCHMARK(BM_ChromiumParseHostile)->Unit(benchmark::kMillisecond);

void BM_NetscapeParse(benchmark::State& state) {
    const Bytes file = htmlFile(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(parseNetscapeHTML(file, sourceID));
}
BENCHMARK(BM_NetscapeParse)->Arg(9997)->Arg(20000)->Unit(benchmark::kMillisecond);

// 8 MiB crafted so that every "<a" has its ">" past the 4,000-character
// bound but within 16,000 bytes (runs of "<a " closed every 12,000
// bytes), with and without two-byte characters between them; target
// well under 0.5 s, as the file's size alone decides. Argument 2: links
// whose addresses are nothing but references, each of which the named
// reference table is searched for.
void BM_NetscapeParseHostile(benchmark::State& state) {
    const std::string filler = state.range(0) == 0 ? "<a " : "<a \u00e9";
    std::string block;
    if (state.range(0) == 2) {
        block = "<DT><A HREF=\"";
        while (block.size() < 3900) block += "&CounterClockwiseContourIntegralx&notin&";
        block += "\">x</A>\n";
    } else {
        while (block.size() + filler.size() < 12000) block += filler;
        block += ">";
    }
    std::string text = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n";
    while (text.size() + block.size() <= 8 * 1024 * 1024) text += block;
    const Bytes file = bytesOf(text);
    for (auto _ : state) benchmark::DoNotOptimize(parseNetscapeHTML(file, sourceID));
}
BENCHMARK(BM_NetscapeParseHostile)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Property lists nested 200,000 levels (about 3 MB as XML) are refused by
// the shape check before the reader recurses into them.
void BM_SafariParseDeep(benchmark::State& state) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
    for (int i = 0; i < 200000; ++i) text += "<array>";
    for (int i = 0; i < 200000; ++i) text += "</array>";
    const Bytes file = bytesOf(text + "</plist>");
    for (auto _ : state) benchmark::DoNotOptimize(parseSafariPlist(file, sourceID));
}
BENCHMARK(BM_SafariParseDeep)->Unit(benchmark::kMillisecond);

// Safari's layout: the root list, the favourites bar, and 9,998 bookmarks
// in it (10,000 nodes, the parser's limit). Binary, as Safari writes it, or
// XML.
Bytes safariFile(bool binary) {
    const auto key = [](std::string_view name, const std::string& value) {
        return "<key>" + std::string(name) + "</key><string>" + value + "</string>";
    };
    std::string leaves;
    for (int i = 0; i < 9998; ++i) {
        leaves += "<dict>" + key("WebBookmarkType", "WebBookmarkTypeLeaf") + key("URLString", url(i)) +
                  "<key>URIDictionary</key><dict>" + key("title", title(i)) + "</dict></dict>";
    }
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" +
                            key("WebBookmarkType", "WebBookmarkTypeList") + key("Title", "") +
                            "<key>Children</key><array><dict>" + key("WebBookmarkType", "WebBookmarkTypeList") +
                            key("Title", "BookmarksBar") + "<key>Children</key><array>" + leaves +
                            "</array></dict></array></dict></plist>\n";
    if (!binary) return bytesOf(xml);
    plist_t tree = nullptr;
    plist_from_xml(xml.data(), static_cast<std::uint32_t>(xml.size()), &tree);
    char* data = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(tree, &data, &length);
    plist_free(tree);
    Bytes bytes(reinterpret_cast<const std::uint8_t*>(data), reinterpret_cast<const std::uint8_t*>(data) + length);
    std::free(data);
    return bytes;
}

const Bytes& safariFileOf(std::int64_t binary) {
    static const Bytes xml = safariFile(false), bin = safariFile(true);
    return binary ? bin : xml;
}

// The whole import (shape check, libplist, the walk); argument 1 binary.
void BM_SafariParse(benchmark::State& state) {
    const Bytes& file = safariFileOf(state.range(0));
    for (auto _ : state) {
        auto parsed = parseSafariPlist(file, sourceID);
        if (!parsed || parsed->bookmarks.size() != 9998) state.SkipWithError("the file was not imported whole");
        benchmark::DoNotOptimize(parsed);
    }
}
BENCHMARK(BM_SafariParse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The peer: libplist's own parse of the same bytes, nothing else.
void BM_PlistLibraryParse(benchmark::State& state) {
    const Bytes& file = safariFileOf(state.range(0));
    for (auto _ : state) {
        plist_t tree = nullptr;
        plist_from_memory(reinterpret_cast<const char*>(file.data()), static_cast<std::uint32_t>(file.size()), &tree);
        benchmark::DoNotOptimize(tree);
        plist_free(tree);
    }
}
BENCHMARK(BM_PlistLibraryParse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// How long an import goes on once cancelled: the import runs on a thread and
// is cancelled a given share (second argument, in per cent) of its
// uncancelled time after it starts; the time measured is from the cancel to
// its return (0 when it was already done).
void BM_SafariParseCancel(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const Bytes& file = safariFileOf(state.range(0));
    // The uncancelled time, taken as the cancelled imports run: each on a
    // thread of its own.
    std::vector<Clock::duration> whole;
    for (int i = 0; i < 5; ++i) {
        const auto start = Clock::now();
        std::thread([&] { benchmark::DoNotOptimize(parseSafariPlist(file, sourceID)); }).join();
        whole.push_back(Clock::now() - start);
    }
    std::sort(whole.begin(), whole.end());
    const auto delay = whole[2] * state.range(1) / 100;
    for (auto _ : state) {
        CancellationSource source;
        Clock::time_point returned;
        std::thread import([&] {
            benchmark::DoNotOptimize(parseSafariPlist(file, sourceID, source.token()));
            returned = Clock::now();
        });
        std::this_thread::sleep_for(delay);
        const auto cancelled = Clock::now();
        source.cancel();
        import.join();
        state.SetIterationTime(std::chrono::duration<double>(std::max(returned - cancelled, Clock::duration{})).count());
    }
}
BENCHMARK(BM_SafariParseCancel)
    ->ArgsProduct({{0, 1}, {10, 50, 90}})
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

std::vector<BrowserBookmarkSnapshot> library(int sources) {
    std::vector<BrowserBookmarkSnapshot> snapshots;
    for (int s = 0; s < sources; ++s) {
        BrowserBookmarkSnapshot snapshot;
        snapshot.source = {.id = Uuid::random(), .browserName = "Chrome", .profileName = "Profile " + std::to_string(s),
                           .authorizationData = {1}, .fileIdentity = {1, 1}};
        for (int i = 0; i < 10000; ++i) {
            const int n = s * 10000 + i;
            snapshot.bookmarks.push_back({.sourceID = snapshot.source.id, .title = title(n),
                                          .folders = {words[(n / 7) % 16], "Level " + std::to_string(n % 5)},
                                          .root = BrowserBookmarkRoot::bookmarkBar, .url = *Url::parse(url(n))});
        }
        snapshots.push_back(std::move(snapshot));
    }
    return snapshots;
}

void BM_IndexBuild(benchmark::State& state) {
    const auto snapshots = library(5);
    for (auto _ : state) benchmark::DoNotOptimize(BrowserBookmarkSearchIndex::build(snapshots, Uuid::random()));
}
BENCHMARK(BM_IndexBuild)->Unit(benchmark::kMillisecond);

// The titles of 50,000 and of 320,000 bookmarks ranked, as the library
// does once after each build.
void BM_TitleRanks(benchmark::State& state) {
    const auto index = *BrowserBookmarkSearchIndex::build(library(static_cast<int>(state.range(0))), Uuid::random());
    for (auto _ : state) benchmark::DoNotOptimize(index.rankingTitles());
}
BENCHMARK(BM_TitleRanks)->Arg(5)->Arg(32)->Unit(benchmark::kMillisecond);

// Searches run on the ranked index, as the library's do once it is ranked.
void BM_Query(benchmark::State& state, const char* query) {
    static const BrowserBookmarkSearchIndex index =
        *BrowserBookmarkSearchIndex::build(library(32), Uuid::random())->rankingTitles();
    for (auto _ : state) benchmark::DoNotOptimize(index.search(query));
}
BENCHMARK_CAPTURE(BM_Query, title, "Rust 周报")->Unit(benchmark::kMillisecond)->ComputeStatistics("p95", [](const std::vector<double>& v) { auto c = v; std::sort(c.begin(), c.end()); return c[c.size() * 95 / 100]; })->Repetitions(20);
BENCHMARK_CAPTURE(BM_Query, pinyin, "zhaoshang")->Unit(benchmark::kMillisecond)->ComputeStatistics("p95", [](const std::vector<double>& v) { auto c = v; std::sort(c.begin(), c.end()); return c[c.size() * 95 / 100]; })->Repetitions(20);
BENCHMARK_CAPTURE(BM_Query, noMatch, "zqxj vwpt")->Unit(benchmark::kMillisecond)->ComputeStatistics("p95", [](const std::vector<double>& v) { auto c = v; std::sort(c.begin(), c.end()); return c[c.size() * 95 / 100]; })->Repetitions(20);

}  // namespace
}  // namespace tavrin
