#pragma once
// The shape of a BERT-family encoder, read from the package's "config.json"
// (the keys the publisher's file uses: vocab_size, hidden_size,
// num_hidden_layers, num_attention_heads, intermediate_size, hidden_act,
// max_position_embeddings, type_vocab_size, layer_norm_eps; other keys are
// ignored). Every size must be a positive integer within `largest*`, the
// hidden size a multiple of the head count; the activation one of "gelu"
// (the exact, erf form), "gelu_new" or "gelu_pytorch_tanh" (the tanh form)
// and "relu". The limits keep a hostile file from asking for absurd
// allocations before the weights are even read. Pure; any thread.

#include "ai/ondevice/EncoderError.h"

#include <cstdint>
#include <expected>
#include <string_view>

namespace tavrin {

struct BertConfiguration {
    enum class Activation { geluErf, geluTanh, relu };

    std::int64_t vocabSize = 0;
    std::int64_t hiddenSize = 0;
    std::int64_t layers = 0;
    std::int64_t heads = 0;
    std::int64_t intermediateSize = 0;
    std::int64_t maxPositions = 0;
    std::int64_t typeVocabSize = 2;
    double layerNormEpsilon = 1e-12;
    Activation activation = Activation::geluErf;

    static constexpr std::int64_t largestVocabulary = 1'000'000;
    static constexpr std::int64_t largestHidden = 4096;
    static constexpr std::int64_t largestLayers = 64;
    static constexpr std::int64_t largestIntermediate = 16384;
    static constexpr std::int64_t largestPositions = 8192;
    static constexpr std::int64_t largestTypeVocabulary = 16;

    static std::expected<BertConfiguration, EncoderError> fromJSON(std::string_view text);

    bool operator==(const BertConfiguration&) const = default;
};

}  // namespace tavrin
