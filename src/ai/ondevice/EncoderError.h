#pragma once
// Why the installed model's encoder could not be loaded or run. `describe`
// gives the user-facing simplified-Chinese text. Pure; any thread.

#include "ai/ondevice/SafetensorsError.h"

#include <string>
#include <variant>

namespace tavrin {

struct EncoderError {
    enum class Kind {
        unreadableConfiguration,   // config.json missing, not JSON or out of range
        unsupportedActivation,     // a hidden_act we do not run (`detail` names it)
        vocabularyMismatch,        // a token id the embedding table does not have
        weights,                   // the weights file was refused (`weights`)
    };

    Kind kind = Kind::unreadableConfiguration;
    std::string detail;
    SafetensorsError weightsError;

    static EncoderError of(Kind kind, std::string detail = {}) { return {kind, std::move(detail), {}}; }
    static EncoderError fromWeights(SafetensorsError error) { return {Kind::weights, {}, std::move(error)}; }

    bool operator==(const EncoderError&) const = default;
};

std::string describe(const EncoderError& error);

}  // namespace tavrin
