#pragma once
// The requester of the natural-language bookmark lookup.

#include "ai/config/AIConfiguration.h"
#include "core/async/Task.h"

#include <expected>
#include <string>

namespace tavrin {

class CloudBookmarkLookupRequesting {
public:
    virtual ~CloudBookmarkLookupRequesting() = default;

    // The validated lookup as its JSON text, or a Chinese failure sentence.
    virtual Task<std::expected<std::string, std::string>> requestLookup(AIConfiguration configuration,
                                                                        std::string apiKey, std::string query) = 0;
};

}  // namespace tavrin
