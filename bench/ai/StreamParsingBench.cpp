// Parsing a streamed chat reply: a 1 MB event stream of realistic chunks
// (the members a real service sends with every piece) cut into reads of
// various sizes, through the line reader and the line parser exactly as the
// chat client does. Target: over 200 MB/s, so the parser never paces a
// stream that arrives over a network.

#include "ai/chat/StreamLine.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace tavrin {
namespace {

std::string makeStream(std::size_t bytes) {
    const std::vector<std::string> pieces{"你好", "，这是", "一段", " streamed ", "answer", "。\\n", "**重点**",
                                          "：", "`code`", " and more"};
    std::string stream;
    std::size_t i = 0;
    while (stream.size() < bytes) {
        stream += R"(data: {"id":"chatcmpl-9a8b7c","object":"chat.completion.chunk","created":1760000000,)"
                  R"("model":"gpt-5","system_fingerprint":null,"choices":[{"index":0,"delta":{"content":")" +
                  pieces[i++ % pieces.size()] + R"("},"logprobs":null,"finish_reason":null}]})" + "\n\n";
    }
    return stream + "data: [DONE]\n\n";
}

void parseStream(benchmark::State& state) {
    const std::string stream = makeStream(1 << 20);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(stream.data());
    std::mt19937 random(42);
    std::vector<std::size_t> cuts;
    const auto maximum = static_cast<std::size_t>(state.range(0));
    for (std::size_t at = 0; at < stream.size();) {
        const std::size_t size = 1 + random() % maximum;
        cuts.push_back(size);
        at += size;
    }
    std::size_t characters = 0;
    for (auto _ : state) {
        StreamLineReader reader([&](std::string_view line) {
            const auto outcome = parseStreamLine(line);
            if (const auto* content = std::get_if<StreamLineOutcome::Content>(&outcome.value)) {
                characters += content->text.size();
            }
            return !std::holds_alternative<StreamLineOutcome::Done>(outcome.value);
        });
        std::size_t at = 0;
        for (std::size_t size : cuts) {
            if (at >= stream.size()) break;
            size = std::min(size, stream.size() - at);
            reader.feed({bytes + at, size});
            at += size;
        }
        reader.finish();
    }
    benchmark::DoNotOptimize(characters);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
// Reads of up to 16 bytes, up to 1.5 KB (a TLS record's worth) and up to 16 KB.
BENCHMARK(parseStream)->Arg(16)->Arg(1500)->Arg(16384)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavrin
