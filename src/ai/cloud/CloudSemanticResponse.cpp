/*
 * Turns the raw bytes of a chat completion into one validated intent, and turns a refusal into a
 * reason that can be named and shown. readEnvelope picks the needed members out of the JSON.
 * parseCloudSemanticResponse then runs its checks in order and stops at the first failure, keeping
 * the details of that step in the error. rejectionReason folds such an error into one enumerator,
 * which in turn indexes the two text tables, so the enum, its count and both tables have to stay
 * in step. Apart from constant tables the functions share no state.
 */
#include "ai/cloud/CloudSemanticResponse.h"

#include "core/json/StrictJson.h"
#include "core/text/WhitespaceTrimming.h"

namespace tavrin {

namespace sj = strict_json;

namespace {

using ResponseKind = CloudSemanticResponseError::Kind;
using Reason = CloudSemanticRejectionReason;

// Holds only what the later steps read. The choices are kept as a list so that their number can be
// checked and reported, and a missing content or finish reason stays empty here because those have
// errors of their own.
struct Envelope {
    std::optional<std::string> model;
    struct Choice {
        std::optional<std::string> content;
        std::optional<std::string> finishReason;
    };
    std::vector<Choice> choices;
    std::optional<CloudSemanticAPIUsage> usage;
};

// Null is absent; any other type than a text fails.
bool optionalText(const nlohmann::json& object, std::string_view key, std::optional<std::string>& out) {
    // `read` is false only for a wrong type. An absent or null text is a success that carries no
    // value, so the two cases must not be merged.
    auto read = sj::optionalString(object, key, "$");
    if (!read) return false;
    out = std::move(*read);
    return true;
}

// An absent or null count returns true and leaves `out` untouched, so the caller has to pass an
// empty one. False means that the member is there but is not an integer, which makes the whole
// envelope invalid.
bool optionalCount(const nlohmann::json& object, std::string_view key, std::optional<std::int64_t>& out) {
    const auto* value = sj::member(object, key);
    if (!value || value->is_null()) return true;
    auto number = sj::integerValue(*value, key);
    if (!number) return false;
    out = *number;
    return true;
}

std::optional<Envelope> readEnvelope(std::span<const std::uint8_t> body) {
    // The bytes are viewed as characters without a copy, so `body` has to stay alive during the
    // parse.
    auto parsed = sj::parse(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()), 64);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const auto& document = *parsed;
    Envelope envelope;
    if (!optionalText(document, "model", envelope.model)) return std::nullopt;
    const auto* choices = sj::member(document, "choices");
    if (!choices || !choices->is_array()) return std::nullopt;
    // Every choice is read before they are counted. Two choices of which the second has no message
    // therefore give invalidEnvelope, not unexpectedChoiceCount, while an empty array passes here
    // and is refused later with a count of 0.
    for (const auto& choice : *choices) {
        if (!choice.is_object()) return std::nullopt;
        const auto* message = sj::member(choice, "message");
        if (!message || !message->is_object()) return std::nullopt;
        Envelope::Choice read;
        if (!optionalText(*message, "content", read.content)) return std::nullopt;
        if (!optionalText(choice, "finish_reason", read.finishReason)) return std::nullopt;
        envelope.choices.push_back(std::move(read));
    }
    // A missing or null usage leaves envelope.usage empty, whereas an empty object gives a usage
    // whose three counts are empty.
    if (const auto* usage = sj::member(document, "usage"); usage && !usage->is_null()) {
        if (!usage->is_object()) return std::nullopt;
        CloudSemanticAPIUsage counts;
        if (!optionalCount(*usage, "prompt_tokens", counts.promptTokens) ||
            !optionalCount(*usage, "completion_tokens", counts.completionTokens) ||
            !optionalCount(*usage, "total_tokens", counts.totalTokens)) {
            return std::nullopt;
        }
        envelope.usage = counts;
    }
    return envelope;
}

// Indexed by the enumerator's value, so the order must be that of CloudSemanticRejectionReason:
// index 2 is "truncated" for Reason::truncated. A forgotten entry still compiles, since the array
// would fill its end with empty views. These texts are also what
// cloudSemanticRejectionReasonFromString accepts, so renaming one breaks reading names stored
// earlier.
constexpr std::array<std::string_view, cloudSemanticRejectionReasonCount> reasonNames = {
    "invalidEnvelope",
    "unexpectedChoiceCount",
    "truncated",
    "unexpectedFinishReason",
    "emptyContent",
    "invalidJSON",
    "invalidTopLevelStructure",
    "missingOrInvalidField",
    "unsupportedDecision",
    "unexpectedField",
    "invalidPayloadShape",
    "systemSettingsValidation",
    "fileNameValidation",
    "fileObjectKindValidation",
    "fileExtensionValidation",
    "fileSizeValidation",
    "fileModifiedDateValidation",
    "fileUsageValidation",
    "fileLocationValidation",
    "fileConditionCombinationValidation",
    "calculationProgramValidation",
    "calculationProgramShapeValidation",
    "calculationNumberReferenceValidation",
    "calculationStackValidation",
    "localSafetyValidation",
    "unexpectedProbeResult",
};

// Same order and same rule as reasonNames. Index 9, for example, is unexpectedField there and
// "出现协议外字段" here.
constexpr std::array<std::string_view, cloudSemanticRejectionReasonCount> reasonMessages = {
    "接口响应外壳无效",
    "返回候选数量异常",
    "模型输出被截断",
    "模型结束原因异常",
    "模型返回内容为空",
    "JSON 格式错误",
    "JSON 顶层结构错误",
    "必填字段缺失或类型错误",
    "决策类型不受支持",
    "出现协议外字段",
    "决策与负载组合不匹配",
    "系统设置标识未通过本机校验",
    "文件名条件未通过本机校验",
    "文件类型条件未通过本机校验",
    "文件格式条件未通过本机校验",
    "文件大小条件未通过本机校验",
    "修改日期条件未通过本机校验",
    "最近使用条件未通过本机校验",
    "文件位置条件未通过本机校验",
    "文件条件组合未通过本机校验",
    "计算程序未通过本机校验",
    "计算程序结构未通过本机校验",
    "计算数字引用未通过本机校验",
    "计算栈步骤未通过本机校验",
    "其他本机安全校验失败",
    "连接探针结果不一致",
};

// The switch has no default, so a compiler can warn about a new kind without a case. The return
// after it covers only a value outside the cases.
Reason decodingReason(const CloudSemanticIntentDecodingError& error) {
    using K = CloudSemanticIntentDecodingError::Kind;
    switch (error.kind) {
    case K::invalidJSON: return Reason::invalidJSON;
    case K::topLevelNotObject: return Reason::invalidTopLevelStructure;
    case K::missingDecision:
    case K::expectedObject:
    case K::expectedArray: return Reason::missingOrInvalidField;
    case K::unknownDecision: return Reason::unsupportedDecision;
    case K::unexpectedKeys: return Reason::unexpectedField;
    }
    return Reason::localSafetyValidation;
}

// Sorts the alternatives of the variant by type into four reasons: the number slots themselves,
// the references to them, the stack, and the shape of the program. StackUnderflow, for example,
// becomes calculationStackValidation.
Reason calculationReason(const CalculationProgramValidationError& error) {
    using E = CalculationProgramValidationError;
    return std::visit(
        [](const auto& value) -> Reason {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, E::UnsupportedSchemaVersion> || std::is_same_v<T, E::InvalidSourceNumberID> ||
                          std::is_same_v<T, E::EmptySourceText> || std::is_same_v<T, E::InvalidNormalizedNumber>) {
                return Reason::calculationProgramValidation;
            } else if constexpr (std::is_same_v<T, E::TooManySourceNumbers> || std::is_same_v<T, E::UnknownNumberID> ||
                                 std::is_same_v<T, E::ReusedNumberID> || std::is_same_v<T, E::MissingNumberIDs> ||
                                 std::is_same_v<T, E::NoSourceNumbers>) {
                return Reason::calculationNumberReferenceValidation;
            } else if constexpr (std::is_same_v<T, E::StackUnderflow> || std::is_same_v<T, E::StackDepthExceeded> ||
                                 std::is_same_v<T, E::InvalidFinalStackDepth>) {
                return Reason::calculationStackValidation;
            } else {
                // Takes every alternative not named above. A new error type lands here without a
                // compile error, so it needs its own test if it belongs to another group.
                return Reason::calculationProgramShapeValidation;
            }
        },
        error.value);
}

// Reduces the detailed validation kinds to the coarser reasons a user can be told. The mapping
// depends on the kind alone, except for a calculation, whose nested error decides.
Reason validationReason(const CloudSemanticIntentValidationError& error) {
    using K = CloudSemanticIntentValidationError::Kind;
    switch (error.kind) {
    case K::unsupportedSchemaVersion:
    case K::ungroundedSiteSearchKeyword:
    case K::reasonDoesNotMatchDecision:
    case K::missingApplication:
    case K::missingWebsite:
    case K::missingSiteSearch:
    case K::missingSystemSettings:
    case K::missingFile:
    case K::missingCalculation:
    case K::missingReason:
    case K::unexpectedPayload: return Reason::invalidPayloadShape;
    case K::tooManySystemSettingIDs:
    case K::duplicateSystemSettingID:
    case K::emptySystemSettingIDs: return Reason::systemSettingsValidation;
    case K::tooManyNameTerms:
    case K::ungroundedFileNameTerm:
    case K::invalidFileNameTermRole: return Reason::fileNameValidation;
    case K::tooManyObjectKinds:
    case K::duplicateObjectKind:
    case K::ungroundedFileObjectKind:
    case K::fileObjectKindMismatch: return Reason::fileObjectKindValidation;
    case K::tooManyFileExtensions:
    case K::duplicateFileExtension:
    case K::unsupportedFileExtension:
    case K::ungroundedFileExtension:
    case K::incompatibleFileExtension:
    case K::fileExtensionsMismatch: return Reason::fileExtensionValidation;
    case K::invalidFileSizeSlotID:
    case K::invalidFileSizeSlot:
    case K::ungroundedFileSizeSlot:
    case K::unknownFileSizeID:
    case K::invalidFileSizeContext:
    case K::missingFileSizeCondition:
    case K::unexpectedFileSizeCondition:
    case K::fileSizeComparisonMismatch: return Reason::fileSizeValidation;
    case K::ungroundedModifiedDate:
    case K::fileModifiedDateMismatch: return Reason::fileModifiedDateValidation;
    case K::ungroundedFileUsage: return Reason::fileUsageValidation;
    case K::ungroundedLocation:
    case K::fileLocationMismatch: return Reason::fileLocationValidation;
    case K::folderHasFileMetadata:
    case K::fileQueryTooBroad: return Reason::fileConditionCombinationValidation;
    case K::invalidCalculation:
        // The nested error is optional, so an invalidCalculation built without it still gets a
        // reason.
        return error.calculation ? calculationReason(*error.calculation) : Reason::localSafetyValidation;
    case K::tooManySuggestedApplicationNames:
    case K::ungroundedWebsiteName:
    case K::invalidTextValue:
    case K::duplicateTextValue:
    // validateTextList uses the two text kinds for both application names and file name terms. The
    // kind doesn't tell which list failed, so a malformed file name term ends up here and not
    // under fileNameValidation.
    case K::emptySourceText: return Reason::localSafetyValidation;
    }
    return Reason::localSafetyValidation;
}

}  // namespace

std::expected<ParsedCloudSemanticResponse, CloudSemanticResponseError> parseCloudSemanticResponse(
    std::span<const std::uint8_t> body, const CloudSemanticValidationContext& context) {
    auto envelope = readEnvelope(body);
    if (!envelope) return std::unexpected(CloudSemanticResponseError{.kind = ResponseKind::invalidEnvelope});
    // This must come before front(), which is undefined on an empty vector.
    if (envelope->choices.size() != 1) {
        return std::unexpected(
            CloudSemanticResponseError{.kind = ResponseKind::unexpectedChoiceCount, .choiceCount = envelope->choices.size()});
    }
    const auto& choice = envelope->choices.front();
    if (choice.finishReason == "length") return std::unexpected(CloudSemanticResponseError{.kind = ResponseKind::truncated});
    // An absent finish reason compares unequal to any text. It passes the test for "length" above,
    // is caught here, and is reported as an empty finishReason.
    if (choice.finishReason != "stop") {
        return std::unexpected(
            CloudSemanticResponseError{.kind = ResponseKind::unexpectedFinishReason, .finishReason = choice.finishReason});
    }
    // `content` is a view into the string held by `envelope`, so the envelope must not be moved
    // from or changed before decodeIntent has read it. Absent, empty and blank content all become
    // the same empty view.
    const std::string_view content = choice.content ? trimmingWhitespaceAndNewlines(*choice.content) : std::string_view();
    if (content.empty()) return std::unexpected(CloudSemanticResponseError{.kind = ResponseKind::emptyContent});
    auto intent = decodeIntent(content);
    if (!intent) {
        return std::unexpected(CloudSemanticResponseError{.kind = ResponseKind::invalidIntent, .decoding = intent.error()});
    }
    // decodeIntent sees only the text, so its result may still not fit the query. The comparison
    // with the request's context happens here, and only the validated form leaves the function.
    auto validated = validateIntent(*intent, context);
    if (!validated) {
        return std::unexpected(
            CloudSemanticResponseError{.kind = ResponseKind::rejectedIntent, .validation = validated.error()});
    }
    // The model name and the usage have been checked for their types only and are passed on as the
    // service reported them.
    return ParsedCloudSemanticResponse{std::move(*validated), envelope->model, envelope->usage};
}

// The index is not checked, so `reason` has to be one of the enumerators.
std::string_view toString(CloudSemanticRejectionReason reason) { return reasonNames[static_cast<std::size_t>(reason)]; }

// The match is exact, including case: "truncated" is found, "Truncated" gives nullopt.
std::optional<CloudSemanticRejectionReason> cloudSemanticRejectionReasonFromString(std::string_view text) {
    for (std::size_t i = 0; i < reasonNames.size(); ++i) {
        if (reasonNames[i] == text) return static_cast<CloudSemanticRejectionReason>(i);
    }
    return std::nullopt;
}

// Relies on the enumerators running from 0 to 25 without gaps. The array is built on the first
// call, and the reference stays valid for the rest of the program.
const std::array<CloudSemanticRejectionReason, cloudSemanticRejectionReasonCount>& allCloudSemanticRejectionReasons() {
    static const auto all = [] {
        std::array<CloudSemanticRejectionReason, cloudSemanticRejectionReasonCount> reasons{};
        for (std::size_t i = 0; i < reasons.size(); ++i) reasons[i] = static_cast<CloudSemanticRejectionReason>(i);
        return reasons;
    }();
    return all;
}

std::string_view userMessage(CloudSemanticRejectionReason reason) {
    return reasonMessages[static_cast<std::size_t>(reason)];
}

// Only invalidIntent and rejectedIntent look into the nested details, and each has a fallback for
// an error that was built without them. unexpectedProbeResult is produced by none of these
// mappings.
CloudSemanticRejectionReason rejectionReason(const CloudSemanticResponseError& error) {
    switch (error.kind) {
    case ResponseKind::invalidEnvelope: return Reason::invalidEnvelope;
    case ResponseKind::unexpectedChoiceCount: return Reason::unexpectedChoiceCount;
    case ResponseKind::truncated: return Reason::truncated;
    case ResponseKind::unexpectedFinishReason: return Reason::unexpectedFinishReason;
    case ResponseKind::emptyContent: return Reason::emptyContent;
    case ResponseKind::invalidIntent:
        return error.decoding ? decodingReason(*error.decoding) : Reason::invalidJSON;
    case ResponseKind::rejectedIntent:
        return error.validation ? validationReason(*error.validation) : Reason::invalidPayloadShape;
    }
    return Reason::localSafetyValidation;
}

}  // namespace tavrin
