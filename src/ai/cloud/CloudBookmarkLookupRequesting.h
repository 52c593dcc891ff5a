#pragma once
// The requester of the natural-language bookmark lookup: sends one request
// built by makeCloudSemanticRequest (the bookmark-lookup prompt and schema)
// and returns the model's answer text. CloudBookmarkIntentClient is the one
// implementation.

#include "ai/cloud/BookmarkLookupFailure.h"
#include "core/async/Task.h"
#include "core/base/Bytes.h"
#include "platform/http/HttpClient.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <variant>

namespace tavrin {

struct CloudBookmarkLookupResponse {
    Bytes content;                          // the UTF-8 message text
    std::optional<std::int64_t> totalTokens;  // as the service reported it

    bool operator==(const CloudBookmarkLookupResponse&) const = default;
};

// The calling task was cancelled; nothing is reported to the user.
struct CloudBookmarkLookupCancelled {
    bool operator==(const CloudBookmarkLookupCancelled&) const = default;
};

using CloudBookmarkLookupRequestError = std::variant<CloudBookmarkIntentRequestFailure, CloudBookmarkLookupCancelled>;

class CloudBookmarkLookupRequesting {
public:
    virtual ~CloudBookmarkLookupRequesting() = default;

    virtual Task<std::expected<CloudBookmarkLookupResponse, CloudBookmarkLookupRequestError>> response(
        platform::HttpRequest request) = 0;
};

}  // namespace tavrin
