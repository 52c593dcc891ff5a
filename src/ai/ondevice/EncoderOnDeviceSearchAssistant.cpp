#include "ai/ondevice/EncoderOnDeviceSearchAssistant.h"

#include "ai/ondevice/AssistantError.h"
#include "ai/ondevice/OnDeviceQueryGate.h"
#include "core/async/CurrentTask.h"
#include "core/async/Hop.h"
#include "core/text/NaturalOrder.h"
#include "sources/files/FileTypeVocabulary.h"
#include "sources/files/LocalNameSearchIntent.h"

#include <algorithm>
#include <cctype>

namespace tavrin {

namespace {

constexpr std::string_view applicationKeyPrefix = "application:";
constexpr float floorBelowBest = 0.045f;
constexpr float lowestFloor = 0.84f;

std::string upperCase(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

float similarity(const std::vector<float>& a, const std::vector<float>& b) {
    float sum = 0;
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) sum += a[i] * b[i];
    return sum;
}

EncoderOnDeviceSearchAssistant::EncoderOnDeviceSearchAssistant(std::size_t embeddingDimension)
    : embeddingDimension_(embeddingDimension) {}

EncoderOnDeviceSearchAssistant::~EncoderOnDeviceSearchAssistant() { executor_.shutdown(); }

std::vector<std::string> EncoderOnDeviceSearchAssistant::fileIntentPrototypes(std::string_view formatWord) {
    const std::string f = upperCase(formatWord);
    return {"在本机查找" + f + "文件", "搜索" + f + "格式的视频文件", "显示扩展名为" + f + "的文件",
            "解释" + f + "文件格式和说明", "如何播放或打开" + f + "文件", "把视频转换成" + f + "文件"};
}

std::vector<OnDeviceSearchSuggestion> EncoderOnDeviceSearchAssistant::rankedSuggestions(
    std::span<const OnDeviceApplicationCandidate> candidates, std::span<const float> similarities, std::size_t limit) {
    // Indices are sorted, so only the chosen candidates are copied.
    const std::size_t count = std::min(candidates.size(), similarities.size());
    std::vector<std::size_t> order(count);
    for (std::size_t i = 0; i < count; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (similarities[a] != similarities[b]) return similarities[a] > similarities[b];
        return localizedStandardCompare(candidates[a].title, candidates[b].title) < 0;
    });
    std::vector<OnDeviceSearchSuggestion> out;
    if (order.empty() || limit == 0) return out;
    const float best = similarities[order.front()];
    if (best < minimumTopSimilarity) return out;
    const float floor = std::max(best - floorBelowBest, lowestFloor);
    for (const std::size_t i : order) {
        if (out.size() == limit) break;
        if (similarities[i] >= floor) out.push_back({candidates[i], static_cast<double>(similarities[i])});
    }
    return out;
}

bool EncoderOnDeviceSearchAssistant::acceptsFileIntent(float positive, float negative) {
    return positive >= minimumFileIntentSimilarity && positive >= negative + minimumFileIntentMargin;
}

// ---- Loading and embedding (on the executor) ----

EncoderOnDeviceSearchAssistant::Step<void> EncoderOnDeviceSearchAssistant::loadModelIfNeeded(
    const OnDeviceSearchModelFiles& files) {
    if (loadedFiles_ == files && model_ && tokenizer_) return {};
    unloadNow();
    auto model = BertEncoder::load(files.configurationURL, files.weightsURL);
    if (!model) return std::unexpected(Stop{false, describe(model.error())});
    model_ = std::move(*model);
    auto tokenizer = WordPieceTokenizer::fromFile(files.vocabularyURL, maximumLength);
    if (!tokenizer) return std::unexpected(Stop{false, describe(tokenizer.error())});
    tokenizer_ = std::move(*tokenizer);
    loadedFiles_ = files;
    return {};
}

void EncoderOnDeviceSearchAssistant::unloadNow() {
    model_.reset();
    tokenizer_.reset();
    loadedFiles_.reset();
    cachedCandidates_.clear();
}

EncoderOnDeviceSearchAssistant::Step<std::vector<float>> EncoderOnDeviceSearchAssistant::embed(std::string_view text) {
    const auto encoding = tokenizer_->encode(text);
    auto embedding = model_->embed(encoding);
    ++embedded_;
    if (!embedding) return std::unexpected(Stop{false, describe(embedding.error())});
    if (embedding->empty()) return std::unexpected(Stop{false, describe(AssistantError{AssistantError::Kind::missingOutput})});
    if (embedding->size() != embeddingDimension_) {
        return std::unexpected(
            Stop{false, describe(AssistantError{AssistantError::Kind::unexpectedOutputSize, embedding->size()})});
    }
    return std::move(*embedding);
}

EncoderOnDeviceSearchAssistant::Step<std::vector<float>> EncoderOnDeviceSearchAssistant::cachedEmbedding(
    const std::string& key, const std::string& text) {
    const auto found = cachedCandidates_.find(key);
    if (found != cachedCandidates_.end() && found->second.description == text) return found->second.embedding;
    auto embedding = embed(text);
    if (!embedding) return embedding;
    cachedCandidates_[key] = CachedCandidate{text, *embedding};
    return embedding;
}

EncoderOnDeviceSearchAssistant::Step<std::vector<std::vector<float>>>
EncoderOnDeviceSearchAssistant::fileIntentPrototypeEmbeddings(const std::string& formatWord,
                                                              const CancellationToken& token) {
    const auto sentences = fileIntentPrototypes(formatWord);
    std::vector<std::vector<float>> embeddings;
    for (std::size_t i = 0; i < sentences.size(); ++i) {
        if (token.isCancelled()) return std::unexpected(Stop{true, {}});
        const std::string key = std::string("file-intent:") + (i < 3 ? "positive" : "negative") + ":" + formatWord +
                                ":" + std::to_string(i % 3);
        auto embedding = cachedEmbedding(key, sentences[i]);
        if (!embedding) return std::unexpected(embedding.error());
        embeddings.push_back(std::move(*embedding));
    }
    return embeddings;
}

// ---- Operations ----

Task<std::expected<void, std::string>> EncoderOnDeviceSearchAssistant::warmUp(
    std::vector<OnDeviceApplicationCandidate> candidates, OnDeviceSearchModelFiles files) {
    const CancellationToken token = co_await currentToken();
    co_await hop(executor_);
    auto run = [&]() -> Step<void> {
        if (token.isCancelled()) return std::unexpected(Stop{true, {}});
        if (auto loaded = loadModelIfNeeded(files); !loaded) return loaded;
        for (const auto& candidate : candidates) {
            if (token.isCancelled()) return std::unexpected(Stop{true, {}});
            auto embedding = cachedEmbedding(std::string(applicationKeyPrefix) + candidate.id,
                                             candidate.semanticDescription);
            if (!embedding) return std::unexpected(embedding.error());
        }
        for (const auto& format : file_types::videoFileExtensions()) {  // a sorted set
            if (token.isCancelled()) return std::unexpected(Stop{true, {}});
            auto prototypes = fileIntentPrototypeEmbeddings(format, token);
            if (!prototypes) return std::unexpected(prototypes.error());
        }
        return {};
    };
    auto outcome = run();
    if (!outcome && !outcome.error().cancelled) co_return std::unexpected(outcome.error().description);
    co_return std::expected<void, std::string>{};
}

Task<std::expected<std::vector<OnDeviceSearchSuggestion>, std::string>>
EncoderOnDeviceSearchAssistant::suggestApplications(std::string query,
                                                    std::vector<OnDeviceApplicationCandidate> candidates,
                                                    OnDeviceSearchModelFiles files, std::size_t limit) {
    using Suggestions = std::vector<OnDeviceSearchSuggestion>;
    if (!isEligibleOnDeviceQuery(query) || candidates.empty() || limit == 0) co_return Suggestions{};
    const CancellationToken token = co_await currentToken();
    co_await hop(executor_);

    auto run = [&]() -> Step<Suggestions> {
        if (token.isCancelled()) return std::unexpected(Stop{true, {}});
        if (auto loaded = loadModelIfNeeded(files); !loaded) return std::unexpected(loaded.error());
        auto queryEmbedding = embed(query);
        if (!queryEmbedding) return std::unexpected(queryEmbedding.error());
        std::vector<float> similarities;
        similarities.reserve(candidates.size());
        for (const auto& candidate : candidates) {
            if (token.isCancelled()) return std::unexpected(Stop{true, {}});
            auto embedding = cachedEmbedding(std::string(applicationKeyPrefix) + candidate.id,
                                             candidate.semanticDescription);
            if (!embedding) return std::unexpected(embedding.error());
            similarities.push_back(similarity(*queryEmbedding, *embedding));
        }
        return rankedSuggestions(candidates, similarities, limit);
    };
    auto outcome = run();
    if (!outcome) {
        if (outcome.error().cancelled) co_return Suggestions{};
        co_return std::unexpected(outcome.error().description);
    }
    co_return std::move(*outcome);
}

EncoderOnDeviceSearchAssistant::Step<std::optional<EncoderOnDeviceSearchAssistant::Classification>>
EncoderOnDeviceSearchAssistant::classifyFileQuery(const std::string& query, const OnDeviceSearchModelFiles& files,
                                                  const CancellationToken& token) {
    const auto format = LocalNameSearchIntent::mentionedVideoExtension(query);
    if (!format) return std::optional<Classification>{};
    if (token.isCancelled()) return std::unexpected(Stop{true, {}});
    if (auto loaded = loadModelIfNeeded(files); !loaded) return std::unexpected(loaded.error());
    auto queryEmbedding = embed(query);
    if (!queryEmbedding) return std::unexpected(queryEmbedding.error());
    auto prototypes = fileIntentPrototypeEmbeddings(*format, token);
    if (!prototypes) return std::unexpected(prototypes.error());
    Classification c{*format, -2.0f, -2.0f};
    for (std::size_t i = 0; i < prototypes->size(); ++i) {
        float& best = i < 3 ? c.positive : c.negative;
        best = std::max(best, similarity(*queryEmbedding, (*prototypes)[i]));
    }
    return std::optional<Classification>{c};
}

Task<std::expected<std::optional<OnDeviceFileQueryInterpretation>, std::string>>
EncoderOnDeviceSearchAssistant::interpretFileQuery(std::string query, OnDeviceSearchModelFiles files) {
    using Answer = std::optional<OnDeviceFileQueryInterpretation>;
    if (!isEligibleOnDeviceQuery(query)) co_return Answer{};
    const CancellationToken token = co_await currentToken();
    co_await hop(executor_);
    auto classified = classifyFileQuery(query, files, token);
    if (!classified) {
        if (classified.error().cancelled) co_return Answer{};
        co_return std::unexpected(classified.error().description);
    }
    if (!*classified) co_return Answer{};
    const auto& c = **classified;
    auto intent = LocalNameSearchIntent::onDeviceFileIntent(query, c.formatWord);
    if (!intent) co_return Answer{};
    if (!acceptsFileIntent(c.positive, c.negative)) co_return Answer{};
    co_return Answer{OnDeviceFileQueryInterpretation{std::move(*intent), c.positive, c.negative}};
}

Task<void> EncoderOnDeviceSearchAssistant::unload() {
    co_await hop(executor_);
    unloadNow();
}

}  // namespace tavrin
