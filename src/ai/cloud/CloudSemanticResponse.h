#pragma once
// The reply to a version-1 request: an OpenAI-compatible chat completion
// whose single answer must be one intent. Everything in it is untrusted.
//
// `parseCloudSemanticResponse`, the first failing step refusing:
//   1. the envelope {"model"?, "choices": [{"message": {"content"?},
//      "finish_reason"?}], "usage"?: {"prompt_tokens"?, "completion_tokens"?,
//      "total_tokens"?}}; members it does not name are ignored, null is
//      absent, a wrong type, a duplicate key or no JSON at all is
//      invalidEnvelope;
//   2. exactly one choice (unexpectedChoiceCount);
//   3. finish reason "stop" exactly; "length" is truncated, anything else
//      (or none) unexpectedFinishReason;
//   4. non-blank content (emptyContent);
//   5. `decodeIntent` of the trimmed content (invalidIntent);
//   6. `validateIntent` against the request's context (rejectedIntent).
// The user sees only a `CloudSemanticRejectionReason`, never the details.
// Pure; any thread.

#include "ai/cloud/CloudSemanticIntent.h"
#include "ai/cloud/CloudSemanticValidation.h"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tavrin {

struct CloudSemanticAPIUsage {
    std::optional<std::int64_t> promptTokens;
    std::optional<std::int64_t> completionTokens;
    std::optional<std::int64_t> totalTokens;
    bool operator==(const CloudSemanticAPIUsage&) const = default;
};

struct ParsedCloudSemanticResponse {
    ValidatedCloudSemanticIntent intent;
    std::optional<std::string> responseModel;
    std::optional<CloudSemanticAPIUsage> usage;
    bool operator==(const ParsedCloudSemanticResponse&) const = default;
};

struct CloudSemanticResponseError {
    enum class Kind {
        unexpectedChoiceCount,   // choiceCount
        unexpectedFinishReason,  // finishReason (none when absent)
        invalidIntent,           // decoding
        rejectedIntent,          // validation
        invalidEnvelope,
        truncated,
        emptyContent,
    };
    Kind kind = Kind::invalidEnvelope;
    std::size_t choiceCount = 0;
    std::optional<std::string> finishReason;
    std::optional<CloudSemanticIntentDecodingError> decoding;
    std::optional<CloudSemanticIntentValidationError> validation;

    bool operator==(const CloudSemanticResponseError&) const = default;
};

std::expected<ParsedCloudSemanticResponse, CloudSemanticResponseError> parseCloudSemanticResponse(
    std::span<const std::uint8_t> body, const CloudSemanticValidationContext& context);

enum class CloudSemanticRejectionReason {
    invalidEnvelope,
    unexpectedChoiceCount,
    truncated,
    unexpectedFinishReason,
    emptyContent,
    invalidJSON,
    invalidTopLevelStructure,
    missingOrInvalidField,
    unsupportedDecision,
    unexpectedField,
    invalidPayloadShape,
    systemSettingsValidation,
    fileNameValidation,
    fileObjectKindValidation,
    fileExtensionValidation,
    fileSizeValidation,
    fileModifiedDateValidation,
    fileUsageValidation,
    fileLocationValidation,
    fileConditionCombinationValidation,
    calculationProgramValidation,
    calculationProgramShapeValidation,
    calculationNumberReferenceValidation,
    calculationStackValidation,
    localSafetyValidation,
    unexpectedProbeResult,
};
inline constexpr std::size_t cloudSemanticRejectionReasonCount = 26;

// The case name, which is also its diagnostic name.
std::string_view toString(CloudSemanticRejectionReason reason);
std::optional<CloudSemanticRejectionReason> cloudSemanticRejectionReasonFromString(std::string_view text);
const std::array<CloudSemanticRejectionReason, cloudSemanticRejectionReasonCount>& allCloudSemanticRejectionReasons();
// The short Chinese text the user sees ("出现协议外字段"), localised when shown.
std::string_view userMessage(CloudSemanticRejectionReason reason);
CloudSemanticRejectionReason rejectionReason(const CloudSemanticResponseError& error);

}  // namespace tavrin
