#pragma once
// The version-1 request: the protocol assets (prompt and schema, shipped as
// resources), the hint sentences about one query, and the one builder of
// intent requests, used by AI understanding, the semantic probe and the
// bookmark lookup.
//
// The body, compact JSON with sorted keys and unescaped slashes, absent
// members left out:
//   {"max_tokens":256,"messages":[system, user],"model":<trimmed>,
//    ["response_format":{"type":"json_object"},]"stream":false,
//    "temperature":0[,"thinking":{"type":"disabled"}]}
// The DeepSeek members are sent only to provider deepSeek on DeepSeek's
// public host with model deepseek-v4-flash or deepseek-v4-pro.
// The user message is itself JSON: {"calculationNumbers":[{"id","sourceText"}],
// "fileSizeSlots":[…],"requestVersion":1,"sourceText":…}; the values stay
// with us. The system message is the trimmed prompt, a line feed, the hints
// after one more line feed when there are any, then "\n\n下面是唯一允许的响应
// JSON Schema。你必须严格遵守：\n" and the schema exactly as given.
//
// Headers: "Accept" and "Content-Type" "application/json", and (every
// provider but Ollama) "Authorization" "Bearer <trimmed key>"; nothing else.
//
// Pure apart from reading the two resource files; any thread.

#include "ai/cloud/CloudSemanticValidationContext.h"
#include "ai/config/AIClientError.h"
#include "ai/config/AIConfiguration.h"
#include "core/url/Url.h"
#include "platform/http/HttpClient.h"

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tavrin {

struct CloudSemanticProtocolAssetError {
    enum class Kind { missing, unreadable };
    Kind kind = Kind::unreadable;
    std::string resourceName;  // missing only

    bool operator==(const CloudSemanticProtocolAssetError&) const = default;
};

// "岚衡缺少联网语义协议资源（<name>），请重新安装或更新应用。" or
// "岚衡无法读取联网语义协议资源，请重新安装或更新应用。"
std::string describe(const CloudSemanticProtocolAssetError& error);

struct CloudSemanticProtocolAssets {
    std::string systemPrompt;
    std::string responseSchema;

    bool operator==(const CloudSemanticProtocolAssets&) const = default;

    // "system-prompt-v1.txt" then "response-schema-v1.json", each looked up in
    // `resources`/"CloudSemantic" and then in `resources` itself; read whole,
    // as UTF-8, every call. The contents are not judged here.
    static std::expected<CloudSemanticProtocolAssets, CloudSemanticProtocolAssetError> load(
        const std::filesystem::path& resources);
};

struct CloudSemanticRequestError {
    enum class Kind {
        sourceTextTooLong,         // count
        tooManyCalculationNumbers,  // count
        tooManyFileSizeSlots,      // count
        invalidSlotID,             // expected, actual
        emptySlotSourceText,       // slotID
        ungroundedSlot,            // slotID
        missingAPIKey,
        emptySystemPrompt,
        invalidResponseSchema,
        emptySourceText,
        encodingFailed,
    };
    Kind kind = Kind::encodingFailed;
    std::size_t count = 0;
    std::string expected;
    std::string actual;
    std::string slotID;

    bool operator==(const CloudSemanticRequestError&) const = default;
};

// The submission checks: a non-blank text of at most 1000 characters, at
// most 16 numbers and 8 size slots, ids "n0"…/"s0"… in order, each slot's
// source text non-blank and found in the text.
std::expected<void, CloudSemanticRequestError> validate(const CloudSemanticSubmission& submission);

std::optional<std::string> makeCloudSemanticHints(const CloudSemanticValidationContext& context);

bool usesDeepSeekJSONOptions(AIProviderKind provider, const Url& endpoint, std::string_view trimmedModel);

// A configuration failure is the AIClientError of the configuration checks.
using CloudSemanticBuildError = std::variant<AIClientError, CloudSemanticRequestError>;

std::expected<platform::HttpRequest, CloudSemanticBuildError> makeCloudSemanticRequest(
    const AIConfiguration& configuration, std::string_view apiKey, std::string_view systemPrompt,
    std::string_view responseSchema, std::chrono::duration<double> timeout, const CloudSemanticSubmission& submission,
    const std::optional<std::string>& hints);

}  // namespace tavrin
