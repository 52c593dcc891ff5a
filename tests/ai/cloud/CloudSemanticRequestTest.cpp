/*
 * Covers the step from a configuration, a prompt, a schema and a submission to a finished HTTP
 * request, plus loading the prompt and schema from disk. Bodies are compared as whole strings, so
 * a changed key order, separator or escape shows up as a failure. The refusal cases often break
 * two things at once, which fixes the order of the checks as well as their results.
 */
#include "ai/cloud/CloudSemanticRequest.h"

#include "support/files/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tavrin {
namespace {

// The blanks around the model name are deliberate: the body must contain gpt-x without them.
const AIConfiguration service{AIProviderKind::openAI, "https://api.example.com/v1/chat/completions", " gpt-x \n"};

std::string bodyOf(const platform::HttpRequest& request) { return {request.body.begin(), request.body.end()}; }

// The name is compared with its case, and nullopt keeps a header that is absent apart from one
// that is empty.
std::optional<std::string> header(const platform::HttpRequest& request, std::string_view name) {
    for (const auto& [key, value] : request.headers) {
        if (key == name) return value;
    }
    return std::nullopt;
}

// Fits only refusals that hold a CloudSemanticRequestError. For a configuration failure the
// variant holds an AIClientError and std::get would throw, so that case is checked separately.
CloudSemanticRequestError requestError(const std::expected<platform::HttpRequest, CloudSemanticBuildError>& built) {
    EXPECT_FALSE(built);
    return std::get<CloudSemanticRequestError>(built.error());
}

TEST(CloudSemanticRequestTest, BodyIsByteExact) {
    // Each slot has an ID, the text from the query and a value, but only the first two appear in
    // the body. The user message is itself JSON placed inside a JSON string, hence the escaped
    // quotes. The slash in a/b must stay unescaped, and the key and the prompt lose their
    // surrounding blanks.
    const CloudSemanticSubmission submission{"a/b 3 加 5", {{"n0", "3", "3"}, {"n1", "5", "5"}}, {}};
    auto request = makeCloudSemanticRequest(service, " key ", "  提示\n", R"({"type":"object"})", std::chrono::seconds(4),
                                            submission, std::nullopt);
    ASSERT_TRUE(request);
    EXPECT_EQ(bodyOf(*request),
              R"({"max_tokens":256,"messages":[{"content":"提示\n\n\n下面是唯一允许的响应 JSON Schema。你必须严格遵守：\n{\"type\":\"object\"}","role":"system"},)"
              R"({"content":"{\"calculationNumbers\":[{\"id\":\"n0\",\"sourceText\":\"3\"},{\"id\":\"n1\",\"sourceText\":\"5\"}],\"fileSizeSlots\":[],\"requestVersion\":1,\"sourceText\":\"a/b 3 加 5\"}","role":"user"}],)"
              R"("model":"gpt-x","stream":false,"temperature":0})");
    EXPECT_EQ(request->method, "POST");
    EXPECT_EQ(request->url, service.endpoint);
    EXPECT_EQ(request->headers, (std::vector<std::pair<std::string, std::string>>{
                                    {"Accept", "application/json"},
                                    {"Content-Type", "application/json"},
                                    {"Authorization", "Bearer key"}}));
    EXPECT_EQ(request->totalTimeout, std::chrono::milliseconds(4000));
}

TEST(CloudSemanticRequestTest, HintsSitBetweenPromptAndSchemaAndDeepSeekGetsItsOptions) {
    // The host and the model are in mixed case to show that neither affects the choice of options.
    // The model is still sent as typed.
    const AIConfiguration deepSeek{AIProviderKind::deepSeek, "https://API.deepseek.com/chat/completions", "DeepSeek-V4-Pro"};
    auto context = makeValidationContext("下载里大于 2MB 的 pdf").validationContext;
    const auto hints = makeCloudSemanticHints(context);
    // Each hint line comes from something found in the query: pdf gives the format, 下载 the
    // location and 2MB the slot s0.
    ASSERT_TRUE(hints);
    EXPECT_EQ(*hints,
              "本次请求的补充说明（不改变上面的隐私与动作边界）：\n本次原文的文件格式是 pdf；可以只写其中更窄的值。\n"
              "本次原文的位置是 downloads。\n本次请求只有这些文件大小槽位：s0。");
    const CloudSemanticSubmission submission{context.sourceText, {}, context.fileSizeSlots};
    auto request = makeCloudSemanticRequest(deepSeek, "k", "P", "{}", std::chrono::seconds(4), submission, hints);
    ASSERT_TRUE(request);
    // The body holds the hints JSON-escaped, so their line breaks appear here as a backslash and
    // an n. A blank line separates the prompt, the hints and the schema.
    EXPECT_EQ(bodyOf(*request),
              R"({"max_tokens":256,"messages":[{"content":"P\n\n)" + std::string(
                  "本次请求的补充说明（不改变上面的隐私与动作边界）：\\n本次原文的文件格式是 pdf；可以只写其中更窄的值。\\n"
                  "本次原文的位置是 downloads。\\n本次请求只有这些文件大小槽位：s0。") +
                  R"(\n\n下面是唯一允许的响应 JSON Schema。你必须严格遵守：\n{}","role":"system"},)"
                  R"({"content":"{\"calculationNumbers\":[],\"fileSizeSlots\":[{\"id\":\"s0\",\"sourceText\":\"2MB\"}],\"requestVersion\":1,\"sourceText\":\"下载里大于 2MB 的 pdf\"}","role":"user"}],)"
                  R"("model":"DeepSeek-V4-Pro","response_format":{"type":"json_object"},"stream":false,"temperature":0,"thinking":{"type":"disabled"}})");
    // A query with no format, location or size yields no hints at all, not a heading with nothing
    // under it.
    EXPECT_FALSE(makeCloudSemanticHints(makeValidationContext("随便看看").validationContext));
}

TEST(CloudSemanticRequestTest, DeepSeekOptionsOnlyForTheProviderHostAndModels) {
    const auto publicHost = *Url::parse("https://api.deepseek.com/chat/completions");
    const auto otherHost = *Url::parse("https://proxy.example.com/chat/completions");
    // Provider, host and model must all match. Each line after this one changes exactly one of the
    // three and loses the options.
    EXPECT_TRUE(usesDeepSeekJSONOptions(AIProviderKind::deepSeek, publicHost, "deepseek-v4-flash"));
    EXPECT_FALSE(usesDeepSeekJSONOptions(AIProviderKind::deepSeek, publicHost, "deepseek-chat"));
    EXPECT_FALSE(usesDeepSeekJSONOptions(AIProviderKind::deepSeek, otherHost, "deepseek-v4-flash"));
    EXPECT_FALSE(usesDeepSeekJSONOptions(AIProviderKind::custom, publicHost, "deepseek-v4-flash"));
}

TEST(CloudSemanticRequestTest, RefusesBeforeAnythingIsBuilt) {
    using Kind = CloudSemanticRequestError::Kind;
    const CloudSemanticSubmission plain{"找合同", {}, {}};
    auto build = [](const AIConfiguration& configuration, std::string_view key, std::string_view prompt,
                    std::string_view schema, const CloudSemanticSubmission& submission) {
        return makeCloudSemanticRequest(configuration, key, prompt, schema, std::chrono::seconds(4), submission,
                                        std::nullopt);
    };
    EXPECT_EQ(requestError(build(service, "  ", "P", "{}", plain)).kind, Kind::missingAPIKey);
    // The broken endpoint uses plain http to a remote host. The key is empty too, so getting an
    // AIClientError proves that the configuration is checked before the key.
    AIConfiguration broken = service;
    broken.endpoint = "http://api.example.com/v1/chat/completions";
    auto configurationFailure = build(broken, "", "P", "{}", plain);
    ASSERT_FALSE(configurationFailure);
    EXPECT_TRUE(std::holds_alternative<AIClientError>(configurationFailure.error()));
    EXPECT_EQ(requestError(build(service, "k", "\n\n", "{}", plain)).kind, Kind::emptySystemPrompt);
    EXPECT_EQ(requestError(build(service, "k", "P", "[]", plain)).kind, Kind::invalidResponseSchema);
    EXPECT_EQ(requestError(build(service, "k", "P", "schema", plain)).kind, Kind::invalidResponseSchema);
    // The limit is inclusive: 1001 letters are refused and the error gives the count, while 1000
    // pass below.
    EXPECT_EQ(requestError(build(service, "k", "P", "{}", {std::string(1001, 'a'), {}, {}})),
              (CloudSemanticRequestError{.kind = Kind::sourceTextTooLong, .count = 1001}));
    EXPECT_TRUE(build(service, "k", "P", "{}", {std::string(1000, 'a'), {}, {}}));
    // Slot IDs must count up from n0 without gaps, so the second slot has to be n1.
    EXPECT_EQ(requestError(build(service, "k", "P", "{}", {"3 和 三", {{"n0", "3", "3"}, {"n2", "三", "3"}}, {}})),
              (CloudSemanticRequestError{.kind = Kind::invalidSlotID, .expected = "n1", .actual = "n2"}));
    // A slot must quote the text as it was written. 三 has the value 3, but the digit 3 does not
    // occur in the sentence.
    EXPECT_EQ(requestError(build(service, "k", "P", "{}", {"三加五", {{"n0", "3", "3"}}, {}})),
              (CloudSemanticRequestError{.kind = Kind::ungroundedSlot, .slotID = "n0"}));
    // These nine slots are blank, so their number is checked before their IDs and texts.
    EXPECT_EQ(requestError(build(service, "k", "P", "{}", {"x", {}, std::vector<CloudFileSizeSlot>(9)})).kind,
              Kind::tooManyFileSizeSlots);
    // The byte 0xFF cannot occur in valid UTF-8, so the text cannot be written as JSON.
    EXPECT_EQ(requestError(build(service, "k", "P", "{}", {"\xff", {}, {}})).kind, Kind::encodingFailed);

    const AIConfiguration ollama{AIProviderKind::ollama, "http://127.0.0.1:11434/v1/chat/completions", "qwen"};
    // The local service needs no key, and one that was typed anyway must not be sent. Plain http
    // is accepted here because the address is loopback.
    for (std::string_view key : {"", "typed key"}) {
        auto request = build(ollama, key, "P", "{}", plain);
        ASSERT_TRUE(request);
        EXPECT_FALSE(header(*request, "Authorization"));
    }
}

TEST(CloudSemanticRequestTest, AssetsAreFoundInTheirFolderOrAtTheTop) {
    testing::TemporaryFolder folder;
    using Kind = CloudSemanticProtocolAssetError::Kind;
    // Both assets are absent, and the prompt is the one reported because it is looked up first.
    EXPECT_EQ(CloudSemanticProtocolAssets::load(folder.path()).error(),
              (CloudSemanticProtocolAssetError{Kind::missing, "system-prompt-v1"}));
    std::filesystem::create_directories(folder.path() / "CloudSemantic");
    std::ofstream(folder.path() / "CloudSemantic" / "system-prompt-v1.txt") << "prompt";
    EXPECT_EQ(CloudSemanticProtocolAssets::load(folder.path()).error(),
              (CloudSemanticProtocolAssetError{Kind::missing, "response-schema-v1"}));
    // The schema lies at the top while the prompt stays in its folder, so each asset is searched
    // for on its own. Its single byte is not valid UTF-8, which gives unreadable and not missing.
    std::ofstream(folder.path() / "response-schema-v1.json") << "\xff";
    EXPECT_EQ(CloudSemanticProtocolAssets::load(folder.path()).error().kind, Kind::unreadable);
    // Opening the stream truncates the file, so the bad byte is gone. The temporary stream closes
    // at the end of the statement, before load() reads the file.
    std::ofstream(folder.path() / "response-schema-v1.json") << "{}";
    EXPECT_EQ(*CloudSemanticProtocolAssets::load(folder.path()), (CloudSemanticProtocolAssets{"prompt", "{}"}));
    EXPECT_EQ(describe(CloudSemanticProtocolAssetError{Kind::missing, "response-schema-v1"}),
              "岚衡缺少联网语义协议资源（response-schema-v1），请重新安装或更新应用。");
}

TEST(CloudSemanticRequestTest, TheShippedAssetsDescribeTheIntentAndBuildARequest) {
    // The build must define TAVRIN_RESOURCE_DIR. The request can be built only if the real prompt
    // is not blank and the real schema parses as a JSON object.
    auto assets = CloudSemanticProtocolAssets::load(std::filesystem::path(TAVRIN_RESOURCE_DIR));
    ASSERT_TRUE(assets);
    auto request = makeCloudSemanticRequest(service, "k", assets->systemPrompt, assets->responseSchema,
                                            std::chrono::seconds(4), {"找合同", {}, {}}, std::nullopt);
    EXPECT_TRUE(request);
}

}  // namespace
}  // namespace tavrin
