#include "core/base/Uuid.h"
#include "core/websearch/WebSearchEngine.h"
#include "core/text/WhitespaceTrimming.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>

namespace tavrin {
namespace {

using Error = WebSearchTemplateError;

struct TemplateRow {
    const char* urlTemplate;
    std::optional<Error> error;  // nothing: accepted
};

TEST(WebSearchTemplate, ChecksRunInOrderAndTheFirstFailureDecides) {
    const TemplateRow rows[] = {
        {"https://www.example.com/search?q={query}", std::nullopt},
        {"HTTPS://www.example.com/search?q={query}", std::nullopt},
        {"https://www.example.com/search?q=site%3Aexample.org%20{query}&hl=zh", std::nullopt},
        {"https://www.example.com/search?q={query}{query}", Error::invalidPlaceholderCount},
        {"https://www.example.com/search?q=x", Error::invalidPlaceholderCount},
        {"http://www.example.com/search?q={query}{query}", Error::invalidPlaceholderCount},
        {"www.example.com/search?q={query}", Error::invalidURL},
        {"https:///search?q={query}", Error::invalidURL},
        {"https://www.example.com/search?q={query} now", Error::invalidURL},
        {"https://www.例子.com/search?q={query}", Error::invalidURL},
        {"https://www.example.com/{x}?q={query}", Error::invalidURL},
        {"http://www.example.com/search?q={query}", Error::requiresHTTPS},
        {"ftp://www.example.com/search?q={query}", Error::requiresHTTPS},
        {"https://me@www.example.com/search?q={query}", Error::credentialsNotAllowed},
        {"https://me:pw@www.example.com/search?q={query}", Error::credentialsNotAllowed},
        {"https://www.example.com/search?q={query}#top", Error::fragmentNotAllowed},
        {"https://www.example.com/{query}", Error::placeholderMustBeQueryValue},
        {"https://www.example.com/s?{query}=1", Error::placeholderMustBeQueryValue},
        {"https://www.example.com/s?{query}", Error::placeholderMustBeQueryValue},
        {"https://{query}.example.com/s?q=1", Error::placeholderMustBeQueryValue},
    };
    for (const TemplateRow& row : rows) {
        const auto result = validateSearchTemplate(row.urlTemplate);
        if (row.error) {
            ASSERT_FALSE(result) << row.urlTemplate;
            EXPECT_EQ(result.error(), *row.error) << row.urlTemplate;
        } else {
            EXPECT_TRUE(result) << row.urlTemplate << ": " << describe(result.error());
        }
    }
}

TEST(WebSearchEngine, BuiltInsAreValidHttpsTemplates) {
    const auto& engines = WebSearchEngine::builtIns();
    ASSERT_EQ(engines.size(), 3u);
    const std::vector<std::pair<std::string, std::string>> expected = {{"baidu", "百度"}, {"google", "Google"}, {"bing", "必应"}};
    for (std::size_t i = 0; i < engines.size(); ++i) {
        EXPECT_EQ(engines[i].id, expected[i].first);
        EXPECT_EQ(engines[i].title, expected[i].second);
        EXPECT_TRUE(engines[i].isBuiltIn);
        EXPECT_TRUE(validateSearchTemplate(engines[i].urlTemplate)) << engines[i].urlTemplate;
    }
    EXPECT_TRUE(engines[0].urlTemplate.ends_with("/s?wd={query}"));
    EXPECT_TRUE(engines[1].urlTemplate.ends_with("/search?q={query}"));
}

TEST(WebSearchEngine, CustomEngineTrimsChecksAndKeepsCustomIds) {
    const auto made = WebSearchEngine::customEngine("", "  My Engine \n", "\thttps://s.example.com/?q={query} ");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->title, "My Engine");
    EXPECT_EQ(made->urlTemplate, "https://s.example.com/?q={query}");
    EXPECT_FALSE(made->isBuiltIn);
    ASSERT_TRUE(made->id.starts_with("custom:"));
    EXPECT_TRUE(Uuid::fromString(made->id.substr(7)));

    const auto other = WebSearchEngine::customEngine("baidu", "x", made->urlTemplate);
    ASSERT_TRUE(other);
    EXPECT_NE(other->id, made->id);
    EXPECT_TRUE(other->id.starts_with("custom:"));

    const auto edited = WebSearchEngine::customEngine(made->id, "Renamed", made->urlTemplate);
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->id, made->id);

    // The title is looked at before the template.
    EXPECT_EQ(WebSearchEngine::customEngine("", " \u3000 ", "nonsense").error(), Error::missingTitle);
    EXPECT_EQ(WebSearchEngine::customEngine("", "x", "http://a.com/?q={query}").error(), Error::requiresHTTPS);
}

TEST(WebSearchEngine, DefaultFollowsTheFirstPreferredLanguage) {
    struct Row {
        std::vector<std::string> languages;
        const char* id;
    };
    const Row rows[] = {
        {{"zh-Hans"}, "baidu"}, {{"zh-Hant-TW", "en"}, "baidu"}, {{"en-US", "zh-CN"}, "google"},
        {{"ja-JP"}, "google"},  {{}, "google"},
    };
    for (const Row& row : rows) EXPECT_EQ(WebSearchEngine::defaultEngine(row.languages).id, row.id);
}

TEST(WebSearchEngine, DefaultFollowsTheFirstLanguageOfTheLocaleEnvironment) {
    using Env = std::map<std::string, std::string>;
    struct Row {
        Env env;
        const char* id;
    };
    const Row rows[] = {
        {{{"LANG", "zh_CN.UTF-8"}}, "baidu"},
        {{{"LANG", "ZH_CN.UTF-8"}}, "baidu"},
        {{{"LANGUAGE", "en_GB:zh_CN"}, {"LANG", "zh_CN.UTF-8"}}, "google"},
        {{{"LC_ALL", "de_DE@euro"}, {"LC_MESSAGES", "fr_FR"}, {"LANG", "zh_CN"}}, "google"},
        {{{"LC_ALL", ""}, {"LC_MESSAGES", "zh_TW.UTF-8"}}, "baidu"},
        {{{"LC_ALL", "C"}, {"LANG", "zh_CN.UTF-8"}}, "google"},
        {{{"LANGUAGE", ""}, {"LANG", "POSIX"}}, "google"},
        {{}, "google"},
    };
    for (const Row& row : rows) {
        const auto lookup = [&](std::string_view name) -> std::optional<std::string> {
            const auto found = row.env.find(std::string(name));
            if (found == row.env.end()) return std::nullopt;
            return found->second;
        };
        EXPECT_EQ(WebSearchEngine::defaultEngine(lookup).id, row.id);
    }
}

TEST(WebSearchEngine, JsonNeedsAllFourMembersWithTheirTypes) {
    const WebSearchEngine engine{"custom:1", "T", "https://a.com/?q={query}", false};
    EXPECT_EQ(WebSearchEngine::fromJson(engine.toJson()), engine);

    nlohmann::json extra = engine.toJson();
    extra["unknown"] = 1;
    EXPECT_EQ(WebSearchEngine::fromJson(extra), engine);

    nlohmann::json missing = engine.toJson();
    missing.erase("isBuiltIn");
    EXPECT_FALSE(WebSearchEngine::fromJson(missing));
    nlohmann::json wrongType = engine.toJson();
    wrongType["isBuiltIn"] = "false";
    EXPECT_FALSE(WebSearchEngine::fromJson(wrongType));
    EXPECT_FALSE(WebSearchEngine::fromJson(nlohmann::json::array()));

    // Decoding leaves the template unchecked; the store validates.
    nlohmann::json unchecked = engine.toJson();
    unchecked["urlTemplate"] = "not a url";
    EXPECT_TRUE(WebSearchEngine::fromJson(unchecked));
}

TEST(WhitespaceTrimming, TrimsUnicodeSpacesAndLineBreaksOnly) {
    EXPECT_EQ(trimmingWhitespaceAndNewlines("\u3000 \t a b \r\n\u00A0"), "a b");
    EXPECT_EQ(trimmingWhitespaceAndNewlines("\u2028x\u0085"), "x");
    EXPECT_EQ(trimmingWhitespaceAndNewlines(" \xFF "), "\xFF");
    EXPECT_EQ(trimmingWhitespaceAndNewlines("   "), "");
}

}  // namespace
}  // namespace tavrin

namespace tavrin {
namespace {

TEST(SearchURLFromTemplate, EncodesTheTermAsOneQueryValue) {
    const std::string google = "https://www.google.com/search?q={query}";
    EXPECT_EQ(searchURLFromTemplate(google, "显卡 评测")->text(),
              "https://www.google.com/search?q=%E6%98%BE%E5%8D%A1%20%E8%AF%84%E6%B5%8B");
    EXPECT_EQ(searchURLFromTemplate(google, "a+b&c=d?#")->queryItems().front().value, "a+b&c=d?#");
    EXPECT_FALSE(searchURLFromTemplate("https://a.com/?q={query}&p={query}", "x"));
    EXPECT_FALSE(searchURLFromTemplate("https://a.com/?q=x", "x"));
    EXPECT_FALSE(searchURLFromTemplate("https://a b.com/?q={query}", "x"));
    EXPECT_FALSE(searchURLFromTemplate(google, "\xC3"));
}

}  // namespace
}  // namespace tavrin
