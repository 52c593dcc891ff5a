#pragma once
// The version-1 intent: the one JSON object a language model may answer to
// an AI understanding request, its payloads and enumerations, and
// `decodeIntent`, the strict reader of the model's answer.
//
// Enumerations are exchanged by case name; reading any other text fails.
// The model only proposes: a decoded intent carries no authority until
// `validateIntent` (CloudSemanticValidation.h) has checked it against the
// user's own words.
//
// `decodeIntent` checks the untyped shape first, then reads the typed record:
//   1. JSON text whose top level is an object or array (else invalidJSON);
//      a duplicate key or absurd nesting is invalidJSON too;
//   2. the top level must be an object (topLevelNotObject);
//   3. "decision" must be a string (missingDecision) and one of the eight
//      decisions (unknownDecision);
//   4. the top-level keys must be "schemaVersion", "decision" and the
//      decision's one payload key (unexpectedKeys at "$");
//   5. the payload must be an object (expectedObject) with only its own keys
//      (unexpectedKeys at its path); "$.file.size" and every calculation
//      instruction likewise; "settingIDs" and "instructions" must be arrays
//      (expectedArray);
//   6. the typed read: a missing required member, a wrong type, an unknown
//      case name or an integer outside 64 bits gives invalidJSON.
// Unexpected keys are reported sorted. Pure; any thread.

#include "core/json/StrictJson.h"
#include "sources/apps/CloudApplicationCategory.h"
#include "sources/calculator/CalculationProgram.h"
#include "sources/commands/CloudSystemSettingID.h"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tavrin {

enum class CloudSemanticDecisionKind {
    applicationSearch,
    websiteOpen,
    siteSearch,
    systemSettingsSearch,
    fileSearch,
    calculation,
    ambiguous,
    unsupported,
};
inline constexpr std::array<CloudSemanticDecisionKind, 8> allCloudSemanticDecisionKinds = {
    CloudSemanticDecisionKind::applicationSearch, CloudSemanticDecisionKind::websiteOpen,
    CloudSemanticDecisionKind::siteSearch,        CloudSemanticDecisionKind::systemSettingsSearch,
    CloudSemanticDecisionKind::fileSearch,        CloudSemanticDecisionKind::calculation,
    CloudSemanticDecisionKind::ambiguous,         CloudSemanticDecisionKind::unsupported,
};

enum class CloudSemanticReason {
    ambiguousIntent,
    ambiguousApplication,
    ambiguousFileCondition,
    ambiguousCalculation,
    insufficientContext,
    protectedInput,
    unsupportedRequest,
    unsafeOutput,
};

enum class CloudFileObjectKind { file, folder, document, image, video };
inline constexpr std::array<CloudFileObjectKind, 5> allCloudFileObjectKinds = {
    CloudFileObjectKind::file, CloudFileObjectKind::folder, CloudFileObjectKind::document,
    CloudFileObjectKind::image, CloudFileObjectKind::video};

enum class CloudFileSizeComparison { greaterThan, lessThan };

enum class CloudFileModifiedDate { today, yesterday, recentSevenDays, thisMonth };
inline constexpr std::array<CloudFileModifiedDate, 4> allCloudFileModifiedDates = {
    CloudFileModifiedDate::today, CloudFileModifiedDate::yesterday, CloudFileModifiedDate::recentSevenDays,
    CloudFileModifiedDate::thisMonth};

enum class CloudFileLocation { desktop, downloads, documents };
inline constexpr std::array<CloudFileLocation, 3> allCloudFileLocations = {
    CloudFileLocation::desktop, CloudFileLocation::downloads, CloudFileLocation::documents};

enum class CloudFileUsage { lastUsed };

std::string_view toString(CloudSemanticDecisionKind value);
std::string_view toString(CloudSemanticReason value);
std::string_view toString(CloudFileObjectKind value);
std::string_view toString(CloudFileSizeComparison value);
std::string_view toString(CloudFileModifiedDate value);
std::string_view toString(CloudFileLocation value);
std::string_view toString(CloudFileUsage value);
std::optional<CloudSemanticDecisionKind> cloudSemanticDecisionKindFromString(std::string_view text);
std::optional<CloudSemanticReason> cloudSemanticReasonFromString(std::string_view text);
std::optional<CloudFileObjectKind> cloudFileObjectKindFromString(std::string_view text);
std::optional<CloudFileSizeComparison> cloudFileSizeComparisonFromString(std::string_view text);
std::optional<CloudFileModifiedDate> cloudFileModifiedDateFromString(std::string_view text);
std::optional<CloudFileLocation> cloudFileLocationFromString(std::string_view text);
std::optional<CloudFileUsage> cloudFileUsageFromString(std::string_view text);

struct CloudApplicationSearchIntent {
    CloudApplicationCategory category = CloudApplicationCategory::codeEditor;
    std::vector<std::string> suggestedNames;
    bool operator==(const CloudApplicationSearchIntent&) const = default;
};

struct CloudWebsiteOpenIntent {
    std::string siteName;
    bool operator==(const CloudWebsiteOpenIntent&) const = default;
};

struct CloudSiteSearchIntent {
    std::string siteName;
    std::string keyword;
    bool operator==(const CloudSiteSearchIntent&) const = default;
};

struct CloudSystemSettingsSearchIntent {
    std::vector<CloudSystemSettingID> settingIDs;
    bool operator==(const CloudSystemSettingsSearchIntent&) const = default;
};

struct CloudFileSizeCondition {
    CloudFileSizeComparison comparison = CloudFileSizeComparison::greaterThan;
    std::string sizeID;  // the id of one size slot of the request ("s0")
    bool operator==(const CloudFileSizeCondition&) const = default;
};

struct CloudFileSearchIntent {
    std::vector<std::string> nameTerms;
    std::vector<CloudFileObjectKind> objectKinds;
    std::vector<std::string> fileExtensions;
    std::optional<CloudFileSizeCondition> size;
    std::optional<CloudFileModifiedDate> modifiedDate;
    std::optional<CloudFileLocation> location;
    std::optional<CloudFileUsage> usage;
    bool operator==(const CloudFileSearchIntent&) const = default;
};

// A file size grounded in the user's text; never produced by the model.
struct CloudFileSizeSlot {
    std::string id;          // "s" + position
    std::string sourceText;  // the size as written ("500MB")
    std::int64_t bytes = 0;
    bool operator==(const CloudFileSizeSlot&) const = default;
};

struct CloudSemanticIntent {
    std::int64_t schemaVersion = 1;
    CloudSemanticDecisionKind decision = CloudSemanticDecisionKind::unsupported;
    std::optional<CloudApplicationSearchIntent> application;
    std::optional<CloudWebsiteOpenIntent> website;
    std::optional<CloudSiteSearchIntent> siteSearch;
    std::optional<CloudSystemSettingsSearchIntent> systemSettings;
    std::optional<CloudFileSearchIntent> file;
    std::optional<CalculationProgram> calculation;
    std::optional<CloudSemanticReason> reason;
    bool operator==(const CloudSemanticIntent&) const = default;
};

// Writes every present member with the keys above.
nlohmann::json toJson(const CloudSemanticIntent& intent);
nlohmann::json toJson(const CloudFileSearchIntent& file);
nlohmann::json toJson(const CloudFileSizeSlot& slot);

struct CloudSemanticIntentDecodingError {
    enum class Kind {
        unknownDecision,    // text: the decision
        expectedObject,     // path
        expectedArray,      // path
        unexpectedKeys,     // path, keys
        invalidJSON,
        topLevelNotObject,
        missingDecision,
    };
    Kind kind = Kind::invalidJSON;
    std::string text;  // the decision of unknownDecision, the path otherwise
    std::vector<std::string> keys;

    bool operator==(const CloudSemanticIntentDecodingError&) const = default;
};

std::expected<CloudSemanticIntent, CloudSemanticIntentDecodingError> decodeIntent(std::string_view utf8Json);

}  // namespace tavrin
