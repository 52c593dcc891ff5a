/*
 * Turns sentences such as "用百度搜索 天气" into web searches and checks the engine or site found, the
 * term left over, and the address and result row built from them. The parse helper runs the whole
 * path with the built-in engines and shortcuts, while later tests call single steps: listing the
 * names that can match, matching a name at the front or at the end, and cleaning the term. A
 * sentence that does not clearly ask for a search must give no result at all, so the tables hold
 * refused sentences next to accepted ones. No state is shared between the tests.
 */
#include "sources/web/NaturalLanguageWebSearch.h"

#include "core/i18n/AppLocalization.h"
#include "core/text/Graphemes.h"
#include "support/FakePreferences.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tavrin {
namespace {

using Search = NaturalLanguageWebSearch;

// Extra engines and shortcuts are added behind the built-in ones, so a test sees its own entries
// compete with them. Tests that want theirs alone call the class's parse directly.
std::optional<Search> parse(std::string_view query, std::vector<WebSearchEngine> extraEngines = {},
                            std::vector<WebsiteShortcut> extraShortcuts = {}) {
    std::vector<WebSearchEngine> engines = WebSearchEngine::builtIns();
    engines.insert(engines.end(), extraEngines.begin(), extraEngines.end());
    std::vector<WebsiteShortcut> shortcuts = WebsiteShortcut::builtIns();
    shortcuts.insert(shortcuts.end(), extraShortcuts.begin(), extraShortcuts.end());
    return Search::parse(query, engines, shortcuts);
}

// Compares the name exactly, including case, so the caller must pass a name the built-in lists
// really hold, such as "Google".
Search::Candidate candidateNamed(std::string_view name) {
    const auto all = Search::candidates(WebSearchEngine::builtIns(), WebsiteShortcut::builtIns());
    const auto found = std::find_if(all.begin(), all.end(), [&](const Search::Candidate& c) { return c.matchName == name; });
    EXPECT_NE(found, all.end()) << name;
    return *found;
}

TEST(NaturalLanguageWebSearch, RecognisesRequestsInBothForms) {
    struct Row {
        const char* query;
        std::optional<std::string> resultID;  // nothing: not a web search request
        std::string keyword;
    };
    // The refused rows each miss one thing: "查看" is no search verb, a name at the end needs a
    // preposition ("用必应"), "bingo" is not "bing", "然后打开" asks for a second action, and the last
    // two have no term. In "Search Weather On GOOGLE!" case is ignored for matching, but the term
    // keeps its capital: "Weather".
    const Row rows[] = {
        {"用百度搜索 天气", "web-search:engine:baidu", "天气"},
        {"在百度上搜一下 猫咪", "web-search:engine:baidu", "猫咪"},
        {"在知乎上搜一下 显卡", "web-search:shortcut:zhihu", "显卡"},
        {"搜一下 天气 用必应", "web-search:engine:bing", "天气"},
        {"search weather on google", "web-search:engine:google", "weather"},
        {"Search Weather On GOOGLE!", "web-search:engine:google", "Weather"},
        {"用Google搜索 显卡 评测", "web-search:engine:google", "显卡 评测"},
        {"用bing搜 猫", "web-search:engine:bing", "猫"},
        {"用谷歌搜索“天气”", "web-search:engine:google", "天气"},
        {"b站 搜索 猫", "web-search:shortcut:bilibili", "猫"},
        {"麻烦帮我用百度查一下 天气 谢谢", "web-search:engine:baidu", "天气"},
        {"百度 查看 天气", std::nullopt, ""},
        {"搜一下 天气 必应", std::nullopt, ""},
        {"bingo 搜索 猫", std::nullopt, ""},
        {"天气 百度 搜索", std::nullopt, ""},
        {"用百度搜索 天气然后打开", std::nullopt, ""},
        {"用百度搜索", std::nullopt, ""},
        {"百度", std::nullopt, ""},
    };
    for (const Row& row : rows) {
        const auto search = parse(row.query);
        if (!row.resultID) {
            // The message reads `search` only when the expectation fails, and then it has a value.
            EXPECT_FALSE(search) << row.query << " -> " << search->resultID;
            continue;
        }
        ASSERT_TRUE(search) << row.query;
        EXPECT_EQ(search->resultID, *row.resultID) << row.query;
        EXPECT_EQ(search->keyword, row.keyword) << row.query;
    }
}

TEST(NaturalLanguageWebSearch, BuildsTheEngineAddressAndRow) {
    const auto search = parse("用Google搜索 显卡 评测");
    ASSERT_TRUE(search);
    EXPECT_EQ(search->title, "Google");
    // The term goes in as percent-encoded UTF-8, three bytes for each Chinese character, and the
    // space between the words becomes %20, not a plus sign.
    EXPECT_EQ(search->url.text(), "https://www.google.com/search?q=%E6%98%BE%E5%8D%A1%20%E8%AF%84%E6%B5%8B");

    testing::FakePreferences preferences;
    preferences.setString("appLanguage", "zh-Hans");
    const AppLocalization chinese(preferences);
    const SearchResultItem item = parse("用百度搜索 天气")->resultItem(chinese);
    EXPECT_EQ(item.id, "web-search:engine:baidu");
    EXPECT_EQ(item.title, "用百度搜索“天气”");
    EXPECT_EQ(item.subtitle, "按回车后交给默认浏览器");
    EXPECT_EQ(item.reason, "仅提交时联网");
    EXPECT_EQ(item.kind, SearchResultKind::webAction);
    EXPECT_EQ(item.score, 1000);
    EXPECT_EQ(item.confidence, SearchMatchConfidence::direct);
}

// A built-in engine or site is named in the interface language; a user's own
// engine or shortcut keeps the title the user gave it, also one that reads
// like a built-in name.
TEST(NaturalLanguageWebSearch, TheRowNamesBuiltInEnginesInTheInterfaceLanguage) {
    testing::FakePreferences preferences;
    preferences.setString("appLanguage", "en");
    // The table translates just the three names. The pattern of the row has no entry, so it stays
    // Chinese around the translated name: "用Baidu搜索“天气”".
    const AppLocalization english(preferences, std::make_shared<StringTable>(std::map<std::string, std::string, std::less<>>{
                                                   {"百度", "Baidu"}, {"必应", "Bing"}, {"知乎", "Zhihu"}}));
    // Named exactly like a key of the table, so a lookup by title alone would wrongly turn the
    // user's "必应" into "Bing".
    const auto mine = WebSearchEngine::customEngine("custom:M", "必应", "https://mine.example.com/?q={query}");
    ASSERT_TRUE(mine);
    const auto myShortcut =
        WebsiteShortcut::make("custom:S", "知乎", {"我的知乎"}, "https://mine.example.com/s?q={query}");
    ASSERT_TRUE(myShortcut);
    struct Row {
        const char* query;
        const char* title;
    };
    const Row rows[] = {
        {"用百度搜索 天气", "用Baidu搜索“天气”"},
        {"在知乎上搜一下 显卡", "用Zhihu搜索“显卡”"},
        {"用Google搜索 天气", "用Google搜索“天气”"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(parse(row.query)->resultItem(english).title, row.title) << row.query;
    }
    // The user's own, on their own.
    const auto own = NaturalLanguageWebSearch::parse("用必应搜索 天气", std::vector{*mine}, {});
    // Parsed without the built-in engines, so "必应" can only mean the user's own.
    ASSERT_TRUE(own);
    EXPECT_EQ(own->resultItem(english).title, "用必应搜索“天气”");
    const auto ownSite = NaturalLanguageWebSearch::parse("在我的知乎上搜一下 显卡", {}, std::vector{*myShortcut});
    ASSERT_TRUE(ownSite);
    // Found by the extra name "我的知乎", but the row shows the title "知乎", untranslated.
    EXPECT_EQ(ownSite->resultItem(english).title, "用知乎搜索“显卡”");
}

// Both matchers get the same sentence and candidate, so a sentence accepted by one form is shown
// to be refused by the other.
TEST(NaturalLanguageWebSearch, NameFirstAndNameLastAreSeparateForms) {
    const auto google = candidateNamed("Google");
    EXPECT_TRUE(Search::parseNameLast("search weather on google", google));
    EXPECT_FALSE(Search::parseNameFirst("search weather on google", google));
    const auto baidu = candidateNamed("百度");
    EXPECT_FALSE(Search::parseNameFirst("百度 查看 天气", baidu));
    EXPECT_FALSE(Search::parseNameLast("百度 查看 天气", baidu));
    EXPECT_FALSE(Search::parseNameFirst("", baidu));
}

TEST(NaturalLanguageWebSearch, CandidatesSkipReservedAndOneCharacterNames) {
    // One character is too short for a Chinese name but not for a Latin one: "知" is skipped and
    // "k" stays.
    const auto made = WebsiteShortcut::make("custom:K", "Knowledge", {"知", "k"}, "https://k.example.com/s?q={query}");
    ASSERT_TRUE(made);
    // "搜索" is itself a word of the request; as a name it would make sentences like "用百度搜索 天气"
    // ambiguous.
    const auto engine = WebSearchEngine::customEngine("custom:S", "搜索", "https://s.example.com/?q={query}");
    ASSERT_TRUE(engine);
    std::vector<WebSearchEngine> engines = WebSearchEngine::builtIns();
    engines.push_back(*engine);
    const auto all = Search::candidates(engines, std::vector<WebsiteShortcut>{*made});
    const auto has = [&](std::string_view name) {
        return std::any_of(all.begin(), all.end(), [&](const Search::Candidate& c) { return c.matchName == name; });
    };
    EXPECT_FALSE(has("知"));
    EXPECT_TRUE(has("k"));
    EXPECT_FALSE(has("搜索"));
    // "bing" (an extra name of the engine) and "必应" (title and extra name) appear once.
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const auto& c) { return c.matchName == "必应"; }), 1);
    // Longest first; at equal length engines first.
    for (std::size_t i = 1; i < all.size(); ++i) {
        // Length is counted in graphemes, so "必应" is 2 and "Google" 6. Trying longer names first
        // keeps a short name from matching inside a longer one.
        EXPECT_GE(graphemeCount(all[i - 1].matchName), graphemeCount(all[i].matchName));
    }
    EXPECT_TRUE(parse("用k搜 猫", {}, {*made}));
}

TEST(NaturalLanguageWebSearch, BrokenEngineTemplatesNeverSearch) {
    // Filled in directly instead of through customEngine, so that templates with two places for
    // the term, or none, reach the parser. The sentences are well formed, so the template is what
    // makes them fail.
    const WebSearchEngine twice{"custom:2", "双引擎", "https://e.com/?q={query}&p={query}", false};
    const WebSearchEngine none{"custom:0", "无引擎", "https://e.com/?q=x", false};
    EXPECT_FALSE(parse("用双引擎搜索 天气", {twice}));
    EXPECT_FALSE(parse("用无引擎搜索 天气", {none}));
}

TEST(NaturalLanguageWebSearch, CleansTheTerm) {
    struct Row {
        std::string raw;
        std::optional<std::string> cleaned;
    };
    // Quotes, a leading "关键词" and closing words are removed, several in a row if need be: "天气 一下
    // 谢谢" becomes "天气". A comma, semicolon or "然后" inside the term refuses it, as does having
    // nothing left. The limit is 200 characters: 201 are refused, not cut.
    const Row rows[] = {
        {"“天气”", "天气"},
        {"「天气」", "天气"},
        {"关键词 天气", "天气"},
        {"天气 一下 谢谢", "天气"},
        {"天气这个关键词", "天气"},
        {"天气，明天", std::nullopt},
        {"天气；明天", std::nullopt},
        {"天气然后打开", std::nullopt},
        {"  ", std::nullopt},
        {"谢谢", std::nullopt},
        {std::string(200, 'a'), std::string(200, 'a')},
        {std::string(201, 'a'), std::nullopt},
    };
    for (const Row& row : rows) EXPECT_EQ(Search::cleanKeyword(row.raw), row.cleaned) << row.raw;
}

TEST(NaturalLanguageWebSearch, SupportingRules) {
    // Full-width spaces and tabs count as blanks, each run becomes one space, and closing
    // punctuation goes; a text of punctuation alone ends up empty.
    EXPECT_EQ(Search::preparedText("  用　百度\t\t搜索   天气！？ "), "用 百度 搜索 天气");
    EXPECT_EQ(Search::preparedText("。"), "");
    EXPECT_EQ(Search::trimLeadingSeparators(" ，, 、 天气"), "天气");
    // Stripping goes on until no leading word is left: first "请帮我", then "用".
    EXPECT_EQ(Search::stripLeadingWords("请帮我 用 天气", Search::leadingWords()), "天气");
    EXPECT_EQ(Search::stripTrailingPreposition("search x on"), "search x");
    EXPECT_EQ(Search::stripTrailingPreposition("天气 用"), "天气");
    // A Latin preposition must be a word of its own, so the "on" in "upon" does not count and
    // nothing is returned. Chinese has no spaces between words, so "天气在" below does end with "在".
    EXPECT_FALSE(Search::stripTrailingPreposition("search upon"));
    EXPECT_TRUE(Search::endsWithWord("search x on", "on"));
    EXPECT_TRUE(Search::endsWithWord("on", "ON"));
    EXPECT_FALSE(Search::endsWithWord("search upon", "on"));
    EXPECT_TRUE(Search::endsWithWord("天气在", "在"));
    // The order of the lists matters: if "search" were tried before "search for", the "for" would
    // be left in the term.
    EXPECT_EQ(Search::searchVerbs().front(), "search for");
    EXPECT_EQ(Search::leadingWords().front(), "麻烦你");
    EXPECT_EQ(Search::prepositions().front(), "with");
}

}  // namespace
}  // namespace tavrin
