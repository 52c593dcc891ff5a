/*
 * Builds the HTTP POST that asks a language model to interpret one user query, and checks
 * everything that goes into it first. `CloudSemanticProtocolAssets::load` supplies the prompt and
 * schema texts, `makeCloudSemanticHints` turns known facts about the query into extra prompt
 * sentences, and `makeCloudSemanticRequest` combines them with the configuration, key and
 * submission. The builder runs `validate` on the submission itself, so callers need not do so
 * beforehand. Each step stops at its first failure and returns it as an error value. Nothing is
 * sent here and no result is cached between calls, apart from the parsed default DeepSeek
 * endpoint.
 */
#include "ai/cloud/CloudSemanticRequest.h"

#include "ai/config/AIConfigurationValidation.h"
#include "core/json/StrictJson.h"
#include "core/text/Graphemes.h"
#include "core/text/Utf8.h"
#include "core/text/WhitespaceTrimming.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace tavrin {

namespace {

// Counted in graphemes, not bytes: a text of 1000 Chinese characters passes although it takes
// about 3000 bytes in UTF-8, and 1001 fails.
constexpr std::size_t maximumSourceCharacters = 1000;
constexpr std::size_t maximumNumbers = 16;
constexpr std::size_t maximumSizeSlots = 8;
constexpr std::string_view schemaSentence = "\n\n下面是唯一允许的响应 JSON Schema。你必须严格遵守：\n";

std::unexpected<CloudSemanticRequestError> fail(CloudSemanticRequestError::Kind kind) {
    return std::unexpected(CloudSemanticRequestError{.kind = kind});
}

// The "CloudSemantic" subfolder wins when both places hold the file. The `error_code` overload
// makes an absent or inaccessible path count as not found instead of throwing.
std::optional<std::filesystem::path> findResource(const std::filesystem::path& resources, std::string_view file) {
    std::error_code error;
    for (const auto& candidate : {resources / "CloudSemantic" / file, resources / file}) {
        if (std::filesystem::is_regular_file(candidate, error)) return candidate;
    }
    return std::nullopt;
}

// Binary mode keeps the bytes as stored, with no line-ending translation. An empty file is not a
// read failure here: inserting nothing sets the fail bit on `contents`, while only `stream` is
// tested. Blank prompts and unusable schemas are rejected later, in `makeCloudSemanticRequest`.
std::optional<std::string> readText(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) return std::nullopt;
    std::ostringstream contents;
    contents << stream.rdbuf();
    if (stream.bad()) return std::nullopt;
    std::string text = std::move(contents).str();
    if (!isValidUtf8(text)) return std::nullopt;
    return text;
}

// Shared by number slots ('n') and size slots ('s'); an empty list passes. The id must equal the
// prefix plus the position, which also rules out gaps and duplicates: with ids "n0", "n2" the loop
// fails at i = 1, with expected "n1" and actual "n2".
template <typename Slot>
std::expected<void, CloudSemanticRequestError> checkSlots(const std::vector<Slot>& slots, char prefix,
                                                          std::string_view sourceText) {
    using Kind = CloudSemanticRequestError::Kind;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const std::string expected = prefix + std::to_string(i);
        if (slots[i].id != expected) {
            return std::unexpected(CloudSemanticRequestError{.kind = Kind::invalidSlotID, .expected = expected, .actual = slots[i].id});
        }
        // Must be tested separately from the search below, because `find` locates an empty string
        // at position 0 of any text and would accept it.
        if (trimmingWhitespaceAndNewlines(slots[i].sourceText).empty()) {
            return std::unexpected(CloudSemanticRequestError{.kind = Kind::emptySlotSourceText, .slotID = slots[i].id});
        }
        // An exact byte search: "500MB" is not found in a text that says "500 mb". The slot must
        // therefore quote the user's own spelling, not a normalised form.
        if (sourceText.find(slots[i].sourceText) == std::string_view::npos) {
            return std::unexpected(CloudSemanticRequestError{.kind = Kind::ungroundedSlot, .slotID = slots[i].id});
        }
    }
    return {};
}

// Copies only the id and the quoted text, so parsed values such as `bytes` never reach the
// payload. Starting from `array()` makes an empty list encode as [] rather than null.
template <typename Slot>
nlohmann::json wireSlots(const std::vector<Slot>& slots) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& slot : slots) list.push_back({{"id", slot.id}, {"sourceText", slot.sourceText}});
    return list;
}

// Every text of a document is valid UTF-8 (the encoder would refuse it).
bool hasOnlyValidText(const nlohmann::json& value) {
    // Recurses through objects and arrays, checking object keys as well as values. Numbers,
    // booleans and null hold no text and pass.
    if (value.is_string()) return isValidUtf8(value.get_ref<const std::string&>());
    if (value.is_object()) {
        for (const auto& item : value.items()) {
            if (!isValidUtf8(item.key()) || !hasOnlyValidText(item.value())) return false;
        }
    }
    if (value.is_array()) return std::all_of(value.begin(), value.end(), hasOnlyValidText);
    return true;
}

// Compact, keys sorted (the object type is ordered), slashes as they are.
std::optional<std::string> encode(const nlohmann::json& value) {
    // `dump()` throws on invalid UTF-8 by default; checking first turns that case into an empty
    // result, which the builder reports as `encodingFailed`.
    if (!hasOnlyValidText(value)) return std::nullopt;
    return value.dump();
}

// Changes only A to Z, independent of locale, so the bytes of multi-byte UTF-8 characters stay
// intact.
std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
    return lower;
}

}  // namespace

std::string describe(const CloudSemanticProtocolAssetError& error) {
    if (error.kind == CloudSemanticProtocolAssetError::Kind::missing) {
        return "岚衡缺少联网语义协议资源（" + error.resourceName + "），请重新安装或更新应用。";
    }
    return "岚衡无法读取联网语义协议资源，请重新安装或更新应用。";
}

// Both files are located before either is read, so a missing schema is reported even when the
// prompt exists but cannot be read.
std::expected<CloudSemanticProtocolAssets, CloudSemanticProtocolAssetError> CloudSemanticProtocolAssets::load(
    const std::filesystem::path& resources) {
    using Kind = CloudSemanticProtocolAssetError::Kind;
    auto prompt = findResource(resources, "system-prompt-v1.txt");
    if (!prompt) return std::unexpected(CloudSemanticProtocolAssetError{Kind::missing, "system-prompt-v1"});
    auto schema = findResource(resources, "response-schema-v1.json");
    if (!schema) return std::unexpected(CloudSemanticProtocolAssetError{Kind::missing, "response-schema-v1"});
    auto promptText = readText(*prompt);
    if (!promptText) return std::unexpected(CloudSemanticProtocolAssetError{Kind::unreadable, {}});
    auto schemaText = readText(*schema);
    if (!schemaText) return std::unexpected(CloudSemanticProtocolAssetError{Kind::unreadable, {}});
    return CloudSemanticProtocolAssets{std::move(*promptText), std::move(*schemaText)};
}

// The counts are checked before the slots, so at most 16 numbers and 8 size slots are ever
// searched for in a text already known to be within its limit.
std::expected<void, CloudSemanticRequestError> validate(const CloudSemanticSubmission& submission) {
    using Kind = CloudSemanticRequestError::Kind;
    if (trimmingWhitespaceAndNewlines(submission.sourceText).empty()) return fail(Kind::emptySourceText);
    if (const std::size_t count = graphemeCount(submission.sourceText); count > maximumSourceCharacters) {
        return std::unexpected(CloudSemanticRequestError{.kind = Kind::sourceTextTooLong, .count = count});
    }
    if (submission.calculationNumbers.size() > maximumNumbers) {
        return std::unexpected(CloudSemanticRequestError{.kind = Kind::tooManyCalculationNumbers,
                                                         .count = submission.calculationNumbers.size()});
    }
    if (submission.fileSizeSlots.size() > maximumSizeSlots) {
        return std::unexpected(
            CloudSemanticRequestError{.kind = Kind::tooManyFileSizeSlots, .count = submission.fileSizeSlots.size()});
    }
    if (auto numbers = checkSlots(submission.calculationNumbers, 'n', submission.sourceText); !numbers) return numbers;
    return checkSlots(submission.fileSizeSlots, 's', submission.sourceText);
}

// Each known fact adds one sentence, in a fixed order. Slots are named by id only: with size slots
// "s0" and "s1" and no other fact, the result is the heading line followed by one line ending in
// "s0、s1。". With no facts it returns nullopt, so the builder adds no heading without content.
std::optional<std::string> makeCloudSemanticHints(const CloudSemanticValidationContext& context) {
    std::vector<std::string> sentences;
    auto joined = [](const auto& items, auto name) {
        std::string text;
        for (const auto& item : items) {
            if (!text.empty()) text += "、";
            text += name(item);
        }
        return text;
    };
    if (context.requiredFileObjectKind) {
        sentences.push_back("本次原文的类型是 " + std::string(toString(*context.requiredFileObjectKind)) +
                            "；判断不确定时可以省略 objectKinds。");
    }
    if (!context.requiredFileExtensions.empty()) {
        sentences.push_back("本次原文的文件格式是 " +
                            joined(context.requiredFileExtensions, [](const std::string& e) { return e; }) +
                            "；可以只写其中更窄的值。");
    }
    if (context.requiredLocation) {
        sentences.push_back("本次原文的位置是 " + std::string(toString(*context.requiredLocation)) + "。");
    }
    if (context.requiredModifiedDate) {
        sentences.push_back("本次原文的修改时间是 " + std::string(toString(*context.requiredModifiedDate)) + "。");
    }
    if (!context.fileSizeSlots.empty()) {
        sentences.push_back("本次请求只有这些文件大小槽位：" +
                            joined(context.fileSizeSlots, [](const CloudFileSizeSlot& s) { return s.id; }) + "。");
    }
    if (!context.calculationNumbers.empty()) {
        sentences.push_back("本次请求只有这些数字槽位：" +
                            joined(context.calculationNumbers, [](const CalculationNumberSlot& s) { return s.id; }) +
                            "。");
    }
    if (sentences.empty()) return std::nullopt;
    std::string hints = "本次请求的补充说明（不改变上面的隐私与动作边界）：";
    for (const auto& sentence : sentences) hints += "\n" + sentence;
    return hints;
}

// Host and model are compared without regard to ASCII case, but the model must already be trimmed,
// since surrounding spaces would prevent a match. Provider deepSeek with a custom host returns
// false, so such a server gets only the common members.
bool usesDeepSeekJSONOptions(AIProviderKind provider, const Url& endpoint, std::string_view trimmedModel) {
    if (provider != AIProviderKind::deepSeek) return false;
    // Parsed once, on first use; initialisation of a local static is thread-safe.
    static const std::optional<Url> publicEndpoint = Url::parse(defaultEndpoint(AIProviderKind::deepSeek));
    if (!endpoint.host() || !publicEndpoint || !publicEndpoint->host()) return false;
    if (lowerAscii(*endpoint.host()) != lowerAscii(*publicEndpoint->host())) return false;
    const std::string model = lowerAscii(trimmedModel);
    return model == "deepseek-v4-flash" || model == "deepseek-v4-pro";
}

// The order of checks decides which error is returned when several apply: configuration, endpoint,
// key, prompt, schema, submission, then encoding and the key's header form.
std::expected<platform::HttpRequest, CloudSemanticBuildError> makeCloudSemanticRequest(
    const AIConfiguration& configuration, std::string_view apiKey, std::string_view systemPrompt,
    std::string_view responseSchema, std::chrono::duration<double> timeout, const CloudSemanticSubmission& submission,
    const std::optional<std::string>& hints) {
    using Kind = CloudSemanticRequestError::Kind;
    auto fails = [](Kind kind) { return std::unexpected(CloudSemanticBuildError{CloudSemanticRequestError{.kind = kind}}); };

    if (auto valid = validate(configuration); !valid) return std::unexpected(CloudSemanticBuildError{valid.error()});
    auto endpoint = validatedEndpointURL(configuration);
    if (!endpoint) return std::unexpected(CloudSemanticBuildError{endpoint.error()});

    // Where the provider needs no key, a supplied one is ignored: it is neither checked nor sent.
    const bool sendsKey = requiresAPIKey(configuration.provider);
    const std::string_view key = trimmingWhitespaceAndNewlines(apiKey);
    if (sendsKey && key.empty()) return fails(Kind::missingAPIKey);

    const std::string_view prompt = trimmingWhitespaceAndNewlines(systemPrompt);
    if (prompt.empty()) return fails(Kind::emptySystemPrompt);

    // Parsed only to prove it is a JSON object. The original text, not the parsed value, is
    // appended to the system message, so its layout and key order are kept.
    auto schema = strict_json::parse(responseSchema);
    if (!schema || !schema->is_object()) return fails(Kind::invalidResponseSchema);

    if (auto checked = validate(submission); !checked) return std::unexpected(CloudSemanticBuildError{checked.error()});

    const nlohmann::json payload{{"calculationNumbers", wireSlots(submission.calculationNumbers)},
                                 {"fileSizeSlots", wireSlots(submission.fileSizeSlots)},
                                 {"requestVersion", 1},
                                 {"sourceText", submission.sourceText}};
    // The payload becomes a string inside the body and is therefore encoded twice:
    // {"requestVersion":1} appears there as "{\"requestVersion\":1}".
    auto userContent = encode(payload);
    if (!userContent) return fails(Kind::encodingFailed);

    // Without hints, three line feeds separate the prompt from the schema sentence. With hints,
    // two stand before them and two after.
    std::string systemContent(prompt);
    systemContent += '\n';
    if (hints) {
        systemContent += '\n';
        systemContent += *hints;
    }
    systemContent += schemaSentence;
    systemContent += responseSchema;

    const std::string model(trimmingWhitespaceAndNewlines(configuration.model));
    nlohmann::json body{{"max_tokens", 256},
                        {"messages", nlohmann::json::array({{{"content", systemContent}, {"role", "system"}},
                                                            {{"content", *userContent}, {"role", "user"}}})},
                        {"model", model},
                        {"stream", false},
                        {"temperature", 0}};
    // The object keeps its keys sorted, so members added now still encode in place:
    // "response_format" before "stream", "thinking" last.
    if (usesDeepSeekJSONOptions(configuration.provider, *endpoint, model)) {
        body["response_format"] = {{"type", "json_object"}};
        body["thinking"] = {{"type", "disabled"}};
    }
    // The user content has already passed the UTF-8 check; this one also covers the prompt, hints,
    // schema and model name.
    auto encoded = encode(body);
    if (!encoded) return fails(Kind::encodingFailed);

    platform::HttpRequest request;
    request.method = "POST";
    request.url = endpoint->text();
    request.headers = {{"Accept", "application/json"}, {"Content-Type", "application/json"}};
    if (sendsKey) {
        const std::string value = "Bearer " + std::string(key);
        // Trimming removes whitespace only at the ends, so a line break pasted into the middle of
        // a key is still present at this check. The failure is reported as a configuration error,
        // not a request error.
        if (!platform::isSafeHeaderText(value)) {
            return std::unexpected(CloudSemanticBuildError{
                AIClientError::invalidConfiguration("API Key 包含无效字符，请重新复制。")});
        }
        request.headers.emplace_back("Authorization", value);
    }
    request.body.assign(encoded->begin(), encoded->end());
    request.allowsPlainLoopback = configuration.provider == AIProviderKind::ollama;
    // The cast drops fractions of a millisecond: 1.5 seconds becomes 1500 ms, while 0.0004 seconds
    // becomes 0.
    const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(timeout);
    request.connectTimeout = limit;
    request.idleTimeout = limit;
    request.totalTimeout = limit;
    return request;
}

}  // namespace tavrin
