// Application search over a synthetic catalog of 300 and 1,000 applications,
// each with 5 user aliases. Target: under 1 ms per query.
#include "sources/apps/ApplicationCatalog.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace tavrin {
namespace {

// The generators below index this table modulo 20 and latinWords modulo 16, so a change in either
// length has to be carried into those expressions.
const char* const chineseWords[] = {"微信", "计算器", "浏览器", "笔记", "音乐", "相册", "邮件", "日历", "终端", "设计",
                                    "地图", "天气", "录音", "视频", "文档", "表格", "会议", "翻译", "词典", "下载"};
const char* const latinWords[] = {"Studio", "Player", "Editor", "Viewer", "Manager", "Chat", "Mail", "Notes",
                                  "Music", "Photo", "Code", "Terminal", "Office", "Reader", "Sync", "Cloud"};

// Builds its whole list in the constructor and hands out copies, so no desktop file is read and
// the same count gives the same catalog on every run.
class SyntheticLocator : public platform::ApplicationLocating {
public:
    explicit SyntheticLocator(int count) {
        for (int i = 0; i < count; ++i) {
            platform::ApplicationBundle bundle;
            bundle.path = "/usr/share/applications/org.example.app" + std::to_string(i) + ".desktop";
            bundle.resolvedPath = bundle.path;
            bundle.bundleIdentifier = "org.example.app" + std::to_string(i) + ".desktop";
            // The two words repeat after 256 entries, and the number keeps each name distinct: 17
            // gives "Player Player 17".
            const std::string latin = std::string(latinWords[i % 16]) + " " + latinWords[(i / 16) % 16] + " " + std::to_string(i);
            // Even entries show the Latin name, odd ones a pair of Chinese words: 1 gives "计算器微信",
            // while its displayName stays "Studio" based only for multiples of 16, here "Player
            // Studio 1".
            bundle.localizedDisplayName = i % 2 == 0 ? latin : std::string(chineseWords[i % 20]) + chineseWords[(i / 20) % 20];
            bundle.displayName = latin;
            // 7 shares no factor with 20, so twenty consecutive entries use every Chinese word
            // once; entry 3 gets "计算器助手".
            bundle.otherNames = {std::string(chineseWords[(i * 7) % 20]) + "助手"};
            candidates_.push_back({std::move(bundle), std::nullopt, std::nullopt, {}, false, std::nullopt});
        }
    }
    std::vector<platform::ApplicationCandidate> locateApplications() override { return candidates_; }

private:
    std::vector<platform::ApplicationCandidate> candidates_;
};

ApplicationAliasDictionary userAliases(int count) {
    ApplicationAliasDictionary aliases;
    for (int i = 0; i < count; ++i) {
        // The key is the locator's bundleIdentifier behind "app:", so both spellings have to
        // change together.
        auto& list = aliases["app:org.example.app" + std::to_string(i) + ".desktop"];
        // Steps of 3 give one application five different Chinese words: entry 0 gets "微信Studio",
        // "笔记Player", "邮件Editor", "设计Viewer" and "录音Manager".
        for (int k = 0; k < 5; ++k) list.push_back(std::string(chineseWords[(i + k * 3) % 20]) + latinWords[(i + k) % 16]);
    }
    return aliases;
}

void BM_ApplicationSearch(benchmark::State& state, const char* query) {
    const int count = static_cast<int>(state.range(0));
    ApplicationCatalog catalog({.locator = std::make_shared<SyntheticLocator>(count),
                                .persistenceKey = [](std::string_view id) { return "sha256:" + std::string(id); }});
    const ApplicationAliasDictionary aliases = userAliases(count);
    // Left empty, so even the purpose query is measured without purpose matches supplied by the
    // caller.
    const PurposeMatches purposes;
    catalog.search(query, aliases, purposes, 30);  // scan and cache alias profiles
    // Repeats the warm-up's exact arguments, so the figure is for a warmed catalog, not a first
    // search.
    for (auto _ : state) benchmark::DoNotOptimize(catalog.search(query, aliases, purposes, 30));
}

BENCHMARK_CAPTURE(BM_ApplicationSearch, chinese, "微信")->Arg(300)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ApplicationSearch, initials, "wx")->Arg(300)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ApplicationSearch, pinyin, "jisuanqi")->Arg(300)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ApplicationSearch, latin, "studio")->Arg(300)->Arg(1000)->Unit(benchmark::kMicrosecond);
// "editor" with two neighbouring letters swapped, so no generated name contains it literally.
BENCHMARK_CAPTURE(BM_ApplicationSearch, typo, "edtior")->Arg(300)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ApplicationSearch, purpose, "帮我找一个记笔记的软件")->Arg(300)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ApplicationSearch, nothing, "qqqzzzxxx")->Arg(300)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tavrin
