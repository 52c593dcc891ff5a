// Our crawler as the file search engine: content search over a generated
// corpus of text files and name search over a generated tree.
// bench/files-content-compare.sh runs it beside ripgrep on the same corpus.
//
//   tavrin_file_search_bench corpus ROOT [FILES] [BYTES]
//       makes FILES (default 20,000) text files of about BYTES (default
//       10,000) bytes each below ROOT, 100 to a folder; the word "quokka"
//       occurs in one file of 500, "袋鼠" in one of 700; a few files hold
//       ISO-8859-1 bytes or a damaged UTF-8 byte, a few are Shift-JIS,
//       Windows-1251, Big5 or UTF-16 without a byte-order mark
//   tavrin_file_search_bench content ROOT WORD [RUNS] [THREADS]
//       median over RUNS (default 3) of a content query for WORD: time to
//       the first batch and to the end, the processor time (user and system,
//       all threads) and the number of files found; the
//       walk on THREADS workers (default: the crawler's own default)
//   tavrin_file_search_bench name ROOT WORD [RUNS] [THREADS]
//       the same for a name query (use tavrin_directory_index_bench make to
//       build a tree of 250,000 names)
//   tavrin_file_search_bench paths ROOT WORD
//       the paths a content query for WORD finds, one a line
//   tavrin_file_search_bench texts ROOT WORD
//       the same with the length and a checksum (FNV-1a) of the text each
//       hit keeps around its first occurrence: two builds' lines, sorted,
//       are equal when they find the same files and keep the same texts
// With LOMANTIS_BENCH_INDEXER=1 the queries go where the palette sends
// them: the desktop's index (Tracker on the session bus) and the walk
// together; the line then says whether the index answered (indexer=).
//
// Targets: content search no slower than `rg -l` (warm page cache), also
// for a word in every file; first batch within 100 ms; name search over
// 250,000 files under 1 s cold.
#include "platform/linux/tracker/TrackerFileMetadataIndex.h"
#include "sources/files/CombinedFileMetadataIndex.h"
#include "sources/files/CrawlingFileMetadataIndex.h"

#include <sys/resource.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tavrin {
namespace {

using SteadyClock = std::chrono::steady_clock;

const char* const words[] = {"the",  "budget", "meeting", "notes", "travel", "report", "会议", "预算",
                             "plan", "design", "summary", "draft", "项目",   "review", "invoice", "data"};

// One file in 5000 of each: Shift-JIS, Windows-1251, Big5, UTF-16LE.
const char* legacyEncodingFor(std::size_t i) {
    switch (i % 5000) {
    case 17: return "Shift_JIS";
    case 19: return "windows-1251";
    case 23: return "Big5";
    case 29: return "UTF-16LE";
    default: return nullptr;
    }
}

// About `bytes` bytes of text in the language of `encoding`, with ASCII
// words between, as UTF-8.
std::string legacyText(std::size_t bytes, std::string_view encoding) {
    static const std::vector<std::string_view> japanese = {"会議の議事録を作成しました。", "ﾃﾞｰﾀ", "report",
                                                           "予算について話し合いました。"};
    static const std::vector<std::string_view> russian = {"Отчёт о бюджете проекта.", "report",
                                                          "Встреча прошла в Москве."};
    static const std::vector<std::string_view> chinese = {"短尾矮袋鼠是一種小型有袋動物。", "report",
                                                          "遊客很喜歡牠們。"};
    static const std::vector<std::string_view> mixed = {"会议纪要", "report", "短尾矮袋鼠", "Отчёт"};
    const auto& phrases = encoding == "Shift_JIS" ? japanese : encoding == "windows-1251" ? russian
                          : encoding == "Big5"    ? chinese
                                                  : mixed;
    std::string text;
    for (std::size_t k = 0; text.size() < bytes; ++k) {
        text += phrases[k % phrases.size()];
        text += ' ';
    }
    return text;
}

std::string encodedAs(const std::string& utf8, const char* encoding) {
    UErrorCode status = U_ZERO_ERROR;
    std::string out(utf8.size() * 2 + 16, '\0');
    const int32_t length = ucnv_convert(encoding, "UTF-8", out.data(), static_cast<int32_t>(out.size()), utf8.data(),
                                        static_cast<int32_t>(utf8.size()), &status);
    out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
    return out;
}

int makeCorpus(const std::filesystem::path& root, std::size_t files, std::size_t bytes) {
    std::uint64_t state = 88172645463325252ull;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (std::size_t i = 0; i < files; ++i) {
        const auto folder = root / ("folder-" + std::to_string(i / 100));
        std::filesystem::create_directories(folder);
        std::string text;
        text.reserve(bytes + 32);
        // A few files in a single-byte encoding (ISO-8859-1: ASCII words and
        // two accented letters), and one UTF-8 file with a damaged byte, as
        // real folders hold.
        const bool latin1 = i % 5000 == 7;
        while (text.size() < bytes) {
            const char* word = words[next() % 16];
            if (latin1 && static_cast<unsigned char>(word[0]) >= 0x80) continue;
            text += word;
            text += (next() % 12 == 0) ? "\n" : " ";
        }
        if (i % 500 == 7) text.insert(text.size() / 2, " quokka ");
        if (i % 700 == 11) text.insert(text.size() / 3, " 袋鼠 ");
        if (latin1) text.insert(text.size() / 4, " caf\xE9 na\xEFve ");
        if (i == 1007) text.insert(text.size() / 5, " \xFF ");
        // And a few in the legacy encodings of other scripts, and UTF-16
        // without a byte-order mark.
        if (const char* encoding = legacyEncodingFor(i)) text = encodedAs(legacyText(text.size(), encoding), encoding);
        std::ofstream(folder / ("note-" + std::to_string(i) + (i % 2 ? ".txt" : ".md"))) << text;
    }
    return 0;
}

struct Timing {
    double first = -1, total = 0;
    double user = 0, system = 0;  // processor time of the whole process during the run
    std::size_t hits = 0;
};

double cpuSeconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

std::size_t walkThreads = CrawlingFileMetadataIndex::Options{}.threads;

bool indexerConnected = false;

// The engine the palette would use: the walk, and with
// LOMANTIS_BENCH_INDEXER=1 the desktop's index beside it.
std::shared_ptr<platform::FileMetadataIndex> engine() {
    auto crawler = std::make_shared<CrawlingFileMetadataIndex>(CrawlingFileMetadataIndex::Options{.threads = walkThreads});
    const char* indexer = std::getenv("LOMANTIS_BENCH_INDEXER");
    if (!indexer || std::string_view(indexer) != "1") return crawler;
    auto combined = std::make_shared<CombinedFileMetadataIndex>(
        []() -> std::shared_ptr<platform::FileMetadataIndex> {
            auto tracker = platform::TrackerFileMetadataIndex::connect();
            if (!tracker) return nullptr;
            indexerConnected = true;
            return std::shared_ptr<platform::FileMetadataIndex>(std::move(*tracker));
        },
        crawler);
    combined->prepare();
    return combined;
}

int printPaths(const platform::FileMetadataQuery& query, bool withTexts) {
    std::mutex mutex;
    (void)engine()->run(query, {}, [&](std::vector<platform::FileMetadataHit> batch) {
        std::lock_guard lock(mutex);
        for (const auto& hit : batch) {
            std::cout << hit.path;
            if (withTexts) {
                const std::string text = hit.textContent.value_or("");
                std::uint64_t sum = 14695981039346656037ull;
                for (const unsigned char c : text) sum = (sum ^ c) * 1099511628211ull;
                std::cout << '\t' << (hit.textContent ? std::to_string(text.size()) : "none") << '\t' << std::hex << sum
                          << std::dec;
            }
            std::cout << '\n';
        }
    });
    return 0;
}

Timing runOnce(const platform::FileMetadataQuery& query) {
    const auto crawler = engine();
    std::mutex mutex;
    Timing timing;
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    const auto start = SteadyClock::now();
    auto seconds = [&] { return std::chrono::duration<double>(SteadyClock::now() - start).count(); };
    (void)crawler->run(query, {}, [&](std::vector<platform::FileMetadataHit> batch) {
        std::lock_guard lock(mutex);
        if (timing.first < 0) timing.first = seconds();
        timing.hits += batch.size();
    });
    timing.total = seconds();
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    timing.user = cpuSeconds(after.ru_utime) - cpuSeconds(before.ru_utime);
    timing.system = cpuSeconds(after.ru_stime) - cpuSeconds(before.ru_stime);
    return timing;
}

int measure(const platform::FileMetadataQuery& query, int runs) {
    std::vector<Timing> timings;
    for (int i = 0; i < runs; ++i) timings.push_back(runOnce(query));
    std::sort(timings.begin(), timings.end(), [](const auto& a, const auto& b) { return a.total < b.total; });
    const Timing& median = timings[timings.size() / 2];
    std::cout << "total_s=" << median.total << " user_s=" << median.user << " sys_s=" << median.system
              << " first_batch_s=" << median.first << " hits=" << median.hits;
    if (std::getenv("LOMANTIS_BENCH_INDEXER")) std::cout << " indexer=" << (indexerConnected ? "tracker" : "none");
    std::cout << '\n';
    return 0;
}

int run(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "corpus" && argc >= 3) {
        return makeCorpus(argv[2], argc > 3 ? std::stoul(argv[3]) : 20000, argc > 4 ? std::stoul(argv[4]) : 10000);
    }
    if ((mode == "paths" || mode == "texts") && argc >= 4) {
        platform::FileMetadataQuery query;
        query.locations = {argv[2]};
        query.textContains = argv[3];
        query.limit = std::numeric_limits<std::size_t>::max();
        return printPaths(query, mode == "texts");
    }
    if ((mode == "content" || mode == "name") && argc >= 4) {
        platform::FileMetadataQuery query;
        query.locations = {argv[2]};
        query.limit = 1'000'000;
        if (mode == "content") {
            query.textContains = argv[3];
            query.extensions = {"markdown", "md", "rtf", "txt"};
        } else {
            query.nameContains = {argv[3]};
        }
        if (argc > 5) walkThreads = std::stoul(argv[5]);
        return measure(query, argc > 4 ? std::stoi(argv[4]) : 3);
    }
    std::cerr << "usage: tavrin_file_search_bench corpus ROOT [FILES] [BYTES] | content ROOT WORD [RUNS] [THREADS] | "
                 "name ROOT WORD [RUNS] [THREADS] | paths ROOT WORD | texts ROOT WORD\n";
    return 2;
}

}  // namespace
}  // namespace tavrin

int main(int argc, char** argv) { return tavrin::run(argc, argv); }
