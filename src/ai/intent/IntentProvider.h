#pragma once
// A provider of version-2 intents: asks a model to turn the query into a
// validated intent envelope. The reply is untrusted.

#include "ai/intent/IntentSessionContextV2.h"
#include "core/async/Task.h"

#include <expected>
#include <string>

namespace tavrin {

class IntentProvider {
public:
    virtual ~IntentProvider() = default;

    // The validated envelope as JSON text, or a Chinese failure sentence.
    virtual Task<std::expected<std::string, std::string>> resolve(std::string query,
                                                                  IntentSessionContextV2 context) = 0;
};

}  // namespace tavrin
