// The on-device assistant's costs on one core, with a model of gte-small's
// shape (12 layers, hidden 384, 12 heads, intermediate 1536, a 21128-line
// vocabulary; random weights, which cost the same as trained ones):
//   - tokenize and encode one 32-token query: target under 25 ms;
//   - rank 500 cached candidate embeddings against a query embedding (dot
//     products, sort, cut): target under 0.2 ms;
//   - load the model (read the 130 MB safetensors file, check it, copy the
//     tensors into the encoder's matrices): target under 300 ms.
// Run the release build on an idle machine; Eigen is single-threaded here.

#include "ai/ondevice/BertEncoder.h"
#include "ai/ondevice/EncoderOnDeviceSearchAssistant.h"
#include "ai/ondevice/WordPieceTokenizer.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

namespace tavrin {
namespace {

// These constants feed both the tensor shapes and config.json, so the two files agree when one is
// changed. The hidden size has to stay divisible by the head count: 384 / 12 gives 32 values per
// head.
constexpr int layers = 12, hidden = 384, heads = 12, intermediate = 1536, vocabulary = 21128, positions = 512;

// A private folder for the generated model, removed when the run ends.
struct BenchFolder {
    // The process id in the name keeps two runs at the same time out of each other's files.
    BenchFolder() : path(std::filesystem::temp_directory_path() / ("tavrin-ondevice-bench-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path);
    }
    ~BenchFolder() {
        // The overload taking an error code reports failure without throwing, which matters
        // because an exception leaving a destructor would end the process.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

const std::filesystem::path& benchFolder() {
    // Created on the first call and destroyed at normal exit. The static model in encoder()
    // finishes construction after this folder, so it is destroyed first and the folder outlives
    // it.
    static const BenchFolder folder;
    return folder.path;
}

// A gte-small-shaped checkpoint with random float32 weights.
void writeModel() {
    // Both model benchmarks come through here, and the benchmark library may call each function
    // several times, so only the first call generates the files.
    if (std::filesystem::exists(benchFolder() / "model.safetensors")) return;
    // The order of this list is the order of the tensors' bytes in the file, since offsets are
    // handed out by walking it.
    std::vector<std::pair<std::string, std::vector<std::int64_t>>> tensors = {
        {"embeddings.word_embeddings.weight", {vocabulary, hidden}},
        {"embeddings.position_embeddings.weight", {positions, hidden}},
        {"embeddings.token_type_embeddings.weight", {2, hidden}},
        {"embeddings.LayerNorm.weight", {hidden}},
        {"embeddings.LayerNorm.bias", {hidden}},
    };
    for (int l = 0; l < layers; ++l) {
        const std::string p = "encoder.layer." + std::to_string(l) + ".";
        for (const char* n : {"query", "key", "value"}) {
            tensors.push_back({p + "attention.self." + n + ".weight", {hidden, hidden}});
            tensors.push_back({p + "attention.self." + n + ".bias", {hidden}});
        }
        tensors.push_back({p + "attention.output.dense.weight", {hidden, hidden}});
        tensors.push_back({p + "attention.output.dense.bias", {hidden}});
        tensors.push_back({p + "attention.output.LayerNorm.weight", {hidden}});
        tensors.push_back({p + "attention.output.LayerNorm.bias", {hidden}});
        tensors.push_back({p + "intermediate.dense.weight", {intermediate, hidden}});
        tensors.push_back({p + "intermediate.dense.bias", {intermediate}});
        // Dense weights are shaped outputs by inputs, so this one, which narrows 1536 back to 384,
        // is the transpose of the shape of intermediate.dense.
        tensors.push_back({p + "output.dense.weight", {hidden, intermediate}});
        tensors.push_back({p + "output.dense.bias", {hidden}});
        tensors.push_back({p + "output.LayerNorm.weight", {hidden}});
        tensors.push_back({p + "output.LayerNorm.bias", {hidden}});
    }
    nlohmann::json header = nlohmann::json::object();
    std::uint64_t offset = 0;
    for (const auto& [name, shape] : tensors) {
        std::uint64_t count = 1;
        for (auto d : shape) count *= static_cast<std::uint64_t>(d);
        // Offsets count from the end of the header, with an exclusive end and 4 bytes per float.
        // The word embeddings hold 21128 * 384 = 8113152 floats and get 0 to 32452608; the
        // position embeddings start there. The JSON object sorts its keys by name, which does no
        // harm because each entry carries its own range.
        header[name] = {{"dtype", "F32"}, {"shape", shape}, {"data_offsets", {offset, offset + 4 * count}}};
        offset += 4 * count;
    }
    const std::string text = header.dump();
    std::ofstream out(benchFolder() / "model.safetensors", std::ios::binary);
    const std::uint64_t length = text.size();
    // A safetensors file starts with the header's length as 8 little-endian bytes; the raw
    // in-memory value has that form on a little-endian machine.
    out.write(reinterpret_cast<const char*>(&length), 8);
    out << text;
    std::mt19937 random(36);
    std::normal_distribution<float> normal(0.0f, 0.05f);
    std::vector<float> values(1 << 20);
    for (std::uint64_t written = 0; written < offset;) {
        for (auto& v : values) v = normal(random);
        // Weights go out in blocks of 4194304 bytes, so the whole model is never held in memory
        // here. The last block is cut to what is left: 118419456 bytes in total make 28 full
        // blocks and one of 978944.
        const auto bytes = std::min<std::uint64_t>(offset - written, values.size() * 4);
        out.write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(bytes));
        written += bytes;
    }
    nlohmann::json config = {{"vocab_size", vocabulary},       {"hidden_size", hidden},
                             {"num_hidden_layers", layers},    {"num_attention_heads", heads},
                             {"intermediate_size", intermediate}, {"max_position_embeddings", positions},
                             {"type_vocab_size", 2},           {"hidden_act", "gelu"},
                             {"layer_norm_eps", 1e-12}};
    std::ofstream(benchFolder() / "config.json") << config.dump();
}

// Special tokens, then CJK ideographs and Latin pieces up to the size.
std::string vocabularyText() {
    std::string text = "[PAD]\n[UNK]\n[CLS]\n[SEP]\n[MASK]\n";
    int lines = 5;
    for (char32_t c = 0x4E00; lines < vocabulary - 1000; ++c, ++lines) {
        // Three-byte UTF-8, right only for U+0800 to U+FFFF: U+4E00 becomes E4 B8 80. The closing
        // 0 ends the string for the std::string constructor.
        char buffer[4] = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                          static_cast<char>(0x80 | (c & 0x3F)), 0};
        text += std::string(buffer) + "\n";
    }
    for (; lines < vocabulary; ++lines) text += "##w" + std::to_string(lines) + "\n";
    return text;
}

const BertEncoder& encoder() {
    static const BertEncoder loaded = [] {
        writeModel();
        return *BertEncoder::load(benchFolder() / "config.json", benchFolder() / "model.safetensors");
    }();
    return loaded;
}

void BM_TokenizeAndEncode32Tokens(benchmark::State& state) {
    const auto tokenizer = *WordPieceTokenizer::fromText(vocabularyText(), 64);
    const auto& model = encoder();
    // 30 ideographs: [CLS] + 30 + [SEP] = 32 tokens.
    const std::string query = "帮我找一个可以修图片和剪辑视频的工具最好能批量处理照片并且导";
    const auto mask = tokenizer.encode(query).attentionMask;
    // Counting the ones, not the mask's length, leaves out padding. A changed query or vocabulary
    // thus stops the benchmark instead of timing another length.
    if (std::count(mask.begin(), mask.end(), 1) != 32) {
        state.SkipWithError("the query is not 32 tokens");
        return;
    }
    for (auto _ : state) {
        auto embedding = model.embed(tokenizer.encode(query));
        benchmark::DoNotOptimize(embedding);
    }
}
BENCHMARK(BM_TokenizeAndEncode32Tokens)->Unit(benchmark::kMillisecond);

void BM_Rank500CachedCandidates(benchmark::State& state) {
    std::mt19937 random(7);
    std::normal_distribution<float> normal;
    // Scales a random vector to length 1, so that the dot product of two of them is their cosine
    // similarity.
    auto unit = [&] {
        std::vector<float> v(512);
        float norm = 0;
        for (auto& x : v) {
            x = normal(random);
            norm += x * x;
        }
        for (auto& x : v) x /= std::sqrt(norm);
        return v;
    };
    std::vector<OnDeviceApplicationCandidate> candidates;
    std::vector<std::vector<float>> embeddings;
    for (int i = 0; i < 500; ++i) {
        candidates.push_back({"app:" + std::to_string(i), "Application " + std::to_string(i), Url::fromFilePath("/a"),
                              "purpose"});
        embeddings.push_back(unit());
    }
    const auto query = unit();
    // Pointers are taken only once embeddings is full, because a push_back that reallocates would
    // leave earlier ones dangling. Entry i here, candidate i and score i belong together.
    std::vector<const std::vector<float>*> cached;
    for (const auto& e : embeddings) cached.push_back(&e);
    std::vector<float> scores(candidates.size());
    for (auto _ : state) {
        similarities(query, cached, scores);
        auto ranked = EncoderOnDeviceSearchAssistant::rankedSuggestions(candidates, scores, 3);
        benchmark::DoNotOptimize(ranked);
    }
}
BENCHMARK(BM_Rank500CachedCandidates)->Unit(benchmark::kMicrosecond);

void BM_LoadModel(benchmark::State& state) {
    // Generates the files before timing starts. Freshly written, they are normally served from the
    // system's page cache, so the figure holds little disk time.
    writeModel();
    for (auto _ : state) {
        // The model is also destroyed at the end of each pass, inside the timed loop.
        auto loaded = BertEncoder::load(benchFolder() / "config.json", benchFolder() / "model.safetensors");
        if (!loaded) state.SkipWithError("the model did not load");
        benchmark::DoNotOptimize(loaded);
    }
}
BENCHMARK(BM_LoadModel)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavrin
