/*
 * Converts intents between JSON text and typed records. Decoding narrows step by step: parse, find
 * the decision, allow just that decision's payload key, check the payload's shape, then read the
 * fields. The shape checks return detailed errors with a path, while the typed read throws a
 * private exception that decodeIntent turns into a plain invalidJSON. The name tables serve both
 * directions, and writing uses the same key names as reading.
 */
#include "ai/cloud/CloudSemanticIntent.h"

#include "sources/calculator/CalculationProgramJson.h"

#include <algorithm>

namespace tavrin {

namespace sj = strict_json;

namespace {

// The position in the table is the enumerator's value, so a table must list its names in the
// enum's declaration order. The match is exact, including case.
template <typename Enum, std::size_t N>
std::optional<Enum> fromNames(const std::array<std::string_view, N>& names, std::string_view text) {
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == text) return static_cast<Enum>(i);
    }
    return std::nullopt;
}

// Reordering entries here without reordering the enum would change the meaning of received
// decisions as well as the text written. payloadKeys is indexed by the same value and has to move
// along.
constexpr std::array<std::string_view, 8> decisionNames = {
    "applicationSearch", "websiteOpen", "siteSearch", "systemSettingsSearch",
    "fileSearch",        "calculation", "ambiguous",  "unsupported"};
constexpr std::array<std::string_view, 8> reasonNames = {
    "ambiguousIntent",     "ambiguousApplication", "ambiguousFileCondition", "ambiguousCalculation",
    "insufficientContext", "protectedInput",       "unsupportedRequest",     "unsafeOutput"};
constexpr std::array<std::string_view, 5> kindNames = {"file", "folder", "document", "image", "video"};
constexpr std::array<std::string_view, 2> comparisonNames = {"greaterThan", "lessThan"};
constexpr std::array<std::string_view, 4> dateNames = {"today", "yesterday", "recentSevenDays", "thisMonth"};
constexpr std::array<std::string_view, 3> locationNames = {"desktop", "downloads", "documents"};
constexpr std::array<std::string_view, 1> usageNames = {"lastUsed"};

// The payload key of each decision, in decision order; ambiguous and
// unsupported carry "reason".
constexpr std::array<std::string_view, 8> payloadKeys = {
    "application", "website", "siteSearch", "systemSettings", "file", "calculation", "reason", "reason"};

using DecodingError = CloudSemanticIntentDecodingError;
using DecodeKind = CloudSemanticIntentDecodingError::Kind;

// Serves both unparsable text and failures of the typed read, so a caller cannot tell the two
// apart by this error.
DecodingError invalidJSON() { return {DecodeKind::invalidJSON, {}, {}}; }

// The typed read's failure: any error of step 6.
struct TypedFailure {};

// Unwraps a read or throws, which lets the readers below be written as straight assignments. The
// exception is caught in decodeIntent, so these helpers must run inside its try block.
template <typename T>
T orFail(sj::Read<T> read) {
    if (!read) throw TypedFailure{};
    return std::move(*read);
}

template <typename Enum>
Enum enumOrFail(std::optional<Enum> value) {
    if (!value) throw TypedFailure{};
    return *value;
}

// Separates absence from a bad value: no text gives nullopt, but a text the table does not know
// fails the whole document instead of being ignored.
template <typename Enum>
std::optional<Enum> optionalEnum(const nlohmann::json& object, std::string_view key, std::string_view path,
                                 std::optional<Enum> (*fromString)(std::string_view)) {
    auto text = orFail(sj::optionalString(object, key, path));
    if (!text) return std::nullopt;
    return enumOrFail(fromString(*text));
}

// The paths handed to the reads repeat the payload's place in the document; they must follow if a
// payload key is renamed.
CloudApplicationSearchIntent readApplication(const nlohmann::json& value) {
    CloudApplicationSearchIntent intent;
    intent.category =
        enumOrFail(cloudApplicationCategoryFromString(orFail(sj::requiredString(value, "category", "$.application"))));
    intent.suggestedNames = orFail(sj::requiredStringArray(value, "suggestedNames", "$.application"));
    return intent;
}

CloudFileSearchIntent readFile(const nlohmann::json& value) {
    CloudFileSearchIntent file;
    file.nameTerms = orFail(sj::requiredStringArray(value, "nameTerms", "$.file"));
    // The received order is kept, which matters to the file adapter: it takes its kind from the
    // first entry. One unknown kind rejects the whole intent.
    for (const auto& kind : orFail(sj::requiredStringArray(value, "objectKinds", "$.file"))) {
        file.objectKinds.push_back(enumOrFail(cloudFileObjectKindFromString(kind)));
    }
    file.fileExtensions = orFail(sj::requiredStringArray(value, "fileExtensions", "$.file"));
    // An explicit null counts as no size, the same rule as in checkPayloadShape; a change to one
    // has to be made in the other.
    if (const auto* size = sj::member(value, "size"); size && !size->is_null()) {
        CloudFileSizeCondition condition;
        condition.comparison = enumOrFail(
            cloudFileSizeComparisonFromString(orFail(sj::requiredString(*size, "comparison", "$.file.size"))));
        condition.sizeID = orFail(sj::requiredString(*size, "sizeID", "$.file.size"));
        file.size = std::move(condition);
    }
    file.modifiedDate = optionalEnum(value, "modifiedDate", "$.file", &cloudFileModifiedDateFromString);
    file.location = optionalEnum(value, "location", "$.file", &cloudFileLocationFromString);
    file.usage = optionalEnum(value, "usage", "$.file", &cloudFileUsageFromString);
    return file;
}

// Step 6: the whole document into the typed record.
CloudSemanticIntent readTyped(const nlohmann::json& document, CloudSemanticDecisionKind decision) {
    CloudSemanticIntent intent;
    intent.decision = decision;
    // Stored as read, without a comparison, so a caller that depends on a certain version has to
    // test the number.
    intent.schemaVersion = orFail(sj::requiredInteger(document, "schemaVersion", "$"));
    // Null when the payload is missing or JSON null. The cases below that dereference it rely on
    // checkPayloadShape having found an object for the same decision; calling this function
    // without that check would dereference null.
    const auto* payload = [&]() -> const nlohmann::json* {
        const auto* found = sj::member(document, payloadKeys[static_cast<std::size_t>(decision)]);
        return found && !found->is_null() ? found : nullptr;
    }();
    switch (decision) {
    case CloudSemanticDecisionKind::applicationSearch: intent.application = readApplication(*payload); break;
    case CloudSemanticDecisionKind::websiteOpen:
        intent.website = CloudWebsiteOpenIntent{orFail(sj::requiredString(*payload, "siteName", "$.website"))};
        break;
    case CloudSemanticDecisionKind::siteSearch:
        intent.siteSearch = CloudSiteSearchIntent{orFail(sj::requiredString(*payload, "siteName", "$.siteSearch")),
                                                  orFail(sj::requiredString(*payload, "keyword", "$.siteSearch"))};
        break;
    case CloudSemanticDecisionKind::systemSettingsSearch: {
        CloudSystemSettingsSearchIntent settings;
        // The loop iterates over a temporary returned by value, which the range-for keeps alive
        // until it ends.
        for (const auto& id : orFail(sj::requiredStringArray(*payload, "settingIDs", "$.systemSettings"))) {
            settings.settingIDs.push_back(enumOrFail(cloudSystemSettingIDFromString(id)));
        }
        intent.systemSettings = std::move(settings);
        break;
    }
    case CloudSemanticDecisionKind::fileSearch: intent.file = readFile(*payload); break;
    case CloudSemanticDecisionKind::calculation:
        intent.calculation = orFail(readCalculationProgram(*payload, "$.calculation"));
        break;
    case CloudSemanticDecisionKind::ambiguous:
    case CloudSemanticDecisionKind::unsupported:
        // Read from the document, not from the payload pointer, because "reason" is a top-level
        // string. Leaving it out is accepted and gives an intent without a reason.
        intent.reason = optionalEnum(document, "reason", "$", &cloudSemanticReasonFromString);
        break;
    }
    return intent;
}

// Here and in the next two functions nullopt means that the check passed; a value is the error to
// return.
std::optional<DecodingError> checkKeys(const nlohmann::json& object, const std::string& path,
                                       std::initializer_list<std::string_view> allowed) {
    auto extra = sj::unexpectedKeys(object, allowed);
    if (extra.empty()) return std::nullopt;
    return DecodingError{DecodeKind::unexpectedKeys, path, std::move(extra)};
}

// A missing member arrives as a null pointer and gets the same expectedObject error as a member of
// another type. Only surplus keys are reported here; absent ones are left to the typed read.
std::optional<DecodingError> expectObject(const nlohmann::json* value, const std::string& path,
                                          std::initializer_list<std::string_view> allowed) {
    if (!value || !value->is_object()) return DecodingError{DecodeKind::expectedObject, path, {}};
    return checkKeys(*value, path, allowed);
}

// Steps 5 and 6 of the shape check for one decision.
std::optional<DecodingError> checkPayloadShape(const nlohmann::json& document, CloudSemanticDecisionKind decision) {
    using D = CloudSemanticDecisionKind;
    // The key and the path come from one table entry: siteSearch gives the key "siteSearch" and
    // the path "$.siteSearch".
    const std::string key(payloadKeys[static_cast<std::size_t>(decision)]);
    const std::string path = "$." + key;
    const nlohmann::json* payload = sj::member(document, key);
    switch (decision) {
    case D::applicationSearch: return expectObject(payload, path, {"category", "suggestedNames"});
    case D::websiteOpen: return expectObject(payload, path, {"siteName"});
    case D::siteSearch: return expectObject(payload, path, {"siteName", "keyword"});
    case D::systemSettingsSearch: {
        if (auto failure = expectObject(payload, path, {"settingIDs"})) return failure;
        const auto* ids = sj::member(*payload, "settingIDs");
        // Tested here so that the error names the place and the expected array; the typed read
        // could only answer invalidJSON.
        if (!ids || !ids->is_array()) return DecodingError{DecodeKind::expectedArray, path + ".settingIDs", {}};
        return std::nullopt;
    }
    case D::fileSearch: {
        if (auto failure = expectObject(
                payload, path,
                {"nameTerms", "objectKinds", "fileExtensions", "size", "modifiedDate", "location", "usage"})) {
            return failure;
        }
        const auto* size = sj::member(*payload, "size");
        // The optional size is the one nested object of a file intent, so it gets its own key
        // check: {"comparison": "lessThan", "sizeID": "a", "unit": "MB"} is refused because of
        // "unit".
        if (size && !size->is_null()) return expectObject(size, "$.file.size", {"comparison", "sizeID"});
        return std::nullopt;
    }
    case D::calculation: {
        if (auto failure = expectObject(payload, path, {"schemaVersion", "instructions"})) return failure;
        const std::string listPath = path + ".instructions";
        const auto* instructions = sj::member(*payload, "instructions");
        if (!instructions || !instructions->is_array()) return DecodingError{DecodeKind::expectedArray, listPath, {}};
        // Counts along with the loop so that the error path points at the failing element. The
        // first bad instruction ends the check.
        std::size_t index = 0;
        for (const auto& instruction : *instructions) {
            if (auto failure = expectObject(&instruction, sj::elementPath(listPath, index++), {"opcode", "numberID"})) {
                return failure;
            }
        }
        return std::nullopt;
    }
    // Nothing to check at this stage, as no object is expected; the type and the value of "reason"
    // are tested in readTyped.
    case D::ambiguous:
    case D::unsupported: return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

// The value must be an enumerator with a table entry, since operator[] does not check the index.
// The returned views refer to string literals and stay valid for the whole run.
std::string_view toString(CloudSemanticDecisionKind value) { return decisionNames[static_cast<std::size_t>(value)]; }
std::string_view toString(CloudSemanticReason value) { return reasonNames[static_cast<std::size_t>(value)]; }
std::string_view toString(CloudFileObjectKind value) { return kindNames[static_cast<std::size_t>(value)]; }
std::string_view toString(CloudFileSizeComparison value) { return comparisonNames[static_cast<std::size_t>(value)]; }
std::string_view toString(CloudFileModifiedDate value) { return dateNames[static_cast<std::size_t>(value)]; }
std::string_view toString(CloudFileLocation value) { return locationNames[static_cast<std::size_t>(value)]; }
std::string_view toString(CloudFileUsage value) { return usageNames[static_cast<std::size_t>(value)]; }

// These lookups return nullopt for an unknown name and leave it to the caller to decide what that
// means: decodeIntent answers unknownDecision, while the typed readers raise TypedFailure.
std::optional<CloudSemanticDecisionKind> cloudSemanticDecisionKindFromString(std::string_view text) {
    return fromNames<CloudSemanticDecisionKind>(decisionNames, text);
}
std::optional<CloudSemanticReason> cloudSemanticReasonFromString(std::string_view text) {
    return fromNames<CloudSemanticReason>(reasonNames, text);
}
std::optional<CloudFileObjectKind> cloudFileObjectKindFromString(std::string_view text) {
    return fromNames<CloudFileObjectKind>(kindNames, text);
}
std::optional<CloudFileSizeComparison> cloudFileSizeComparisonFromString(std::string_view text) {
    return fromNames<CloudFileSizeComparison>(comparisonNames, text);
}
std::optional<CloudFileModifiedDate> cloudFileModifiedDateFromString(std::string_view text) {
    return fromNames<CloudFileModifiedDate>(dateNames, text);
}
std::optional<CloudFileLocation> cloudFileLocationFromString(std::string_view text) {
    return fromNames<CloudFileLocation>(locationNames, text);
}
std::optional<CloudFileUsage> cloudFileUsageFromString(std::string_view text) {
    return fromNames<CloudFileUsage>(usageNames, text);
}

nlohmann::json toJson(const CloudFileSearchIntent& file) {
    nlohmann::json kinds = nlohmann::json::array();
    for (auto kind : file.objectKinds) kinds.push_back(std::string(toString(kind)));
    // The three lists are written even when empty, because readFile demands them; the optional
    // conditions below are left out instead of being written as null.
    nlohmann::json json{{"nameTerms", file.nameTerms}, {"objectKinds", std::move(kinds)},
                        {"fileExtensions", file.fileExtensions}};
    if (file.size) {
        json["size"] = {{"comparison", std::string(toString(file.size->comparison))}, {"sizeID", file.size->sizeID}};
    }
    if (file.modifiedDate) json["modifiedDate"] = std::string(toString(*file.modifiedDate));
    if (file.location) json["location"] = std::string(toString(*file.location));
    if (file.usage) json["usage"] = std::string(toString(*file.usage));
    return json;
}

nlohmann::json toJson(const CloudFileSizeSlot& slot) {
    return {{"id", slot.id}, {"sourceText", slot.sourceText}, {"bytes", slot.bytes}};
}

// Writes each payload that is set, without consulting the decision. For the text to pass
// decodeIntent again, only the payload belonging to the decision may be set: fileSearch with both
// file and website would be refused for the extra key.
nlohmann::json toJson(const CloudSemanticIntent& intent) {
    nlohmann::json json{{"schemaVersion", intent.schemaVersion}, {"decision", std::string(toString(intent.decision))}};
    if (intent.application) {
        json["application"] = {{"category", std::string(toString(intent.application->category))},
                               {"suggestedNames", intent.application->suggestedNames}};
    }
    if (intent.website) json["website"] = {{"siteName", intent.website->siteName}};
    if (intent.siteSearch) {
        json["siteSearch"] = {{"siteName", intent.siteSearch->siteName}, {"keyword", intent.siteSearch->keyword}};
    }
    if (intent.systemSettings) {
        nlohmann::json ids = nlohmann::json::array();
        for (auto id : intent.systemSettings->settingIDs) ids.push_back(std::string(toString(id)));
        json["systemSettings"] = {{"settingIDs", std::move(ids)}};
    }
    if (intent.file) json["file"] = toJson(*intent.file);
    if (intent.calculation) json["calculation"] = toJson(*intent.calculation);
    if (intent.reason) json["reason"] = std::string(toString(*intent.reason));
    return json;
}

// The order of the checks is fixed by what each one needs: the decision selects the allowed keys,
// and the typed read depends on the checked shape. The first failure is returned and later ones
// are not collected.
std::expected<CloudSemanticIntent, CloudSemanticIntentDecodingError> decodeIntent(std::string_view utf8Json) {
    auto parsed = sj::parse(utf8Json);
    if (!parsed) return std::unexpected(invalidJSON());
    const nlohmann::json& document = *parsed;
    if (!document.is_object()) return std::unexpected(DecodingError{DecodeKind::topLevelNotObject, {}, {}});

    const auto* decisionValue = sj::member(document, "decision");
    if (!decisionValue || !decisionValue->is_string()) {
        return std::unexpected(DecodingError{DecodeKind::missingDecision, {}, {}});
    }
    // Refers into the parsed document, which outlives it in this function; an error that carries
    // the text is built before the function returns.
    const auto& decisionText = decisionValue->get_ref<const std::string&>();
    auto decision = cloudSemanticDecisionKindFromString(decisionText);
    if (!decision) return std::unexpected(DecodingError{DecodeKind::unknownDecision, decisionText, {}});

    const std::string_view payloadKey = payloadKeys[static_cast<std::size_t>(*decision)];
    // At most one payload is let through. A fileSearch document that also holds "website" fails
    // here with the path "$", before the file payload is looked at.
    if (auto failure = checkKeys(document, "$", {"schemaVersion", "decision", payloadKey})) {
        return std::unexpected(*failure);
    }
    if (auto failure = checkPayloadShape(document, *decision)) return std::unexpected(*failure);

    // Only TypedFailure is translated; any other exception passes on to the caller. An objectKinds
    // entry "archive" has the right shape, so it gets this far, is not found in kindNames and ends
    // as invalidJSON.
    try {
        return readTyped(document, *decision);
    } catch (const TypedFailure&) {
        return std::unexpected(invalidJSON());
    }
}

}  // namespace tavrin
