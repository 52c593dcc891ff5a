#pragma once
// The requester of the version-1 AI understanding of one query. The reply is
// untrusted: an implementation returns only an intent that passed the strict
// decoding and the grounding validation against `validationContext`.

#include "ai/cloud/CloudSemanticClientError.h"
#include "ai/cloud/CloudSemanticResponse.h"
#include "ai/cloud/CloudSemanticValidationContext.h"
#include "ai/config/AIConfiguration.h"
#include "core/async/Task.h"

#include <expected>
#include <string>

namespace tavrin {

class CloudSemanticRequesting {
public:
    virtual ~CloudSemanticRequesting() = default;

    virtual Task<std::expected<ParsedCloudSemanticResponse, CloudSemanticFailure>> requestIntent(
        CloudSemanticSubmission submission, CloudSemanticValidationContext validationContext,
        AIConfiguration configuration, std::string apiKey) = 0;
};

}  // namespace tavrin
