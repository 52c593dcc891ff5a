#pragma once
// The forward pass of a BERT-family sentence encoder on the CPU (Eigen):
// token, position and token-type embeddings with layer norm; per layer,
// multi-head self-attention (query, key and value in one product), the
// output projection, residual and layer norm, then the feed-forward block
// (GELU, as the config says) with its residual and layer norm; finally the
// mean of the last hidden states over the attention mask, scaled to unit
// length, so that a dot product of two embeddings is their cosine.
//
// Cost: per layer about T·H·(4H + 2I) multiply-adds plus T²·H for
// attention (T tokens, H hidden, I intermediate). Trailing padding is cut
// before the first layer: padded keys are masked out and padded rows are
// not pooled, so the result is the same and short queries cost little.
//
// Tensor names are those of the publisher's checkpoints ("embeddings.…",
// "encoder.layer.N.…"), with or without a "bert." prefix; every tensor's
// shape is checked against the config before it is copied. The pooler is
// not used. The four linear layers of each block (about 97% of the work)
// run as `PackedLinear` products, on the widest vector instructions the
// processor has (chosen at run time), and so do attention's two products
// per head (q·kᵀ and scores·v), softmax, GELU, and each residual sum with
// its layer norm; Eigen holds the matrices.
//
// Immutable once loaded; `embed` may run on any thread. Its working
// matrices are kept per thread and reused, so a query allocates only its
// result. Copies share the weights.

#include "ai/ondevice/BertConfiguration.h"
#include "ai/ondevice/EncoderError.h"
#include "ai/ondevice/SafetensorsFile.h"
#include "ai/ondevice/WordPieceTokenizer.h"

#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <vector>

namespace tavrin {

class BertEncoder {
public:
    // Weights files larger than this are refused unread.
    static constexpr std::size_t largestWeightsFile = std::size_t{4} << 30;

    static std::expected<BertEncoder, EncoderError> load(const std::filesystem::path& configURL,
                                                         const std::filesystem::path& weightsURL);
    static std::expected<BertEncoder, EncoderError> fromWeights(const BertConfiguration& configuration,
                                                                const SafetensorsFile& weights);

    // The unit-length mean-pooled embedding (`hiddenSize` values), or
    // `vocabularyMismatch` for an id or token type outside the tables, a
    // sequence longer than the position table or sequences of unequal length.
    // An encoding without any unmasked token gives zeros.
    std::expected<std::vector<float>, EncoderError> embed(const WordPieceEncoding& encoding) const;

    const BertConfiguration& configuration() const { return configuration_; }

    struct Weights;

private:
    BertEncoder() = default;

    BertConfiguration configuration_;
    std::shared_ptr<const Weights> weights_;
};

}  // namespace tavrin
