#pragma once
// The on-device search assistant: runs the installed sentence encoder on
// the CPU to propose the applications whose purpose reads closest to the
// query, and to recognise a query that asks for files of one video format.
//
// Texts become unit-length embeddings (WordPiece tokenizer, BERT encoder,
// mean pooling); similarity is their dot product, so a cosine in [-1, 1]
// and the thresholds mean what they say. Suggestions need a best
// similarity of at least 0.86 and keep those within 0.045 of it (never
// below 0.84), best first, equal scores by title in natural order. A file
// query is accepted when its best similarity to three positive prototype
// sentences for the format is at least 0.80 and beats the best negative one
// by 0.005.
//
// The model and tokenizer are loaded on first use and kept while the same
// package is asked for; embeddings of candidate descriptions and prototype
// sentences are cached by key and text until `unload`, so after the warm-up
// a query costs one encoder run plus dot products.
//
// An actor: every operation hops onto the assistant's own serial executor
// and runs there without suspending; the caller continues on its own
// executor. Loops check the caller's cancellation before every candidate,
// prototype sentence and format; a cancelled operation ends with an empty
// result (work already cached stays). Errors come back as descriptions.

#include "ai/ondevice/BertEncoder.h"
#include "ai/ondevice/OnDeviceSearchAssisting.h"
#include "ai/ondevice/WordPieceTokenizer.h"
#include "core/async/SerialExecutor.h"

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tavrin {

class EncoderOnDeviceSearchAssistant final : public OnDeviceSearchAssisting {
public:
    static constexpr std::int32_t maximumLength = 64;
    static constexpr float minimumTopSimilarity = 0.86f;
    static constexpr float minimumFileIntentSimilarity = 0.80f;
    static constexpr float minimumFileIntentMargin = 0.005f;

    explicit EncoderOnDeviceSearchAssistant(std::size_t embeddingDimension = 512);
    ~EncoderOnDeviceSearchAssistant() override;

    Task<std::expected<void, std::string>> warmUp(std::vector<OnDeviceApplicationCandidate> candidates,
                                                  OnDeviceSearchModelFiles files) override;
    Task<std::expected<std::vector<OnDeviceSearchSuggestion>, std::string>> suggestApplications(
        std::string query, std::vector<OnDeviceApplicationCandidate> candidates, OnDeviceSearchModelFiles files,
        std::size_t limit) override;
    Task<std::expected<std::optional<OnDeviceFileQueryInterpretation>, std::string>> interpretFileQuery(
        std::string query, OnDeviceSearchModelFiles files) override;
    Task<void> unload() override;

    // The six prototype sentences for a format word: three positive, then
    // three negative.
    static std::vector<std::string> fileIntentPrototypes(std::string_view formatWord);

    // Sorted best first (equal scores by title in natural order), then cut:
    // nothing unless the best reaches `minimumTopSimilarity`, else at most
    // `limit` within 0.045 of the best and not below 0.84 (single precision).
    // `similarities[i]` belongs to `candidates[i]`.
    static std::vector<OnDeviceSearchSuggestion> rankedSuggestions(std::span<const OnDeviceApplicationCandidate> candidates,
                                                                   std::span<const float> similarities,
                                                                   std::size_t limit);
    // Whether a file query's best positive and negative similarities accept it.
    static bool acceptsFileIntent(float positive, float negative);

    // How many texts the encoder has run on (for tests of the cache).
    std::size_t embeddedTextCount() const { return embedded_.load(); }

private:
    // Shared, so a ranking keeps the embeddings it gathered even when a
    // later candidate with the same id replaces the entry.
    using Embedding = std::shared_ptr<const std::vector<float>>;
    struct CachedCandidate {
        std::string description;
        Embedding embedding;
    };
    // Why an operation stopped early: cancelled, or an error's description.
    struct Stop {
        bool cancelled = false;
        std::string description;
    };
    template <class T>
    using Step = std::expected<T, Stop>;

    Step<void> loadModelIfNeeded(const OnDeviceSearchModelFiles& files);
    void unloadNow();
    Step<std::vector<float>> embed(std::string_view text);
    Step<Embedding> cachedEmbedding(const std::string& key, const std::string& text);
    Step<std::vector<Embedding>> fileIntentPrototypeEmbeddings(const std::string& formatWord,
                                                                        const CancellationToken& token);
    struct Classification {
        std::string formatWord;
        float positive = 0;
        float negative = 0;
    };
    Step<std::optional<Classification>> classifyFileQuery(const std::string& query,
                                                          const OnDeviceSearchModelFiles& files,
                                                          const CancellationToken& token);

    const std::size_t embeddingDimension_;
    std::optional<OnDeviceSearchModelFiles> loadedFiles_;
    std::optional<BertEncoder> model_;
    std::optional<WordPieceTokenizer> tokenizer_;
    std::map<std::string, CachedCandidate, std::less<>> cachedCandidates_;
    std::atomic<std::size_t> embedded_{0};
    SerialExecutor executor_{"tavrin-ondevice"};  // last: joined before the state goes
};

// The dot product over the common length, in single precision, in order.
float similarity(const std::vector<float>& a, const std::vector<float>& b);
// `similarity(query, *embeddings[i])` into out[i] for every i (out must be
// as long): the same sums, in the same order, several candidates at a time.
void similarities(const std::vector<float>& query, std::span<const std::vector<float>* const> embeddings,
                  std::span<float> out);

}  // namespace tavrin
