#pragma once
// The version-2 intent envelope: one decision and at most one payload with
// its parameters (or, for a refusal, a reason), with its JSON form.
//
// Encoding writes "schemaVersion", "decision", each present payload in
// field order, then "reason"; an absent optional is left out, never written
// as null; lists are always written. Plain decoding (`decodeEnvelope`) needs
// every required key present and not null, reads an optional null as absent,
// refuses a wrong JSON type or an unknown enumeration text, and ignores keys
// a record does not define: a model's reply never goes through it alone but
// through the strict reader (IntentValidation.h), which refuses those keys
// first.
//
// Plain values; any thread.

#include "core/intent/IntentEnumText.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace tavrin {

enum class IntentDecisionV2 {
    searchApplication,
    searchFile,
    searchContent,
    searchRecentFile,
    openTarget,
    copyVaultItem,
    pasteVaultItem,
    websiteSearch,
    calculate,
    openSystemSetting,
    menuCommand,
    compoundTask,
    ambiguous,
    unsupported,
};

enum class IntentApplicationCategoryV2 {
    codeEditor, spreadsheet, wordProcessor, presentation, webBrowser, email, messaging, notes,
    calendar, calculator, terminal, fileManager, imageEditor, videoEditor, music, systemSettings,
};

enum class IntentFileObjectKindV2 { file, folder, document, image, video };
enum class IntentFileDateRangeV2 { today, yesterday, recentSevenDays, thisMonth };
enum class IntentStandardDirectoryV2 { desktop, downloads, documents, applications };
enum class IntentFileSizeComparisonV2 { greaterThan, lessThan };
enum class IntentVaultItemKindV2 {
    workEmail, personalEmail, phoneNumber, companyAddress, homeAddress, emailSignature, textSnippet, imageSnippet,
};
enum class CompoundStepKindV2 { search, open, copyPath, copyVaultItem, pasteVaultItem };
enum class IntentReasonV2 { ambiguousIntent, insufficientContext, unsupportedRequest, unsafeOutput };

// What the model is told about the panel session; the order differs from
// the decisions and adds `none` and `copyPath`.
enum class IntentSessionOperationV2 {
    none, searchApplication, searchFile, searchRecentFile, searchContent, openTarget, copyPath,
    copyVaultItem, pasteVaultItem, websiteSearch, calculate,
};

template <> struct IntentEnumNames<IntentDecisionV2> {
    static constexpr std::array<std::string_view, 14> names{
        "searchApplication", "searchFile", "searchContent", "searchRecentFile", "openTarget",
        "copyVaultItem", "pasteVaultItem", "websiteSearch", "calculate", "openSystemSetting",
        "menuCommand", "compoundTask", "ambiguous", "unsupported"};
};
template <> struct IntentEnumNames<IntentApplicationCategoryV2> {
    static constexpr std::array<std::string_view, 16> names{
        "codeEditor", "spreadsheet", "wordProcessor", "presentation", "webBrowser", "email", "messaging", "notes",
        "calendar", "calculator", "terminal", "fileManager", "imageEditor", "videoEditor", "music", "systemSettings"};
};
template <> struct IntentEnumNames<IntentFileObjectKindV2> {
    static constexpr std::array<std::string_view, 5> names{"file", "folder", "document", "image", "video"};
};
template <> struct IntentEnumNames<IntentFileDateRangeV2> {
    static constexpr std::array<std::string_view, 4> names{"today", "yesterday", "recentSevenDays", "thisMonth"};
};
template <> struct IntentEnumNames<IntentStandardDirectoryV2> {
    static constexpr std::array<std::string_view, 4> names{"desktop", "downloads", "documents", "applications"};
};
template <> struct IntentEnumNames<IntentFileSizeComparisonV2> {
    static constexpr std::array<std::string_view, 2> names{"greaterThan", "lessThan"};
};
template <> struct IntentEnumNames<IntentVaultItemKindV2> {
    static constexpr std::array<std::string_view, 8> names{"workEmail", "personalEmail", "phoneNumber",
                                                           "companyAddress", "homeAddress", "emailSignature",
                                                           "textSnippet", "imageSnippet"};
};
template <> struct IntentEnumNames<CompoundStepKindV2> {
    static constexpr std::array<std::string_view, 5> names{"search", "open", "copyPath", "copyVaultItem",
                                                           "pasteVaultItem"};
};
template <> struct IntentEnumNames<IntentReasonV2> {
    static constexpr std::array<std::string_view, 4> names{"ambiguousIntent", "insufficientContext",
                                                           "unsupportedRequest", "unsafeOutput"};
};
template <> struct IntentEnumNames<IntentSessionOperationV2> {
    static constexpr std::array<std::string_view, 11> names{
        "none", "searchApplication", "searchFile", "searchRecentFile", "searchContent", "openTarget",
        "copyPath", "copyVaultItem", "pasteVaultItem", "websiteSearch", "calculate"};
};

struct IntentApplicationPayloadV2 {
    IntentApplicationCategoryV2 category = IntentApplicationCategoryV2::codeEditor;
    std::vector<std::string> suggestedNames;
    bool operator==(const IntentApplicationPayloadV2&) const = default;
};

struct IntentFileSizeConditionV2 {
    IntentFileSizeComparisonV2 comparison = IntentFileSizeComparisonV2::greaterThan;
    std::int64_t bytes = 0;
    bool operator==(const IntentFileSizeConditionV2&) const = default;
};

struct IntentFilePayloadV2 {
    std::vector<std::string> nameTerms;
    std::vector<IntentFileObjectKindV2> objectKinds;
    std::vector<std::string> fileExtensions;
    std::optional<IntentFileDateRangeV2> modifiedDate;
    std::optional<IntentStandardDirectoryV2> location;
    std::optional<IntentFileSizeConditionV2> size;
    bool operator==(const IntentFilePayloadV2&) const = default;
};

struct IntentWebsitePayloadV2 {
    std::string siteName;
    std::string query;
    bool operator==(const IntentWebsitePayloadV2&) const = default;
};

struct IntentVaultPayloadV2 {
    IntentVaultItemKindV2 kind = IntentVaultItemKindV2::workEmail;
    std::optional<std::string> label;
    bool operator==(const IntentVaultPayloadV2&) const = default;
};

struct IntentCalculationPayloadV2 {
    std::string expression;
    bool operator==(const IntentCalculationPayloadV2&) const = default;
};

struct IntentSystemSettingPayloadV2 {
    std::string settingName;
    bool operator==(const IntentSystemSettingPayloadV2&) const = default;
};

struct IntentMenuCommandPayloadV2 {
    std::string commandName;
    bool operator==(const IntentMenuCommandPayloadV2&) const = default;
};

struct CompoundStepV2 {
    CompoundStepKindV2 kind = CompoundStepKindV2::search;
    bool operator==(const CompoundStepV2&) const = default;
};

struct IntentCompoundPayloadV2 {
    std::vector<CompoundStepV2> steps;
    bool operator==(const IntentCompoundPayloadV2&) const = default;
};

struct IntentEnvelopeV2 {
    std::int64_t schemaVersion = 2;
    IntentDecisionV2 decision = IntentDecisionV2::unsupported;
    std::optional<IntentApplicationPayloadV2> application;
    std::optional<IntentFilePayloadV2> file;
    std::optional<IntentWebsitePayloadV2> website;
    std::optional<IntentVaultPayloadV2> vault;
    std::optional<IntentCalculationPayloadV2> calculation;
    std::optional<IntentSystemSettingPayloadV2> systemSetting;
    std::optional<IntentMenuCommandPayloadV2> menuCommand;
    std::optional<IntentCompoundPayloadV2> compound;
    std::optional<IntentReasonV2> reason;

    bool operator==(const IntentEnvelopeV2&) const = default;
};

struct IntentSessionHintsV2 {
    bool hasSelectedResult = false;
    IntentSessionOperationV2 lastOperation = IntentSessionOperationV2::none;
    bool operator==(const IntentSessionHintsV2&) const = default;
};

// Why plain decoding failed: a missing or null required key, a wrong JSON
// type or an unknown enumeration text, at a path ("$.file.nameTerms").
struct IntentDecodingError {
    std::string path;
    bool operator==(const IntentDecodingError&) const = default;
};

nlohmann::ordered_json encodeJson(const IntentEnvelopeV2& envelope);
nlohmann::ordered_json encodeJson(const IntentSessionHintsV2& hints);
std::expected<IntentEnvelopeV2, IntentDecodingError> decodeEnvelope(const nlohmann::json& value);
std::expected<IntentSessionHintsV2, IntentDecodingError> decodeSessionHints(const nlohmann::json& value);

}  // namespace tavrin
