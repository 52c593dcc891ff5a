/*
 * Checks how typed text is matched to website shortcuts and what a match turns into, using lists
 * in memory and no store. The lookups take the query and a list and return a pointer that is null
 * when nothing fits. Other tests cover the looser question whether a query mentions a site, the
 * check that a proposed site name is backed by the query, and the search address and result item
 * built from a shortcut.
 */
#include "sources/web/WebsiteShortcut.h"

#include "core/i18n/AppLocalization.h"
#include "support/FakePreferences.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

// Copies the built-ins and puts the user's shortcuts after them. Tests keep the list in a local
// variable while they use the pointers that the lookups return.
std::vector<WebsiteShortcut> withUserShortcuts(std::initializer_list<WebsiteShortcut> user) {
    std::vector<WebsiteShortcut> all = WebsiteShortcut::builtIns();
    all.insert(all.end(), user);
    return all;
}

// The arguments must pass the validation in make, because the result is dereferenced right away.
WebsiteShortcut userShortcut(const char* id, const char* title, std::set<std::string> aliases, const char* address) {
    auto made = WebsiteShortcut::make(id, title, aliases, address);
    EXPECT_TRUE(made) << title;
    return *made;
}

// An opening verb and a complete name are both needed: "知乎" has no verb, "打开官网" has no name, and
// "打开知乎日报" has more than the name. Case, full-width letters, a closing "！" and endings such as
// "官网" do not matter. A Chinese verb may touch the name, but "openzhihu" without a space is no
// request.
TEST(WebsiteShortcutMatching, OpenRequestsNameAShortcut) {
    struct Row {
        const char* query;
        const char* id;  // nullptr: no match
    };
    const Row rows[] = {
        {"打开知乎", "zhihu"},      {"访问 zhihu", "zhihu"},        {"Open Zhihu", "zhihu"},
        {"OPEN zhihu", "zhihu"},    {"打开知乎官网", "zhihu"},      {"进入 知乎网站", "zhihu"},
        {"打开知乎！", "zhihu"},    {"打开 ＢＩＬＩＢＩＬＩ", "bilibili"}, {"打开 b 站", "bilibili"},
        {"visit GitHub", "github"}, {"launch 推特", "x"},           {"打开", nullptr},
        {"打开官网", nullptr},      {"open", nullptr},              {"openzhihu", nullptr},
        {"知乎", nullptr},          {"打开知乎日报", nullptr},
    };
    const auto& shortcuts = WebsiteShortcut::builtIns();
    for (const Row& row : rows) {
        const WebsiteShortcut* found = WebsiteShortcut::parseOpenRequest(row.query, shortcuts);
        if (row.id) {
            ASSERT_NE(found, nullptr) << row.query;
            EXPECT_EQ(found->id, row.id) << row.query;
        } else {
            // The message is built only when the check fails, and then found is not null, so
            // found->id never reads through a null pointer.
            EXPECT_EQ(found, nullptr) << row.query << " -> " << found->id;
        }
    }
}

// The polite words around the request, "麻烦帮我" and "吧", are set aside, which leaves "打开知乎".
TEST(WebsiteShortcutMatching, MatchingTriesTheNormalisedCoreFirst) {
    const WebsiteShortcut* found = WebsiteShortcut::matchingShortcut("麻烦帮我打开知乎吧", WebsiteShortcut::builtIns());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->id, "zhihu");
}

// A user's shortcut whose address contains {query} is skipped by both lookups, while the plain one
// is found in any case. Built-ins have templates as well and are still found by name, as the other
// tests show.
TEST(WebsiteShortcutMatching, SearchTemplateShortcutsAreNotFoundByName) {
    const auto all = withUserShortcuts({
        userShortcut("custom:T", "Docs", {"docs"}, "https://docs.example.com/find?q={query}"),
        userShortcut("custom:P", "Wiki", {"wiki"}, "https://wiki.example.com/"),
    });
    EXPECT_EQ(WebsiteShortcut::matchingShortcut("打开 docs", all), nullptr);
    EXPECT_EQ(WebsiteShortcut::searchableShortcut("Docs", all), nullptr);
    ASSERT_NE(WebsiteShortcut::matchingShortcut("打开 wiki", all), nullptr);
    EXPECT_EQ(WebsiteShortcut::searchableShortcut("WIKI", all)->id, "custom:P");
}

// Two entries answer to "知乎" here, a clash the store would refuse, so the list is made by hand. An
// open request settles on the built-in, but the searchable lookup returns null rather than choose.
// A blank name finds nothing.
TEST(WebsiteShortcutMatching, SearchableShortcutMustBeUnique) {
    const auto all = withUserShortcuts({userShortcut("custom:Z", "Zhihu mirror", {"知乎"}, "https://zh.example.com/")});
    EXPECT_EQ(WebsiteShortcut::parseOpenRequest("打开知乎", all)->id, "zhihu");
    EXPECT_EQ(WebsiteShortcut::searchableShortcut("知乎", all), nullptr);
    EXPECT_EQ(WebsiteShortcut::searchableShortcut("豆瓣", all)->id, "douban");
    EXPECT_EQ(WebsiteShortcut::searchableShortcut(" ", all), nullptr);
}

// A one-letter name must not be part of a longer Latin word: "xbox" and "max" do not count, "上x看看"
// does. The bare query "x" is not a mention either, though "知乎" alone is.
TEST(WebsiteShortcutMatching, QueryMentionsShortcut) {
    struct Row {
        const char* query;
        bool mentions;
    };
    const Row rows[] = {
        {"知乎", true},   {"推特上的新闻", true}, {"x", false},          {"上x看看", true},
        {"xbox 打开", false}, {"打开x", true},    {"x 官网", true},      {"max 官网", false},
        {"", false},      {"天气", false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(WebsiteShortcut::queryMentionsShortcut(row.query, WebsiteShortcut::builtIns()), row.mentions) << row.query;
    }
    EXPECT_FALSE(WebsiteShortcut::containsStandaloneName("xb", "xb"));
}

// The name returned has lost its "官网" ending, so "B站官网" gives "B站". Wishes beyond the home page,
// such as logging in or downloading, give nothing. The same holds for a site name that is only
// "官网" and for one that the query does not contain.
TEST(WebsiteShortcutMatching, GroundedSiteNameAcceptsOnlyHomePageRequests) {
    struct Row {
        const char* query;
        const char* siteName;
        std::optional<std::string> grounded;
    };
    const Row rows[] = {
        {"帮我打开 B站 官网 吧", "B站官网", "B站"},
        {"知乎 首页", "知乎", "知乎"},
        {"打开知乎的官方网站可以吗", "知乎", "知乎"},
        {"知乎 扫码登录", "知乎", std::nullopt},
        {"下载 知乎", "知乎", std::nullopt},
        {"打开B站下载客户端", "B站", std::nullopt},
        {"知乎", "官网", std::nullopt},
        {"豆瓣", "知乎", std::nullopt},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(WebsiteShortcut::groundedSiteName(row.query, row.siteName), row.grounded) << row.query;
    }
}

TEST(WebsiteShortcutMatching, SearchUrlEncodesTheTerm) {
    // The index depends on the order of the built-ins, so the id is asserted before the address is
    // compared.
    const WebsiteShortcut& zhihu = WebsiteShortcut::builtIns()[4];
    ASSERT_EQ(zhihu.id, "zhihu");
    // Left as they are, "&" would end the value and "+" could be read as a space, so both are
    // percent-encoded. A space becomes %20, and Chinese text is encoded by its UTF-8 bytes.
    EXPECT_EQ(zhihu.searchURL("a+b&c=d?")->text(), "https://www.zhihu.com/search?type=content&q=a%2Bb%26c%3Dd%3F");
    EXPECT_EQ(zhihu.searchURL("a b 教程")->text(), "https://www.zhihu.com/search?type=content&q=a%20b%20%E6%95%99%E7%A8%8B");
    // A template without a term gives no address. The plain shortcut below has no template and
    // returns its own address with or without a term.
    EXPECT_FALSE(zhihu.searchURL(""));
    EXPECT_FALSE(zhihu.searchURL(std::nullopt));
    const auto plain = userShortcut("custom:P", "Plain", {}, "https://plain.example.com/");
    EXPECT_EQ(plain.searchURL(std::nullopt), plain.url);
    EXPECT_EQ(plain.searchURL("x"), plain.url);
}

TEST(WebsiteShortcutMatching, ResultItemOpensTheHomePage) {
    const WebsiteShortcut& zhihu = WebsiteShortcut::builtIns()[4];
    testing::FakePreferences preferences;
    // Fixes the language, so the expected Chinese texts do not depend on the machine.
    preferences.setString("appLanguage", "zh-Hans");
    const SearchResultItem item = zhihu.resultItem("网站快捷方式 · 输入阶段不联网", AppLocalization(preferences));
    EXPECT_EQ(item.id, "website-shortcut:zhihu");
    EXPECT_EQ(item.title, "打开 知乎");
    EXPECT_EQ(item.subtitle, "www.zhihu.com · 将用默认浏览器打开");
    EXPECT_EQ(item.kind, SearchResultKind::webAction);
    EXPECT_EQ(item.reason, "网站快捷方式 · 输入阶段不联网");
    EXPECT_EQ(item.url, zhihu.url);
    EXPECT_EQ(item.score, 1000);
    EXPECT_EQ(item.confidence, SearchMatchConfidence::direct);
    // The item has no action of its own and still counts as executable. It carries the address to
    // open in url.
    EXPECT_FALSE(item.action);
    EXPECT_TRUE(item.isActionExecutable);
}

}  // namespace
}  // namespace tavrin
