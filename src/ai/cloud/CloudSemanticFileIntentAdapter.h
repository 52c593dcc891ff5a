#pragma once
// Turns a validated file-search intent into the same local file search the
// file-query parser produces: a LocalNameSearchIntent whose filter carries
// the intent's conditions, gaps filled from the facts of the user's own
// text, a location limited to the search roots the user has, a relative
// date made concrete in the context's zone, and an interpretation line that
// begins "联网 AI 已理解：". Nothing is opened here.
//
//   - recent use while the user's switch is off: a blocked search with the
//     message to switch it on (not an error);
//   - kind: the first kind unless it is `file`, else the query's kind, else
//     `file`; extensions: the intent's, else the query's, else the kind's
//     default set (no restriction for a folder or a plain file);
//   - a size refers to the query's size slot by id; a location must be one
//     of the context's built-in roots; a date must give a non-empty range;
//     each otherwise throws the matching error, whose text says the earlier
//     results were kept;
//   - name terms split at list commas (and, when the query does not speak
//     of the name itself, at particles such as 的 or 和); terms the user
//     wrote as alternatives ("发票或报销单") become alternative groups.
// Pure apart from the clock value it is given; main thread in practice.

#include "ai/cloud/CloudSemanticValidationContext.h"
#include "sources/files/LocalNameSearchIntent.h"

#include <expected>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tavrin {

struct CloudSemanticFileIntentAdapterError {
    enum class Kind { missingFileSizeSlot, unavailableLocation, unavailableDateRange };
    Kind kind = Kind::missingFileSizeSlot;
    std::string sizeID;
    std::optional<CloudFileLocation> location;
    std::optional<CloudFileModifiedDate> modifiedDate;

    bool operator==(const CloudSemanticFileIntentAdapterError&) const = default;
};

std::string describe(const CloudSemanticFileIntentAdapterError& error);

namespace CloudSemanticFileIntentAdapter {

std::expected<LocalNameSearchIntent, CloudSemanticFileIntentAdapterError> adaptFileIntent(
    const CloudFileSearchIntent& intent, const CloudSemanticRuntimeProjection& projection,
    const LocalSearchIntentContext& context);

std::optional<ModifiedDateRange> makeModifiedDateRange(CloudFileModifiedDate date, const LocalSearchIntentContext& context);
std::optional<std::string> describeFileExtensions(const std::set<std::string>& extensions);
std::vector<std::vector<std::string>> makeNameTermGroups(const std::vector<std::string>& nameTerms,
                                                         std::string_view sourceText);
bool nameTermsAreAlternatives(const std::vector<std::string>& nameTerms, std::string_view sourceText);

}  // namespace CloudSemanticFileIntentAdapter

}  // namespace tavrin
