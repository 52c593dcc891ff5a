/*
 * Pins down the checks on AI provider settings: endpoint rules, model names, API key text, stored
 * JSON and error sentences. Most tests run a table or a few inputs through a validator and compare
 * the resulting sentence, so a reworded message fails here as well as a changed rule. failure()
 * folds a configuration's result into one string, "ok" or the error text.
 */
#include "ai/config/AIClientError.h"
#include "ai/config/AIConfigurationValidation.h"
#include "ai/config/AIProfile.h"
#include "ai/config/APIKeyValidation.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tavrin {
namespace {

constexpr const char* general = "接口地址必须完整，且不能包含账号、密码、查询参数或片段。";
constexpr const char* secretWord = "接口地址路径不能包含密钥或令牌字段；请把 API Key 保存在系统密钥环。";
constexpr const char* ollamaOnly = "Ollama 只允许连接本机地址 localhost、127.0.0.1 或 ::1。";
constexpr const char* httpsOnly = "远程模型服务必须使用完整的 HTTPS 地址。";
constexpr const char* suffix = "接口地址应以 /chat/completions 结尾。";

std::string failure(const AIConfiguration& configuration) {
    auto valid = validate(configuration);
    return valid ? std::string("ok") : describe(valid.error());
}

// Each row names the one sentence expected, so a row that breaks two rules also fixes which is
// reported first.
TEST(AIConfigurationChecks, EndpointRulesInTheirOrder) {
    using P = AIProviderKind;
    struct Case {
        P provider;
        const char* endpoint;
        const char* expected;
    };
    // Secret words match in either case ("API_KEY", "Secret") while the path ending does not
    // ("/Chat/Completions" is refused). "%74" is an encoded "t", so "%74oken" must be caught as
    // "token". For Ollama the scheme counts as well as the host: ftp to localhost gets the
    // local-address sentence.
    const Case cases[] = {
        {P::ollama, "http://localhost:11434/v1/chat/completions", "ok"},
        {P::ollama, "https://127.0.0.1/v1/chat/completions", "ok"},
        {P::ollama, "http://[::1]:11434/v1/chat/completions", "ok"},
        {P::ollama, "http://192.168.1.20:11434/v1/chat/completions", ollamaOnly},
        {P::ollama, "ftp://localhost/v1/chat/completions", ollamaOnly},
        {P::openAI, "http://api.example.com/v1/chat/completions", httpsOnly},
        {P::custom, "https://models.example.org/chat/completions", "ok"},
        {P::custom, "https://models.example.org/v1/chat/completions?x=1", general},
        {P::custom, "https://models.example.org/token/chat/completions?x=1", general},  // query before words
        {P::custom, "https://user:pw@models.example.org/v1/chat/completions", general},
        {P::custom, "https://models.example.org/v1/chat/completions#top", general},
        {P::custom, "https:///v1/chat/completions", general},
        {P::custom, "not a url", general},
        {P::custom, "", general},
        {P::custom, "https://m.example.org/API_KEY/chat/completions", secretWord},
        {P::ollama, "http://localhost/Secret/chat/completions", secretWord},  // before the provider rule
        {P::custom, "https://m.example.org/%74oken/chat/completions", secretWord},  // decoded first
        {P::custom, "https://m.example.org/v1/Chat/Completions", suffix},
        {P::custom, "https://m.example.org/v1/chat/completions/", "ok"},
        {P::custom, "  https://m.example.org/v1/chat/completions \n", "ok"},
    };
    for (const auto& c : cases) {
        // The endpoint is printed on failure to show which row broke.
        EXPECT_EQ(failure({c.provider, c.endpoint, "model"}), c.expected) << c.endpoint;
    }
    // The endpoint goes out as written, its trailing slash kept.
    EXPECT_EQ(validatedEndpointURL({P::custom, "https://m.example.org/v1/chat/completions/", "m"})->text(),
              "https://m.example.org/v1/chat/completions/");
    // The empty custom defaults fail on the endpoint, before the model.
    EXPECT_EQ(failure(AIConfiguration::defaults(P::custom)), general);
}

TEST(AIConfigurationChecks, ModelNameIsTrimmedAndBoundedInCharacters) {
    const std::string endpoint = "https://m.example.org/v1/chat/completions";
    std::string longest;
    // The character takes 3 bytes in UTF-8, so the longest name is 256 characters but 768 bytes.
    // It must pass, and one more character must fail, which shows that the limit counts characters
    // and not bytes.
    for (int i = 0; i < 256; ++i) longest += "模";
    // The endpoint is valid in these cases, so the model rule is what decides. Spaces alone count
    // as no name.
    EXPECT_EQ(failure({AIProviderKind::custom, endpoint, "   "}), "请填写模型名称。");
    EXPECT_EQ(failure({AIProviderKind::custom, endpoint, longest}), "ok");
    EXPECT_EQ(failure({AIProviderKind::custom, endpoint, longest + "型"}), "模型名称过长，请控制在 256 个字符以内。");
    EXPECT_EQ(failure({AIProviderKind::custom, endpoint, " \tgpt-4o\n"}), "ok");
    for (AIProviderKind kind : allAIProviderKinds) {
        // The custom defaults have no endpoint and are covered by the endpoint test; the defaults
        // of every other provider must pass unchanged.
        if (kind != AIProviderKind::custom) {
            EXPECT_EQ(failure(AIConfiguration::defaults(kind)), "ok") << toString(kind);
        }
    }
}

// Runs each text through both validators. They agree on trimming, blank text and invalid
// characters and differ on length: one byte over maximumAPIKeyInputBytes is refused as input but
// accepted by validateAPIKey.
TEST(AIConfigurationChecks, KeyTextChecks) {
    const std::string longest(maximumAPIKeyInputBytes, 'k');
    struct Case {
        std::string text;
        std::string input;  // validateAPIKeyInput
        std::string read;   // validateAPIKey
    };
    const std::string missing = describe(AIClientError::of(AIClientError::Kind::missingAPIKey));
    const std::string invalid = "API Key 包含无效字符，请重新复制。";
    const Case cases[] = {
        {"  sk-abc \n", "sk-abc", "sk-abc"},
        {"   ", missing, missing},
        {"sk\tabc", invalid, invalid},
        {"sk\u200dabc", invalid, invalid},
        {longest, longest, longest},
        {longest + "k", "API Key 过长，请检查复制内容后重试。", longest + "k"},
    };
    // Folds a result into one string, the trimmed key or the error sentence, so both outcomes fit
    // one table column.
    auto text = [](const std::expected<std::string, AIClientError>& result) {
        return result ? *result : describe(result.error());
    };
    for (const auto& c : cases) {
        // The size is printed instead of the text, which is enough to tell the two long rows
        // apart.
        EXPECT_EQ(text(validateAPIKeyInput(c.text)), c.input) << c.text.size();
        EXPECT_EQ(text(validateAPIKey(c.text)), c.read) << c.text.size();
    }
}

TEST(AIConfigurationChecks, StoredFormsAreExact) {
    // The unknown field "extra" must not make the profile fail to load.
    const auto profile = AIProfile::fromJson(nlohmann::json::parse(R"({
        "id": "3F2504E0-4F89-11D3-9A0C-0305E82C3301", "name": "工作", "extra": 1,
        "configuration": {"provider": "deepSeek", "endpoint": "https://api.deepseek.com/chat/completions", "model": "m"}})"));
    // Stops the test here on failure, because the next lines dereference the profile.
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->configuration.provider, AIProviderKind::deepSeek);
    // Writing a profile out and reading it back must give an equal one.
    EXPECT_EQ(AIProfile::fromJson(profile->toJson()), profile);
    // Provider names are matched exactly: "OpenAI" and "Ollama" differ from known names in their
    // capitals, and "gemini" is no known provider.
    for (const char* provider : {"OpenAI", "Ollama", "gemini"}) {
        EXPECT_FALSE(AIConfiguration::fromJson({{"provider", provider}, {"endpoint", ""}, {"model", ""}})) << provider;
    }
    // A record without its model is refused, not filled in with a default.
    EXPECT_FALSE(AIConfiguration::fromJson({{"provider", "openAI"}, {"endpoint", ""}}));
}

TEST(AIConfigurationChecks, ErrorTexts) {
    // The detail sent by the server must not appear in the sentence shown; the status code does.
    EXPECT_EQ(describe(AIClientError::server(500, "secret detail")), "模型服务返回错误（500），请稍后重试或检查服务兼容性。");
    EXPECT_EQ(AIClientError::server(400, std::nullopt), AIClientError::server(400, std::nullopt));
    // The detail still counts in comparison, so errors with the same status but different details
    // are unequal.
    EXPECT_NE(AIClientError::server(400, "a"), AIClientError::server(400, std::nullopt));
    // For network errors, unlike server errors, the detail is part of the sentence.
    EXPECT_EQ(describe(AIClientError::network("请求已取消。")), "网络请求失败：请求已取消。");
}

}  // namespace
}  // namespace tavrin
