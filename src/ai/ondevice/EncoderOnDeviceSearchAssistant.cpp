/*
 * Embeds texts with the loaded model, scores them by dot product and turns the scores into
 * application suggestions or an accepted file query. Each operation hops to the executor and then
 * calls plain functions there, which return a Step, so a cancellation or failure travels up as a
 * Stop and is translated into the public result only at the end. The model, tokenizer, loaded file
 * set and embedding cache are shared by the operations without a lock, because they are touched
 * only on that executor. loadModelIfNeeded has to succeed before anything is embedded.
 */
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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavrin {

namespace {

constexpr std::string_view applicationKeyPrefix = "application:";
constexpr float floorBelowBest = 0.045f;
constexpr float lowestFloor = 0.84f;

std::string upperCase(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF, which plain char can hold for non-ASCII bytes.
    for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

// Vectors of unequal length are compared over the shorter one, and an empty vector gives 0. The
// result is a cosine only when both inputs have unit length.
float similarity(const std::vector<float>& a, const std::vector<float>& b) {
    float sum = 0;
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) sum += a[i] * b[i];
    return sum;
}

void similarities(const std::vector<float>& query, std::span<const std::vector<float>* const> embeddings,
                  std::span<float> out) {
    // Shared by both loops: the vector loop advances it in eights and the scalar loop finishes
    // from there. With 19 candidates, 0 to 15 go through the registers and 16 to 18 through
    // `similarity`; without SSE2 all of them do.
    std::size_t first = 0;
#if defined(__SSE2__)
    // Four candidates per register, two registers at a time: each lane
    // still adds its own products one index after another, so every sum is
    // exactly the one `similarity` computes, but eight sums advance together.
    const float* q = query.data();
    for (; first + 8 <= embeddings.size(); first += 8) {
        const std::vector<float>* const* group = embeddings.data() + first;
        // The shortest length among the query and the eight candidates bounds the four-wide loads,
        // so none of them reads past the end of a vector.
        std::size_t common = query.size();
        for (int c = 0; c < 8; ++c) common = std::min(common, group[c]->size());
        const float* e[8];
        for (int c = 0; c < 8; ++c) e[c] = group[c]->data();
        __m128 low = _mm_setzero_ps(), high = _mm_setzero_ps();
        std::size_t i = 0;
        for (; i + 4 <= common; i += 4) {
            __m128 a0 = _mm_loadu_ps(e[0] + i), a1 = _mm_loadu_ps(e[1] + i), a2 = _mm_loadu_ps(e[2] + i),
                   a3 = _mm_loadu_ps(e[3] + i);
            __m128 b0 = _mm_loadu_ps(e[4] + i), b1 = _mm_loadu_ps(e[5] + i), b2 = _mm_loadu_ps(e[6] + i),
                   b3 = _mm_loadu_ps(e[7] + i);
            _MM_TRANSPOSE4_PS(a0, a1, a2, a3);  // a_j = element i + j of candidates 0…3
            _MM_TRANSPOSE4_PS(b0, b1, b2, b3);
            // After the transposition one register holds the same element of four candidates, so
            // each query element is spread over all four lanes to multiply them at once.
            const __m128 q0 = _mm_set1_ps(q[i]), q1 = _mm_set1_ps(q[i + 1]), q2 = _mm_set1_ps(q[i + 2]),
                         q3 = _mm_set1_ps(q[i + 3]);
            // The four products are added one at a time, in index order. Float addition is not
            // associative, so summing them among themselves first could round differently from the
            // scalar loop.
            low = _mm_add_ps(low, _mm_mul_ps(q0, a0));
            high = _mm_add_ps(high, _mm_mul_ps(q0, b0));
            low = _mm_add_ps(low, _mm_mul_ps(q1, a1));
            high = _mm_add_ps(high, _mm_mul_ps(q1, b1));
            low = _mm_add_ps(low, _mm_mul_ps(q2, a2));
            high = _mm_add_ps(high, _mm_mul_ps(q2, b2));
            low = _mm_add_ps(low, _mm_mul_ps(q3, a3));
            high = _mm_add_ps(high, _mm_mul_ps(q3, b3));
        }
        float sums[8];
        // Lane c of `low` becomes sums[c] and lane c of `high` becomes sums[4 + c], matching the
        // order of the group.
        _mm_storeu_ps(sums, low);
        _mm_storeu_ps(sums + 4, high);
        // The rest of each candidate's common length, still in order.
        for (int c = 0; c < 8; ++c) {
            // The length is taken per candidate here, since one may be longer than the group's
            // common length. With a common length of 10 the registers stop at i = 8; elements 8
            // and 9, and any further ones this candidate shares with the query, are added here.
            const std::size_t n = std::min(query.size(), group[c]->size());
            for (std::size_t j = i; j < n; ++j) sums[c] += q[j] * e[c][j];
            out[first + static_cast<std::size_t>(c)] = sums[c];
        }
    }
#endif
    for (; first < embeddings.size(); ++first) out[first] = similarity(query, *embeddings[first]);
}

EncoderOnDeviceSearchAssistant::EncoderOnDeviceSearchAssistant(std::size_t embeddingDimension)
    : embeddingDimension_(embeddingDimension) {}

// Members are destroyed only after this body, so the executor is shut down while the model,
// tokenizer and cache its work uses still exist.
EncoderOnDeviceSearchAssistant::~EncoderOnDeviceSearchAssistant() { executor_.shutdown(); }

// The order is a contract: fileIntentPrototypeEmbeddings and classifyFileQuery both treat indices
// 0 to 2 as positive and 3 to 5 as negative. The positive sentences ask to find files of the
// format; the negative ones mention it but ask for an explanation, for playback or for a
// conversion.
std::vector<std::string> EncoderOnDeviceSearchAssistant::fileIntentPrototypes(std::string_view formatWord) {
    const std::string f = upperCase(formatWord);
    return {"在本机查找" + f + "文件", "搜索" + f + "格式的视频文件", "显示扩展名为" + f + "的文件",
            "解释" + f + "文件格式和说明", "如何播放或打开" + f + "文件", "把视频转换成" + f + "文件"};
}

std::vector<OnDeviceSearchSuggestion> EncoderOnDeviceSearchAssistant::rankedSuggestions(
    std::span<const OnDeviceApplicationCandidate> candidates, std::span<const float> similarities, std::size_t limit) {
    // Indices are sorted, so only the chosen candidates are copied. Only the
    // first `limit` places can be listed, so only those are put in order;
    // the position breaks the remaining ties as a stable sort would.
    const std::size_t count = std::min(candidates.size(), similarities.size());
    std::vector<OnDeviceSearchSuggestion> out;
    if (count == 0 || limit == 0) return out;
    std::vector<std::size_t> order(count);
    for (std::size_t i = 0; i < count; ++i) order[i] = i;
    // The end of the sorted part: with a limit of 3 and 10 candidates it is order.begin() + 3, and
    // with a limit above the count it is order.end().
    const auto placed = order.begin() + static_cast<std::ptrdiff_t>(std::min(limit, count));
    std::partial_sort(order.begin(), placed, order.end(), [&](std::size_t a, std::size_t b) {
        if (similarities[a] != similarities[b]) return similarities[a] > similarities[b];
        const auto titles = localizedStandardCompare(candidates[a].title, candidates[b].title);
        if (titles != 0) return titles < 0;
        return a < b;
    });
    order.erase(placed, order.end());
    // `order` cannot be empty here, because count and limit were both checked to be non-zero.
    const float best = similarities[order.front()];
    if (best < minimumTopSimilarity) return out;
    // The floor follows the best score until the fixed minimum takes over. A best of 0.90 gives
    // 0.855; a best of 0.87 would give 0.825 and is raised to 0.84.
    const float floor = std::max(best - floorBelowBest, lowestFloor);
    for (const std::size_t i : order) {
        if (out.size() == limit) break;
        if (similarities[i] >= floor) out.push_back({candidates[i], static_cast<double>(similarities[i])});
    }
    return out;
}

// Both conditions must hold. A positive of 0.82 against a negative of 0.81 passes, since 0.815 is
// reached; against 0.817 it fails, since 0.822 is needed.
bool EncoderOnDeviceSearchAssistant::acceptsFileIntent(float positive, float negative) {
    return positive >= minimumFileIntentSimilarity && positive >= negative + minimumFileIntentMargin;
}

// ---- Loading and embedding (on the executor) ----

EncoderOnDeviceSearchAssistant::Step<void> EncoderOnDeviceSearchAssistant::loadModelIfNeeded(
    const OnDeviceSearchModelFiles& files) {
    // Comparing the whole file set means a change in any of it leads to a reload.
    if (loadedFiles_ == files && model_ && tokenizer_) return {};
    // Unloading first also empties the cache: embeddings from another model are not comparable
    // with those of the new one, though their keys and texts could match.
    unloadNow();
    auto model = BertEncoder::load(files.configurationURL, files.weightsURL);
    if (!model) return std::unexpected(Stop{false, describe(model.error())});
    model_ = std::move(*model);
    auto tokenizer = WordPieceTokenizer::fromFile(files.vocabularyURL, maximumLength);
    if (!tokenizer) return std::unexpected(Stop{false, describe(tokenizer.error())});
    tokenizer_ = std::move(*tokenizer);
    // Recorded only after both parts have loaded. If the tokenizer fails, model_ is set but
    // loadedFiles_ stays empty, so the next call does not mistake the half-loaded state for a
    // ready one.
    loadedFiles_ = files;
    return {};
}

// Has to run on the executor, like everything that uses these members. Embeddings already handed
// out survive clearing the cache, as they are shared.
void EncoderOnDeviceSearchAssistant::unloadNow() {
    model_.reset();
    tokenizer_.reset();
    loadedFiles_.reset();
    cachedCandidates_.clear();
}

// Dereferences the tokenizer and model unchecked, so loadModelIfNeeded must have succeeded earlier
// in the same operation.
EncoderOnDeviceSearchAssistant::Step<std::vector<float>> EncoderOnDeviceSearchAssistant::embed(std::string_view text) {
    const auto encoding = tokenizer_->encode(text);
    auto embedding = model_->embed(encoding);
    // Counted before the result is examined, so failed runs are included.
    ++embedded_;
    if (!embedding) return std::unexpected(Stop{false, describe(embedding.error())});
    if (embedding->empty()) return std::unexpected(Stop{false, describe(AssistantError{AssistantError::Kind::missingOutput})});
    // A wrong length has to be caught here, because `similarity` would silently compare just the
    // common part and still return a plausible score.
    if (embedding->size() != embeddingDimension_) {
        return std::unexpected(
            Stop{false, describe(AssistantError{AssistantError::Kind::unexpectedOutputSize, embedding->size()})});
    }
    return std::move(*embedding);
}

EncoderOnDeviceSearchAssistant::Step<EncoderOnDeviceSearchAssistant::Embedding>
EncoderOnDeviceSearchAssistant::cachedEmbedding(const std::string& key, const std::string& text) {
    const auto found = cachedCandidates_.find(key);
    // A hit needs the same text as well as the same key, so an application whose description has
    // changed is embedded again.
    if (found != cachedCandidates_.end() && found->second.description == text) return found->second.embedding;
    auto embedding = embed(text);
    if (!embedding) return std::unexpected(embedding.error());
    auto shared = std::make_shared<const std::vector<float>>(std::move(*embedding));
    // Reached only on success, so a failed run leaves any older entry in place. Assignment
    // replaces the entry for a changed text, keeping one per key.
    cachedCandidates_[key] = CachedCandidate{text, shared};
    return shared;
}

EncoderOnDeviceSearchAssistant::Step<std::vector<EncoderOnDeviceSearchAssistant::Embedding>>
EncoderOnDeviceSearchAssistant::fileIntentPrototypeEmbeddings(const std::string& formatWord,
                                                              const CancellationToken& token) {
    const auto sentences = fileIntentPrototypes(formatWord);
    std::vector<Embedding> embeddings;
    for (std::size_t i = 0; i < sentences.size(); ++i) {
        if (token.isCancelled()) return std::unexpected(Stop{true, {}});
        // The key is built from group, format and position within the group: index 4 for "mp4"
        // gives "file-intent:negative:mp4:1".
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
    // A plain lambda gives the steps one early-return path; the coroutine translates its outcome
    // once, below. It may capture by reference because it finishes before the coroutine's
    // variables go.
    auto run = [&]() -> Step<void> {
        if (token.isCancelled()) return std::unexpected(Stop{true, {}});
        if (auto loaded = loadModelIfNeeded(files); !loaded) return loaded;
        for (const auto& candidate : candidates) {
            if (token.isCancelled()) return std::unexpected(Stop{true, {}});
            auto embedding = cachedEmbedding(std::string(applicationKeyPrefix) + candidate.id,
                                             candidate.semanticDescription);
            if (!embedding) return std::unexpected(embedding.error());
        }
        // The keys contain the format word as spelled, so classifyFileQuery finds these entries
        // when it is given the same spelling.
        for (const auto& format : file_types::videoFileExtensions()) {  // a sorted set
            if (token.isCancelled()) return std::unexpected(Stop{true, {}});
            auto prototypes = fileIntentPrototypeEmbeddings(format, token);
            if (!prototypes) return std::unexpected(prototypes.error());
        }
        return {};
    };
    auto outcome = run();
    // Cancellation is not reported as an error here; the caller sees an ordinary completion, even
    // though not every text may have been embedded.
    if (!outcome && !outcome.error().cancelled) co_return std::unexpected(outcome.error().description);
    co_return std::expected<void, std::string>{};
}

Task<std::expected<std::vector<OnDeviceSearchSuggestion>, std::string>>
EncoderOnDeviceSearchAssistant::suggestApplications(std::string query,
                                                    std::vector<OnDeviceApplicationCandidate> candidates,
                                                    OnDeviceSearchModelFiles files, std::size_t limit) {
    using Suggestions = std::vector<OnDeviceSearchSuggestion>;
    // Checked before the hop, so a query that cannot give suggestions neither waits for the
    // executor nor loads the model.
    if (!isEligibleOnDeviceQuery(query) || candidates.empty() || limit == 0) co_return Suggestions{};
    const CancellationToken token = co_await currentToken();
    co_await hop(executor_);

    auto run = [&]() -> Step<Suggestions> {
        if (token.isCancelled()) return std::unexpected(Stop{true, {}});
        if (auto loaded = loadModelIfNeeded(files); !loaded) return std::unexpected(loaded.error());
        // The query is embedded directly, not through the cache, so the cache does not grow with
        // every search.
        auto queryEmbedding = embed(query);
        if (!queryEmbedding) return std::unexpected(queryEmbedding.error());
        std::vector<Embedding> embeddings;
        embeddings.reserve(candidates.size());
        for (const auto& candidate : candidates) {
            if (token.isCancelled()) return std::unexpected(Stop{true, {}});
            auto embedding = cachedEmbedding(std::string(applicationKeyPrefix) + candidate.id,
                                             candidate.semanticDescription);
            if (!embedding) return std::unexpected(embedding.error());
            embeddings.push_back(std::move(*embedding));
        }
        // These raw pointers borrow from `embeddings`, which must stay alive and unchanged until
        // the scores are computed. Both keep the candidates' order, which rankedSuggestions relies
        // on to match scores to candidates.
        std::vector<const std::vector<float>*> gathered;
        gathered.reserve(embeddings.size());
        for (const auto& embedding : embeddings) gathered.push_back(embedding.get());
        std::vector<float> similarities(gathered.size());
        // Qualified because the local vector of the same name hides the function.
        tavrin::similarities(*queryEmbedding, gathered, similarities);
        return rankedSuggestions(candidates, similarities, limit);
    };
    auto outcome = run();
    if (!outcome) {
        if (outcome.error().cancelled) co_return Suggestions{};
        co_return std::unexpected(outcome.error().description);
    }
    co_return std::move(*outcome);
}

// Three outcomes: a Stop for cancellation or failure, an empty optional when the query mentions no
// video format, otherwise the best score of each prototype group. Whether those scores are good
// enough is left to the caller.
EncoderOnDeviceSearchAssistant::Step<std::optional<EncoderOnDeviceSearchAssistant::Classification>>
EncoderOnDeviceSearchAssistant::classifyFileQuery(const std::string& query, const OnDeviceSearchModelFiles& files,
                                                  const CancellationToken& token) {
    // Done before loading, so a query without a format word never costs a model load.
    const auto format = LocalNameSearchIntent::mentionedVideoExtension(query);
    if (!format) return std::optional<Classification>{};
    if (token.isCancelled()) return std::unexpected(Stop{true, {}});
    if (auto loaded = loadModelIfNeeded(files); !loaded) return std::unexpected(loaded.error());
    auto queryEmbedding = embed(query);
    if (!queryEmbedding) return std::unexpected(queryEmbedding.error());
    auto prototypes = fileIntentPrototypeEmbeddings(*format, token);
    if (!prototypes) return std::unexpected(prototypes.error());
    // The starting value of -2 lies below any cosine, so the first prototype of each group
    // replaces it.
    Classification c{*format, -2.0f, -2.0f};
    for (std::size_t i = 0; i < prototypes->size(); ++i) {
        // A reference picks the group to update. Scores of 0.78, 0.83 and 0.80 for the first three
        // prototypes leave `positive` at 0.83.
        float& best = i < 3 ? c.positive : c.negative;
        best = std::max(best, similarity(*queryEmbedding, *(*prototypes)[i]));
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
    // From here an empty answer is a normal result, not an error: no format was mentioned, no
    // intent could be formed from the query, or the scores were not accepted.
    if (!*classified) co_return Answer{};
    const auto& c = **classified;
    auto intent = LocalNameSearchIntent::onDeviceFileIntent(query, c.formatWord);
    if (!intent) co_return Answer{};
    if (!acceptsFileIntent(c.positive, c.negative)) co_return Answer{};
    co_return Answer{OnDeviceFileQueryInterpretation{std::move(*intent), c.positive, c.negative}};
}

Task<void> EncoderOnDeviceSearchAssistant::unload() {
    // Unloading queues on the same executor as the other operations, which do not suspend once
    // there, so it cannot remove the model in the middle of one.
    co_await hop(executor_);
    unloadNow();
}

}  // namespace tavrin
