#pragma once
// The requester of the version-1 AI understanding of a local query. The reply
// is untrusted and decoded strictly by the implementation.

#include "ai/config/AIConfiguration.h"
#include "core/async/Task.h"

#include <expected>
#include <string>

namespace tavrin {

class CloudSemanticRequesting {
public:
    virtual ~CloudSemanticRequesting() = default;

    // The validated intent as its JSON text, or a Chinese failure sentence.
    virtual Task<std::expected<std::string, std::string>> requestIntent(AIConfiguration configuration,
                                                                        std::string apiKey, std::string query) = 0;
};

}  // namespace tavrin
