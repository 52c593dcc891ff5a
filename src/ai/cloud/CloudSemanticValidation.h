#pragma once
// Validation of a decoded version-1 intent against the facts of the user's
// own query. `validateIntent` decides whether the system may act on a
// proposal: the decision must come with exactly its own payload, every value
// must lie within its limits, and every name, keyword, size, kind,
// extension, date and place must be grounded in the query (the folded query
// contains it; folding ignores case, diacritics and width, zh_Hans_CN).
// The first failure refuses the whole proposal; nothing is repaired.
//
// The file payload is checked by `validateFileIntent`: at most 4 grounded
// name terms, at most one kind (a kind other than `file` must be named by
// the query), at most 8 supported, grounded extensions that fit the kind, a
// size that refers to the query's one size slot with the query's
// comparison, a date and a folder the query names, recent use only when
// asked for, and something that narrows the search beyond a location.
//
// Pure; any thread. The phrase tables are constants; the extension sets are
// built once, thread-safely.

#include "ai/cloud/CloudSemanticIntent.h"
#include "sources/calculator/CalculationNumberSlot.h"
#include "sources/calculator/CalculationProgramValidationError.h"

#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tavrin {

// The facts read from the query before the request is sent.
struct CloudSemanticValidationContext {
    std::string sourceText;
    std::vector<CalculationNumberSlot> calculationNumbers;
    std::vector<CloudFileSizeSlot> fileSizeSlots;
    std::optional<CloudFileSizeComparison> requiredFileSizeComparison;
    std::optional<CloudFileObjectKind> requiredFileObjectKind;
    std::set<std::string> requiredFileExtensions;
    std::optional<CloudFileModifiedDate> requiredModifiedDate;
    std::optional<CloudFileLocation> requiredLocation;

    bool operator==(const CloudSemanticValidationContext&) const = default;
};

// A proposal that passed: the decision with its payload, unchanged.
// ambiguous and unsupported carry their reason.
struct ValidatedCloudSemanticIntent {
    CloudSemanticDecisionKind decision = CloudSemanticDecisionKind::unsupported;
    std::variant<CloudApplicationSearchIntent, CloudWebsiteOpenIntent, CloudSiteSearchIntent,
                 CloudSystemSettingsSearchIntent, CloudFileSearchIntent, CalculationProgram, CloudSemanticReason>
        payload;

    bool operator==(const ValidatedCloudSemanticIntent&) const = default;
};

struct CloudSemanticIntentValidationError {
    enum class Kind {
        unsupportedSchemaVersion,       // number
        ungroundedSiteSearchKeyword,    // text
        reasonDoesNotMatchDecision,     // reason
        tooManySuggestedApplicationNames,  // number
        ungroundedWebsiteName,          // text
        tooManySystemSettingIDs,        // number
        duplicateSystemSettingID,       // settingID
        invalidTextValue,               // text
        duplicateTextValue,             // text
        tooManyNameTerms,               // number
        tooManyObjectKinds,             // number
        duplicateObjectKind,            // objectKind
        tooManyFileExtensions,          // number
        duplicateFileExtension,         // text
        unsupportedFileExtension,       // text
        ungroundedFileExtension,        // text
        incompatibleFileExtension,      // text, objectKind
        ungroundedFileNameTerm,         // text
        invalidFileNameTermRole,        // text
        ungroundedFileObjectKind,       // objectKind
        ungroundedModifiedDate,         // modifiedDate
        ungroundedLocation,             // location
        invalidFileSizeSlotID,          // text (expected), actual
        invalidFileSizeSlot,            // text (slot id)
        ungroundedFileSizeSlot,         // text (slot id)
        unknownFileSizeID,              // text (size id)
        invalidCalculation,             // calculation
        emptySourceText,
        missingApplication,
        missingWebsite,
        missingSiteSearch,
        missingSystemSettings,
        missingFile,
        missingCalculation,
        missingReason,
        unexpectedPayload,
        emptySystemSettingIDs,
        ungroundedFileUsage,
        invalidFileSizeContext,
        missingFileSizeCondition,
        unexpectedFileSizeCondition,
        fileSizeComparisonMismatch,
        fileObjectKindMismatch,
        fileExtensionsMismatch,
        fileModifiedDateMismatch,
        fileLocationMismatch,
        folderHasFileMetadata,
        fileQueryTooBroad,
    };

    Kind kind = Kind::unexpectedPayload;
    std::string text;
    std::string actual;
    std::int64_t number = 0;
    std::optional<CloudSemanticReason> reason;
    std::optional<CloudSystemSettingID> settingID;
    std::optional<CloudFileObjectKind> objectKind;
    std::optional<CloudFileModifiedDate> modifiedDate;
    std::optional<CloudFileLocation> location;
    std::optional<CalculationProgramValidationError> calculation;

    static CloudSemanticIntentValidationError of(Kind kind) { return {.kind = kind}; }
    static CloudSemanticIntentValidationError withText(Kind kind, std::string text) {
        return {.kind = kind, .text = std::move(text)};
    }
    static CloudSemanticIntentValidationError withNumber(Kind kind, std::int64_t number) {
        return {.kind = kind, .number = number};
    }

    bool operator==(const CloudSemanticIntentValidationError&) const = default;
};

using CloudSemanticValidationResult = std::expected<void, CloudSemanticIntentValidationError>;

// The 29 extensions of the protocol, and the default sets of three kinds.
const std::set<std::string>& cloudSupportedFileExtensions();
const std::set<std::string>& defaultDocumentExtensions();
const std::set<std::string>& defaultImageExtensions();
const std::set<std::string>& defaultVideoExtensions();

// The phrases that ground a modified date; the context builder and the
// validation read the same table, so a date the query states is always one
// the validation accepts.
const std::vector<std::string_view>& cloudModifiedDatePhrases(CloudFileModifiedDate date);

// Trimmed, non-empty, at most 48 characters, no control character.
bool isValidTextValue(std::string_view text);
// A scalar of general category Cc or Cf.
bool containsControlCharacter(std::string_view text);
// A scalar outside a-z and 0-9; false for the empty text.
bool containsNonLowercaseASCIIAlphanumeric(std::string_view text);
// The maximal runs of a-z0-9 of the lower-cased text.
std::set<std::string> lowercaseAlphanumericTokens(std::string_view text);
// Folded query contains folded value.
bool isGroundedInQuery(std::string_view value, std::string_view sourceText);

CloudSemanticValidationResult validateFileSizeSlots(const std::vector<CloudFileSizeSlot>& slots,
                                                    std::string_view sourceText);
bool isFileExtensionGrounded(std::string_view extension, std::string_view sourceText);
bool isValidFileNameTermRole(std::string_view term, const std::set<std::string>& extensions,
                             std::string_view sourceText);
bool isModifiedDateGrounded(CloudFileModifiedDate date, std::string_view sourceText);
CloudSemanticValidationResult validateFileConditions(const CloudFileSearchIntent& intent,
                                                     const CloudSemanticValidationContext& context);
CloudSemanticValidationResult validateFileIntent(const CloudFileSearchIntent& intent,
                                                 const CloudSemanticValidationContext& context);

std::expected<ValidatedCloudSemanticIntent, CloudSemanticIntentValidationError> validateIntent(
    const CloudSemanticIntent& intent, const CloudSemanticValidationContext& context);

}  // namespace tavrin
