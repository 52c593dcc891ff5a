// Streaming a long AI answer into the conversation view: a 50,000-character
// Markdown answer (headings, paragraphs, lists, code blocks, links) arrives
// in pieces of 256 bytes, the size at which the model flushes at once, and
// every piece is rendered as the view renders it. Reported: the mean and the
// worst render of one piece. Target: no piece over 16 ms, so a frame is
// never lost to rendering however long the answer grows.

#include "panel/AnswerMarkdown.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace tavrin {
namespace {

std::string longAnswer(std::size_t characters) {
    const std::string block =
        "## 第一步：准备\n\n先确认**输入文件**都在同一个文件夹里，然后运行下面的命令，"
        "详见 [qpdf 手册](https://qpdf.readthedocs.io/)。\n\n"
        "```sh\nqpdf --empty --pages a.pdf b.pdf -- out.pdf\n\nls -l out.pdf\n```\n\n"
        "- 第一项说明，含 `code` 与 *强调*\n- 第二项说明\n- 第三项说明\n\n"
        "1. 打开终端\n2. 进入目录\n3. 执行命令\n\n";
    std::string answer;
    std::size_t count = 0;
    while (count < characters) {
        answer += block;
        count += 160;  // about the characters of one block
    }
    return answer;
}

void streamAnswer(benchmark::State& state) {
    const std::string answer = longAnswer(50000);
    constexpr std::size_t piece = 256;
    double worst = 0;
    for (auto _ : state) {
        AnswerMarkdownRenderer renderer("#1c59b8");
        for (std::size_t at = piece; at < answer.size() + piece; at += piece) {
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(renderer.render(std::string_view(answer).substr(0, std::min(at, answer.size()))));
            worst = std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
    }
    state.counters["worst_piece_ms"] = worst;
    state.counters["pieces"] = static_cast<double>(answer.size() / piece + 1);
}
BENCHMARK(streamAnswer)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavrin
