/*
 * Checks the way from a typed request to suggested applications, and the tables behind it. A query
 * is first reduced to a capability phrase, or to nothing when it is about files, and that phrase
 * is then looked up in the profiles of an application id. Categories come from a chain of tables
 * instead. Several numbers and texts pin the built-in data, so editing that data means editing
 * them too.
 */
#include "sources/apps/ApplicationCategories.h"
#include "sources/apps/ApplicationSuggestionCatalog.h"
#include "sources/apps/DesktopIdentifierTable.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using Catalog = ApplicationSuggestionCatalog;

TEST(ApplicationSuggestionCatalog, ReducesRequestsToCapabilityPhrases) {
    struct Case {
        const char* query;
        std::optional<std::string> phrase;
    };
    // Request words go from both ends, spaces and the closing 。 are removed and letters are
    // lower-cased. 软件 alone stays, since stripping it would leave no phrase.
    const Case cases[] = {
        {"帮我找一个记笔记的软件", "记笔记"},
        {"记笔记。", "记笔记"},
        {"记 笔 记", "记笔记"},
        {"打开系统设置", "打开系统设置"},
        {"可以用来写代码的工具可以吗", "写代码"},
        {"软件", "软件"},
        {"看PDF", "看pdf"},
        {"文件管理", std::nullopt},
        {"浏览文件夹", std::nullopt},
        {"大于 10MB 的图片", std::nullopt},
        {"  。", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(Catalog::capabilityQuery(c.query), c.phrase) << c.query;
}

TEST(ApplicationSuggestionCatalog, MatchesProfilesByLowerCasedIdentifier) {
    const MatchScore notes{440, "功能相关：记笔记和整理知识", SearchMatchConfidence::suggestion};
    const auto phrase = Catalog::capabilityQuery("帮我找一个记笔记的软件");
    EXPECT_EQ(Catalog::capabilityMatch(phrase, "app:com.apple.Notes"), notes);
    EXPECT_EQ(Catalog::capabilityMatch(phrase, "app:COM.APPLE.NOTES"), notes);
    EXPECT_EQ(Catalog::capabilityMatch(phrase, "com.apple.notes"), notes);
    // The identifier is matched in either case and also without a prefix, but the prefix itself
    // counts only in lower case.
    EXPECT_EQ(Catalog::capabilityMatch(phrase, "APP:COM.APPLE.NOTES"), std::nullopt);
    EXPECT_EQ(Catalog::capabilityMatch(phrase, "app:org.example.unknown"), std::nullopt);
    EXPECT_EQ(Catalog::capabilityMatch(std::nullopt, "app:com.apple.Notes"), std::nullopt);
    // Three profiles share this identifier; the reason names the one that holds the phrase.
    EXPECT_EQ(Catalog::capabilityMatch(Catalog::capabilityQuery("做ppt"), "app:com.kingsoft.wpsoffice.mac")->reason,
              "功能相关：制作演示文稿");
    EXPECT_EQ(Catalog::capabilityMatch(Catalog::capabilityQuery("看pdf"), "app:com.apple.Preview")->reason,
              "功能相关：查看 PDF 和图片");
}

TEST(ApplicationSuggestionCatalog, ProfilesTablesAndDescriptions) {
    EXPECT_EQ(builtInApplicationProfiles().size(), 42u);
    EXPECT_EQ(Catalog::profilesByBundleIdentifier().at("com.kingsoft.wpsoffice.mac").size(), 3u);
    EXPECT_EQ(Catalog::profilesByBundleIdentifier().at("com.apple.music").size(), 2u);
    const auto wps = Catalog::capabilityPhrases("app:com.kingsoft.wpsoffice.mac");
    EXPECT_EQ(wps.size(), 16u);
    EXPECT_TRUE(std::is_sorted(wps.begin(), wps.end()));
    // The empty name and the repeated Kate are left out.
    EXPECT_EQ(Catalog::semanticDescription("app:org.example", "Kate", {"编辑", "Kate", ""}), "Kate，编辑");
    // The parts stand in byte order, so the title 计算器 comes fifth, after the table's own label and
    // three phrases.
    EXPECT_EQ(Catalog::semanticDescription("app:com.apple.calculator", "计算器", {}),
              "岚衡内置应用资料表 v2，算一下，算数，计算，计算器，进行数字计算");
}

TEST(ApplicationCategories, FirstAnsweringTableWins) {
    using C = CloudApplicationCategory;
    using Set = ApplicationCategorySet;
    struct Case {
        std::optional<std::string> identifier;
        const char* title;
        std::optional<std::string> declared;
        std::vector<std::string> desktop;
        Set expected;
    };
    // Identifier and title are asked before the declared category, and that before the desktop
    // list: VSCode stays a code editor though it declares music. A declared category can also
    // answer with nothing, so Game gets an empty set and its WebBrowser entry is not used. Desktop
    // entries add up, and Network adds none.
    const Case cases[] = {
        {"COM.Microsoft.VSCode", "Code", "public.app-category.music", {}, {C::codeEditor}},
        {"com.kingsoft.wpsoffice.mac", "WPS", {}, {}, {C::spreadsheet, C::wordProcessor, C::presentation}},
        {"org.example.finder", "Finder", {}, {}, {C::fileManager}},
        {std::nullopt, "终端", {}, {}, {C::terminal}},
        {"org.example", "Cut", "PUBLIC.APP-CATEGORY.VIDEO", {}, {C::videoEditor}},
        {"org.example", "Game", "public.app-category.games", {"WebBrowser"}, {}},
        {"org.example", "Browser", std::nullopt, {"Network", "WebBrowser", "Email"}, {C::webBrowser, C::email}},
        {"org.example", "Nothing", std::nullopt, {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(applicationCategories(c.identifier, c.title, c.declared, c.desktop), c.expected) << c.title;
    }
    EXPECT_EQ(builtInIdentifierForDesktopFileId("Firefox.desktop"), "org.mozilla.firefox");
    EXPECT_EQ(builtInIdentifierForDesktopFileId("com.tencent.WeChat.desktop"), "com.tencent.xinWeChat");
    // Desktop ids lead to the identifiers the other tables use, so Nautilus shares the entry of
    // com.apple.finder.
    EXPECT_EQ(builtInIdentifierForDesktopFileId("org.gnome.Nautilus.desktop"), "com.apple.finder");
    EXPECT_EQ(builtInIdentifierForDesktopFileId("unknown.desktop"), std::nullopt);
}

}  // namespace
}  // namespace tavrin
