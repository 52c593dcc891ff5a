#pragma once
// A provider of version-2 intents: turns a request text into one envelope.
// What it returns has passed the strict reader and the validation; the
// coordinator validates it once more all the same.

#include "ai/config/AIClientError.h"
#include "core/async/Task.h"
#include "core/intent/IntentEnvelopeV2.h"
#include "core/intent/IntentValidation.h"

#include <cstdint>
#include <expected>
#include <string>
#include <variant>

namespace tavrin {

// The provider's own failures. No path raises `emptyResponse`: an empty
// reply is `invalidResponse`.
enum class IntentProviderError { emptyResponse, invalidResponse, cancelled, timedOut };

std::string describe(IntentProviderError error);

// The provider's error, a transport or status error, or the request check's.
using IntentProviderFailure = std::variant<IntentProviderError, AIClientError, IntentValidationError>;

std::string describe(const IntentProviderFailure& failure);

class IntentProvider {
public:
    virtual ~IntentProvider() = default;

    // A stable description of the model behind the provider.
    virtual std::string identity() const = 0;
    virtual Task<std::expected<IntentEnvelopeV2, IntentProviderFailure>> resolve(std::int64_t schemaVersion,
                                                                                  std::string sourceText,
                                                                                  IntentSessionHintsV2 sessionHints) = 0;
};

}  // namespace tavrin
