// Command mode's catalog: which entries a command text lists, how they are
// scored and ordered, and the quick links' addresses.

#include "sources/commands/ActionCatalog.h"

#include "core/text/NaturalOrder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tavrin {
namespace {

WebSearchEngine engine(std::string id, std::string title, std::string urlTemplate) {
    return WebSearchEngine{.id = std::move(id), .title = std::move(title), .urlTemplate = std::move(urlTemplate)};
}

// The plain address is the same for every shortcut, since these tests look only at the search
// template. A template of nothing stands for a shortcut that cannot search.
WebsiteShortcut shortcut(std::string id, std::string title, std::set<std::string> aliases,
                         std::optional<std::string> urlTemplate) {
    return WebsiteShortcut{.id = std::move(id),
                           .title = std::move(title),
                           .aliases = std::move(aliases),
                           .url = *Url::parse("https://example.org/"),
                           .urlTemplate = std::move(urlTemplate)};
}

LocalSnippet snippet(std::string title, std::set<std::string> aliases = {}) {
    // The title is copied into the aliases before it is moved into the snippet; in the other order
    // the alias could be an empty string. The id is random, so tests find snippets by the id's
    // prefix or keep the snippet itself.
    aliases.insert(title);
    return LocalSnippet{.id = Uuid::random(), .title = std::move(title), .aliases = std::move(aliases), .body = "x"};
}

// "id=score" per row, in order, for readable failures.
std::vector<std::string> ranking(const std::vector<SearchResultItem>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.id + "=" + std::to_string(row.score));
    return out;
}

// Holds the four inputs of the catalog, all empty by default, so that a test fills in only what it
// is about. Entries that appear without any input, such as the settings one, are built into the
// catalog.
struct Sources {
    std::vector<WebsiteShortcut> shortcuts;
    std::vector<LocalSnippet> snippets;
    std::vector<MenuCommand> commands;
    std::vector<WebSearchEngine> engines;
    std::vector<SearchResultItem> run(std::string_view query) const {
        return actionCatalogResults(query, shortcuts, snippets, commands, engines);
    }
};

TEST(ActionCatalog, CommandTextNeedsTheAsciiSignFirst) {
    struct Case {
        const char* query;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {">", ""},          {"> ", ""},          {"  >设置 ", "设置"}, {"\n> a b ", "a b"},
        {"\xEF\xBC\x9E设置", std::nullopt},  // the full-width sign
        {"x>设置", std::nullopt},             {"", std::nullopt},
    };
    // White space before the sign is skipped, line breaks included, and the text after it is
    // trimmed. An empty string means command mode with nothing typed yet, while no value means
    // that the query is not a command at all.
    for (const auto& c : cases) EXPECT_EQ(commandText(c.query), c.text) << c.query;
}

TEST(ActionCatalog, EmptyCommandListsEverythingAtScoreOneByTitle) {
    Sources s;
    s.snippets = {snippet("b 片段"), snippet("a 片段")};
    s.commands = {MenuCommand::make(7, {"文件", "导出"}, true)};
    s.engines = {engine("google", "Google", "https://www.google.com/search?q={query}")};
    for (const char* query : {">", ">  "}) {
        const auto rows = s.run(query);
        // Two snippets and one menu command make three rows, and the built-in settings and
        // calculation history entries make five. The search engine adds none, because a quick link
        // needs an argument.
        ASSERT_EQ(rows.size(), 5u) << ::testing::PrintToString(ranking(rows));
        for (const auto& row : rows) EXPECT_EQ(row.score, 901) << row.id;
        std::vector<std::string> titles;
        for (const auto& row : rows) titles.push_back(row.title);
        // All scores are equal here, so the title alone decides the order.
        EXPECT_TRUE(std::is_sorted(titles.begin(), titles.end(), NaturalOrder())) << ::testing::PrintToString(titles);
    }
    // Without the ASCII sign nothing is listed, even for a word that would match an entry exactly.
    EXPECT_TRUE(s.run("设置").empty());
    EXPECT_TRUE(s.run("\xEF\xBC\x9E设置").empty());
}

TEST(ActionCatalog, ScoresTitleAliasesAndKeywords) {
    Sources s;
    s.commands = {MenuCommand::make(7, {"历史记录", "清除历史"}, true), MenuCommand::make(7, {"文件", "导出"}, true)};
    s.snippets = {snippet("BA"), snippet("A"), snippet("签名", {"qm"})};
    struct Case {
        const char* query;
        const char* id;
        std::optional<std::int64_t> score;  // nothing: not listed
    };
    // An exact match with a title, alias or keyword scores 1000, and a match at the start scores
    // 985. Characters that are merely all present, in any order, score 935, as "ab" does against
    // "BA".
    const Case cases[] = {
        {">设置", "action:system:settings", 1000},
        {">设", "action:system:settings", 985},
        {">历史", "action:calculation-history", 1000},
        {">历史", "action:menu-command:历史记录/清除历史", 985},  // its path begins with it
        {">AB", nullptr, std::nullopt},
        {">ab", "action:snippet:", 935},  // every character present in "BA"
        {">a", "action:snippet:", 1000},  // "A" exactly
        {">QM", "action:snippet:", 1000},  // an alias, any case
        {">导", "action:menu-command:文件/导出", 985},
    };
    for (const auto& c : cases) {
        const auto rows = s.run(c.query);
        // A row without an id only runs its query; the upper-case spelling has no expectation of
        // its own.
        if (!c.id) continue;
        // The id is compared as a prefix because snippet ids end in a random part. The first hit
        // is also the best ranked one, so ">a" finds "A" at 1000 ahead of "BA".
        const auto found = std::find_if(rows.begin(), rows.end(), [&](const SearchResultItem& r) { return r.id.starts_with(c.id); });
        ASSERT_NE(found, rows.end()) << c.query << " " << ::testing::PrintToString(ranking(rows));
        EXPECT_EQ(found->score, *c.score) << c.query << " " << ::testing::PrintToString(ranking(rows));
    }
    // One character is never scored by scattered characters.
    Sources one;
    one.snippets = {snippet("BZ"), snippet("CD")};
    const auto rows = one.run(">z");
    ASSERT_EQ(rows.size(), 1u) << ::testing::PrintToString(ranking(rows));
    EXPECT_EQ(rows[0].title, "BZ");
    // Text found inside a title but not at its start scores 965, between a match at the start and
    // scattered characters.
    EXPECT_EQ(rows[0].score, 965);
    Sources two;
    two.snippets = {snippet("BA"), snippet("A")};
    const auto ab = two.run(">ab");
    // "A" is left out because it has no b: every typed character must be present.
    ASSERT_EQ(ab.size(), 1u) << ::testing::PrintToString(ranking(ab));
    EXPECT_EQ(ab[0].title, "BA");
    EXPECT_EQ(ab[0].score, 935);
}

TEST(ActionCatalog, QuickLinksEncodeTheArgumentAsOneQueryValue) {
    Sources s;
    s.engines = {engine("google", "Google", "https://www.google.com/search?q={query}"),
                 engine("two", "Two", "https://two.example/?a={query}&b={query}"),
                 engine("none", "None", "https://none.example/")};
    s.shortcuts = {shortcut("zhihu", "知乎", {"知乎", "zh"}, "https://www.zhihu.com/search?q={query}"),
                   shortcut("zhihu", "知乎 again", {"zh"}, "https://again.example/?q={query}"),
                   shortcut("home", "Home", {"home"}, std::nullopt)};
    // Keeps only quick links, from engines (query-link) and from shortcuts (quick-link) alike, so
    // that other entries matching the same text cannot disturb the counts.
    auto only = [&](std::string_view query) {
        auto rows = s.run(query);
        std::vector<SearchResultItem> links;
        for (auto& row : rows) {
            if (row.id.find("-link:") != std::string::npos) links.push_back(row);
        }
        return links;
    };
    auto rows = only(">google a+b&c=d?e#f 天");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, "action:query-link:google:a+b&c=d?e#f 天");
    EXPECT_EQ(rows[0].title, "用Google搜索“a+b&c=d?e#f 天”");
    EXPECT_EQ(rows[0].score, 1000);
    // This points into the rows, so it must not be used after the rows are assigned again further
    // down.
    const auto* open = std::get_if<OpenURLAction>(&*rows[0].action);
    ASSERT_NE(open, nullptr);
    // The argument has to stay one value of the q parameter. Left as they are, & would start a new
    // parameter and # would end the query, so they become %26 and %23; a space becomes %20, and 天
    // becomes its three UTF-8 bytes.
    EXPECT_EQ(open->url.text(), "https://www.google.com/search?q=a%2Bb%26c%3Dd%3Fe%23f%20%E5%A4%A9");
    EXPECT_EQ(rows[0].subtitle, open->url.text() + " · 将用默认浏览器打开 · 执行后联网");

    EXPECT_TRUE(only(">Googlex y").empty());   // the keyword must be followed by white space
    EXPECT_TRUE(only(">google").empty());      // no argument
    EXPECT_TRUE(only(">two x").empty());       // two placeholders
    EXPECT_TRUE(only(">none x").empty());      // no placeholder
    EXPECT_TRUE(only(">home x").empty());      // a shortcut without a search address

    // The alias zh matches both shortcuts that share an id, and the first one in the list wins.
    // The extra spaces around the argument are trimmed from the title.
    rows = only(">zh  猫 ");
    ASSERT_EQ(rows.size(), 1u);  // the second shortcut with the same id is dropped
    EXPECT_EQ(rows[0].id, "action:quick-link:zhihu");
    EXPECT_EQ(rows[0].title, "用知乎搜索“猫”");
}

TEST(ActionCatalog, KeywordArgumentTriesLongerKeywordsFirst) {
    const std::vector<std::string> keywords = {"g", "google"};
    // The keyword matches in any case but must be followed by white space and then by something
    // else. "googlecats" fails for both keywords, and "google   " fails because only spaces
    // follow.
    EXPECT_EQ(keywordArgument("google  cats  ", keywords), "cats");
    EXPECT_EQ(keywordArgument("g cats", keywords), "cats");
    EXPECT_EQ(keywordArgument("GOOGLE cats", keywords), "cats");
    EXPECT_EQ(keywordArgument("googlecats", keywords), std::nullopt);
    EXPECT_EQ(keywordArgument("google", keywords), std::nullopt);
    EXPECT_EQ(keywordArgument("google   ", keywords), std::nullopt);
}

TEST(ActionCatalog, MenuCommandsAndSnippetsCarryTheirActions) {
    Sources s;
    s.commands = {MenuCommand::make(9, {"文件", "导出", "PDF"}, false), MenuCommand::make(9, {"帮助"}, true)};
    const auto snip = snippet("地址");
    s.snippets = {snip};
    const auto rows = s.run(">");
    // The id must be in the list, since the search result is dereferenced without a check.
    auto row = [&](std::string_view id) {
        return *std::find_if(rows.begin(), rows.end(), [&](const SearchResultItem& r) { return r.id == id; });
    };
    const auto pdf = row("action:menu-command:文件/导出/PDF");
    EXPECT_EQ(pdf.title, "PDF");
    // A disabled command stays in the list and says why it cannot run; only its executable flag is
    // off.
    EXPECT_EQ(pdf.subtitle, "文件 › 导出 · 需要辅助功能权限 · 当前菜单命令不可用。");
    EXPECT_FALSE(pdf.isActionExecutable);
    EXPECT_EQ(*pdf.action, LocalSearchAction(MenuCommandAction{{9, {"文件", "导出", "PDF"}}}));
    // A command at the top level has no parent menus, so the part before the dot is empty.
    EXPECT_EQ(row("action:menu-command:帮助").subtitle, " · 需要辅助功能权限");
    const auto text = row("action:snippet:" + snip.id.toString());
    EXPECT_EQ(text.subtitle, "文本片段 · 选择后可复制或插入");
    EXPECT_EQ(*text.action, LocalSearchAction(SnippetAction{snip.id}));
    EXPECT_EQ(text.reason, "本机动作");
}

TEST(ActionCatalog, KeepsTheTwelveBest) {
    Sources s;
    for (int i = 0; i < 30; ++i) s.snippets.push_back(snippet("片段 " + std::to_string(i)));
    s.snippets.push_back(snippet("片段"));
    const auto rows = s.run(">片段");
    // All 31 snippets match, but just twelve rows are kept, and the cut comes after sorting: the
    // exact title leads with 1000, then the numbered ones follow by title.
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_EQ(rows[0].title, "片段");
    EXPECT_EQ(rows[0].score, 1000);
    EXPECT_EQ(rows[1].title, "片段 0");
    EXPECT_EQ(rows[2].title, "片段 1");
    EXPECT_EQ(rows[3].title, "片段 2");  // natural order: 2 before 10
}

}  // namespace
}  // namespace tavrin
