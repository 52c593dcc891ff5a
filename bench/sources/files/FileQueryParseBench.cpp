// The file query parser runs once or twice per keystroke on up to 20000
// characters. Targets: typical queries under 200 µs, any input under 5 ms,
// and no input whose cost grows with the square of its length (compare the
// 2000 and 20000 rows: ten times the text may cost at most about ten times).
#include "sources/files/LocalNameSearchIntent.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace tavrin {
namespace {

// The time is fixed, so queries with words such as 今天 meet the same date on each run. It is 08:00
// UTC, which is 16:00 on the same day in Asia/Shanghai.
LocalSearchIntentContext context() {
    LocalSearchIntentContext c;
    c.now = std::chrono::sys_days{std::chrono::year{2026} / 12 / 16} + std::chrono::hours{8};
    c.timeZone = "Asia/Shanghai";
    c.includeRecentlyUsedItems = true;
    c.scopeRoots = {LocalSearchScopeRoot{.id = "builtin:desktop", .displayName = "桌面",
                                         .url = Url::fromFilePath("/tmp"), .aliases = {"桌面", "Desktop"}}};
    return c;
}

// The context and the query text are built before the loop, so only the parse is timed. The label
// counts UTF-8 bytes, not characters: 20000 times 里 shows as 60000 bytes.
void parse(benchmark::State& state, std::string query) {
    const LocalSearchIntentContext c = context();
    // Without DoNotOptimize the compiler could drop a parse whose result is unused.
    for (auto _ : state) benchmark::DoNotOptimize(LocalNameSearchIntent::parse(query, c));
    state.SetLabel(std::to_string(query.size()) + " bytes");
}

// Appends whole units only, so the text may end short of `characters` but never exceeds it: 大于1
// for 200 gives 66 units, 198 characters. The unit must not be empty, or the loop below would
// never end.
std::string repeated(std::string_view unit, std::size_t characters) {
    std::string text;
    // Counted in code points: every unit below is one or two characters.
    std::size_t count = 0;
    const std::size_t unitCharacters = [&] {
        std::size_t n = 0;
        // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so the three bytes of 报
        // count as one.
        for (unsigned char c : unit) n += (c & 0xC0) != 0x80;
        return n;
    }();
    while (count + unitCharacters <= characters) {
        text += unit;
        count += unitCharacters;
    }
    return text;
}

// Typical queries, about 20 characters.
BENCHMARK_CAPTURE(parse, plainName, std::string("微信"));
BENCHMARK_CAPTURE(parse, todayPdf, std::string("今天修改的pdf"));
BENCHMARK_CAPTURE(parse, desktopTodayPdf, std::string("桌面上今天修改的pdf"));
BENCHMARK_CAPTURE(parse, sizeVideo, std::string("大于 100MB 的视频"));
BENCHMARK_CAPTURE(parse, tag, std::string("带红色标签的文件"));
BENCHMARK_CAPTURE(parse, recentlyUsed, std::string("最近用过的表格"));
BENCHMARK_CAPTURE(parse, fileName, std::string("文件名含报告、合同的pdf"));
BENCHMARK_CAPTURE(parse, politeRetry, std::string("麻烦帮我找一下年度报告吧"));

// Longer texts of each family, 200, 2000 and 20000 characters.
#define TAVRIN_LENGTHS(name, expression)                                   \
    BENCHMARK_CAPTURE(parse, name##_200, expression(200));                 \
    BENCHMARK_CAPTURE(parse, name##_2000, expression(2000));               \
    BENCHMARK_CAPTURE(parse, name##_20000, expression(20000))

std::string nameAfterPhrase(std::size_t n) { return "文件名含" + repeated("a", n); }
// The 8 is the fixed text, four characters before the run and four after. These subtractions are
// unsigned, so a length below the constant would wrap to a huge count; the smallest length used is
// 200.
std::string nameAfterPhraseWithType(std::size_t n) { return "文件名含" + repeated("报", n - 8) + "的pdf"; }
// Ten characters before and two after leave 188 of 200, which is 47 units of four.
std::string pdfWords(std::size_t n) { return "文件名含报告的pdf" + repeated(" pdf", n - 12) + " 1"; }
std::string tagWithSpaces(std::size_t n) { return "标签为" + repeated("红 ", n - 5) + "\nx"; }
std::string tagWith(std::size_t n) { return "带" + repeated("红", n - 5) + "标签的文件"; }
std::string recent(std::size_t n) { return "最近打开的" + repeated("吧", n - 5); }
// The closing x keeps the run of marks from ending the text.
std::string questionMarks(std::size_t n) { return "最近打开的报告" + repeated("。", n - 9) + "x"; }
std::string particles(std::size_t n) { return "最近打开的报告" + repeated("吧", n - 9) + "x"; }
std::string dates(std::size_t n) { return repeated("今天修改的", n); }
std::string location(std::size_t n) { return repeated("里", n); }
// At 20000 characters the number has 19996 digits, far beyond any built-in integer.
std::string sizes(std::size_t n) { return "大于" + repeated("1", n - 4) + "MB"; }
std::string sizeWords(std::size_t n) { return repeated("大于1", n); }
std::string spaces(std::size_t n) { return "a" + repeated(" ", n - 2) + "b"; }
std::string chinese(std::size_t n) { return repeated("年度报告", n); }
std::string extensionWords(std::size_t n) { return repeated(" ab文件", n); }

// The first argument becomes the row's name, the second is the function called with each length.
TAVRIN_LENGTHS(nameAfterPhrase, nameAfterPhrase);
TAVRIN_LENGTHS(nameAfterPhraseWithType, nameAfterPhraseWithType);
TAVRIN_LENGTHS(pdfWords, pdfWords);
TAVRIN_LENGTHS(tagWithSpaces, tagWithSpaces);
TAVRIN_LENGTHS(tagWith, tagWith);
TAVRIN_LENGTHS(recent, recent);
TAVRIN_LENGTHS(questionMarks, questionMarks);
TAVRIN_LENGTHS(particles, particles);
TAVRIN_LENGTHS(dates, dates);
TAVRIN_LENGTHS(location, location);
TAVRIN_LENGTHS(sizes, sizes);
TAVRIN_LENGTHS(sizeWords, sizeWords);
TAVRIN_LENGTHS(spaces, spaces);
TAVRIN_LENGTHS(chinese, chinese);
TAVRIN_LENGTHS(extensionWords, extensionWords);

}  // namespace
}  // namespace tavrin
