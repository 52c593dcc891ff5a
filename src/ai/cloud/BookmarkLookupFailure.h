#pragma once
// How a natural-language bookmark lookup can fail: the request to the model
// service, the lookup protocol's checks of the request and the answer, or
// anything else (carried as its description).

#include <string>
#include <variant>

namespace tavrin {

enum class CloudBookmarkIntentRequestFailure {
    invalidRequest,
    transport,
    timedOut,
    http,
    redirect,
    responseTooLarge,
    invalidEnvelope,
    truncated,
    invalidUsage,
    contentRejected,
};

enum class CloudBookmarkLookupProtocolFailure {
    invalidSource,
    invalidStructure,
    wrongVersion,
    invalidDecision,
    invalidReason,
    invalidLookup,
    missingBookmarkScope,
    protectedRequest,
    ungroundedLookup,
    discardedQualifier,
};

struct OtherBookmarkLookupFailure {
    std::string description;
    bool operator==(const OtherBookmarkLookupFailure&) const = default;
};

using BookmarkLookupFailure =
    std::variant<CloudBookmarkIntentRequestFailure, CloudBookmarkLookupProtocolFailure, OtherBookmarkLookupFailure>;

}  // namespace tavrin
