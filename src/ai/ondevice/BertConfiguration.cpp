/*
 * Parses the text of a configuration into a BertConfiguration, checking each size before it is
 * copied into the result. The sizes pass through one range-checking helper, then the head count is
 * checked against the hidden size, and the epsilon and activation come last. Both of those may be
 * absent: the struct's default epsilon and "gelu" then apply. A refusal is
 * `unreadableConfiguration`, except for an unknown activation name, which is handed back inside
 * the error.
 */
#include "ai/ondevice/BertConfiguration.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <optional>

namespace tavrin {

namespace {

// An absent key gives `fallback`, so it fails only where none was passed; a key that is present
// but bad gives nullopt even with a fallback.
std::optional<std::int64_t> size(const nlohmann::json& json, const char* key, std::int64_t largest,
                                 std::optional<std::int64_t> fallback = std::nullopt) {
    const auto found = json.find(key);
    if (found == json.end()) return fallback;
    // The parser marks only non-negative integer literals as unsigned, so -1, 12.0 and "12" all
    // stop here.
    if (!found->is_number_unsigned()) return std::nullopt;
    const auto value = found->get<std::uint64_t>();
    if (value == 0 || value > static_cast<std::uint64_t>(largest)) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

}  // namespace

std::expected<BertConfiguration, EncoderError> BertConfiguration::fromJSON(std::string_view text) {
    const auto unreadable = std::unexpected(EncoderError::of(EncoderError::Kind::unreadableConfiguration));
    const auto json = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) return unreadable;

    BertConfiguration c;
    const auto vocab = size(json, "vocab_size", largestVocabulary);
    const auto hidden = size(json, "hidden_size", largestHidden);
    const auto layers = size(json, "num_hidden_layers", largestLayers);
    const auto heads = size(json, "num_attention_heads", largestHidden);
    const auto inner = size(json, "intermediate_size", largestIntermediate);
    const auto positions = size(json, "max_position_embeddings", largestPositions);
    const auto types = size(json, "type_vocab_size", largestTypeVocabulary, 2);
    if (!vocab || !hidden || !layers || !heads || !inner || !positions || !types) return unreadable;
    // `heads` is at least 1 by now, so the remainder is defined. 384 with 12 heads passes (32
    // each); 384 with 10 leaves 4 and is refused.
    if (*hidden % *heads != 0) return unreadable;
    c.vocabSize = *vocab;
    c.hiddenSize = *hidden;
    c.layers = *layers;
    c.heads = *heads;
    c.intermediateSize = *inner;
    c.maxPositions = *positions;
    c.typeVocabSize = *types;

    if (const auto eps = json.find("layer_norm_eps"); eps != json.end()) {
        if (!eps->is_number()) return unreadable;
        c.layerNormEpsilon = eps->get<double>();
        if (!std::isfinite(c.layerNormEpsilon) || c.layerNormEpsilon < 0 || c.layerNormEpsilon > 1) return unreadable;
    }
    std::string activation = "gelu";
    if (const auto act = json.find("hidden_act"); act != json.end()) {
        if (!act->is_string()) return unreadable;
        activation = act->get<std::string>();
    }
    if (activation == "gelu") c.activation = Activation::geluErf;
    else if (activation == "gelu_new" || activation == "gelu_pytorch_tanh") c.activation = Activation::geluTanh;
    else if (activation == "relu") c.activation = Activation::relu;
    else return std::unexpected(EncoderError::of(EncoderError::Kind::unsupportedActivation, activation));
    return c;
}

}  // namespace tavrin
