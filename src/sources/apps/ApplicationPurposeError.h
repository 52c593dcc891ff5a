#pragma once
// Refusals and failures of the purpose store and the purpose drafts, with
// the cases the AI client reports for the same situations, so the settings
// page shows them alike:
//   invalidConfiguration  the message itself is the description
//   invalidResponse       "模型服务返回了无法识别的响应。"
//   responseTooLarge      the model's reply exceeded the size limit
//   malformedJSON         the reply's braces did not hold JSON
//   fileFailure           writing the purposes file failed (FileError)
// `describe` gives the user-facing simplified-Chinese text, localised when
// shown. A plain value; any thread.

#include "core/files/FileError.h"

#include <optional>
#include <string>

namespace tavrin {

struct ApplicationPurposeError {
    enum class Kind { invalidConfiguration, invalidResponse, responseTooLarge, malformedJSON, fileFailure };

    Kind kind = Kind::invalidResponse;
    std::string message;                          // invalidConfiguration only
    std::optional<platform::FileError> fileError;  // fileFailure only

    static ApplicationPurposeError invalidConfiguration(std::string message) {
        return {Kind::invalidConfiguration, std::move(message), std::nullopt};
    }
    static ApplicationPurposeError invalidResponse() { return {Kind::invalidResponse, {}, std::nullopt}; }
    static ApplicationPurposeError file(platform::FileError error) { return {Kind::fileFailure, {}, error}; }

    bool operator==(const ApplicationPurposeError&) const = default;
};

std::string describe(const ApplicationPurposeError& error);

}  // namespace tavrin
