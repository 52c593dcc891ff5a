#pragma once
// A purpose suggested for an application (by the AI model or typed by the
// user), checked so that it is safe to show and to store.
//
//   validatedApplicationName  the trimmed name, 1-80 characters, without line
//                             breaks, "/" or "http"; else invalidConfiguration
//                             "这个应用名称不能用于补用途。"
//   validated(title, phrases) trimmed title of 2-20 characters; phrases
//                             trimmed, 2-12 characters, first of each
//                             normalised form kept, at most 4, at least 1;
//                             titles and phrases refuse "/", "\\", ASCII ":",
//                             "文件", "http" and "www." (any case);
//                             else invalidResponse
//   parseModelReply           the text from the first "{" to the last "}"
//                             must be a JSON object with exactly the members
//                             "title" (string) and "phrases" (array of
//                             strings), then validated as above
//
// Characters are grapheme clusters. Pure; any thread.

#include "sources/apps/ApplicationPurposeError.h"

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

struct ApplicationPurposeDraft {
    std::string purposeTitle;
    std::vector<std::string> phrases;

    bool operator==(const ApplicationPurposeDraft&) const = default;

    static std::expected<std::string, ApplicationPurposeError> validatedApplicationName(std::string_view name);
    static std::expected<ApplicationPurposeDraft, ApplicationPurposeError> validated(std::string_view title,
                                                                                     const std::vector<std::string>& phrases);
    static std::expected<ApplicationPurposeDraft, ApplicationPurposeError> parseModelReply(std::string_view reply);
};

// Trims white space and line breaks (Unicode) at both ends.
std::string trimmedText(std::string_view text);

}  // namespace tavrin
