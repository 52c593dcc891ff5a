/*
 * Checks how typed text becomes a bookmark search plan, together with the text helpers around that
 * step: scope prefixes, whole-term matching, character tests and the stripping of polite words.
 * Most tests walk a table of inputs and expected values and print the input when a row fails.
 * Expected plans come from two builders, one for the ChatGPT website and one for an explicit scope
 * without a known website, and are compared as whole values, so a wrong field fails the row too.
 * The last test calls the planner from several threads at once.
 */
#include "sources/bookmarks/BrowserBookmarkQuery.h"

#include "core/locate/TextBoundaries.h"

#include <gtest/gtest.h>

#include <ostream>
#include <thread>

namespace tavrin {

// Prints a whole plan when a comparison fails.
void PrintTo(const BrowserBookmarkSearchPlan& plan, std::ostream* out) {
    *out << "{literal «" << plan.literalQuery << "», alternatives [";
    for (const auto& alternative : plan.entityAlternatives) *out << "«" << alternative << "»";
    *out << "], name «" << plan.entityDisplayName.value_or("<none>") << "», concepts [";
    // The underscore is needed because concept is a C++20 keyword. Only the display name is
    // printed, so plans that differ just in a concept's spellings print alike.
    for (const auto& concept_ : plan.requiredTitleConcepts) *out << "«" << concept_.displayName << "»";
    *out << "], terms [";
    for (const auto& term : plan.requiredTitleTerms) *out << "«" << term << "»";
    *out << "], " << (plan.hasExplicitScope ? "explicit" : "implicit") << "}";
}

namespace {

using Query = BrowserBookmarkQuery;
using Plan = BrowserBookmarkSearchPlan;

// Vectors compare element by element, so this must keep the order in which the planner lists the
// spellings.
const std::vector<std::string> chatGPT = {"chatgpt", "chat gpt", "gpt"};
const BrowserBookmarkConcept topUp{"充值", {"代充值", "待充值", "充值"}};
const BrowserBookmarkConcept officialSite{"官网", {"官方网站", "官网", "首页"}};

// The display name stays "ChatGPT" whichever spelling was typed: a query with only GPT expects it
// too.
Plan chatGPTPlan(std::string literal, std::vector<BrowserBookmarkConcept> concepts,
                 std::vector<std::string> terms, bool explicitScope = false) {
    return Plan{.literalQuery = std::move(literal),
                .entityAlternatives = chatGPT,
                .entityDisplayName = "ChatGPT",
                .requiredTitleConcepts = std::move(concepts),
                .requiredTitleTerms = std::move(terms),
                .hasExplicitScope = explicitScope};
}

// Fields left out keep their default values, so rows built here expect no website and no leftover
// title terms.
Plan scopedPlan(std::string literal, std::vector<BrowserBookmarkConcept> concepts = {}) {
    return Plan{.literalQuery = std::move(literal),
                .requiredTitleConcepts = std::move(concepts),
                .hasExplicitScope = true};
}

TEST(BrowserBookmarkQuery, ScopePrefixes) {
    struct Row {
        const char* query;
        // No value means the text has no scope prefix; an empty string means the prefix is there
        // with nothing after it.
        std::optional<std::string> rest;
    };
    // The prefix must open the text and be followed by a colon of either width or a space. Its
    // case is ignored, while the rest keeps its own, as in MixedCase.
    const Row rows[] = {
        {"书签：GitHub", "GitHub"},
        {"书签:GitHub", "GitHub"},
        {"书签 GitHub", "GitHub"},
        {"Bookmark: GitHub", "GitHub"},
        {"  BOOKMARK:MixedCase \n", "MixedCase"},
        {"书签：", ""},
        {"书签：   ", ""},
        {"书签GitHub", std::nullopt},
        {"书签 ", std::nullopt},  // trimmed to 书签
        {"bookmarks: x", std::nullopt},
        {"我的书签：x", std::nullopt},
        {"", std::nullopt},
    };
    for (const Row& row : rows) EXPECT_EQ(Query::strippedBookmarkScope(row.query), row.rest) << row.query;
}

TEST(BrowserBookmarkQuery, SearchPlans) {
    struct Row {
        std::string query;
        std::optional<Plan> plan;
    };
    // The literal loses the scope prefix and closing punctuation but keeps verbs and polite words.
    // Terms are what remains after the website, concepts, verbs and polite words: 打开 GPT 账单/发票，发票
    // splits at the slash and the comma and keeps the repeated 发票. An explicit scope admits
    // wording that is refused without it, as the two rows with 不要打开chatgpt show.
    const Row rows[] = {
        // Scoped: always a request, with or without a known website.
        {"书签：GitHub", scopedPlan("GitHub")},
        {"书签：", std::nullopt},
        {"书签：！", std::nullopt},
        {"书签：官网", scopedPlan("官网", {officialSite})},
        {"书签：ChatGPT登录页", chatGPTPlan("ChatGPT登录页", {}, {"登录页"}, true)},
        {"书签：不要打开chatgpt", chatGPTPlan("不要打开chatgpt", {}, {"不要"}, true)},
        // Unscoped: a known website plus a concept or a navigation verb.
        {"打开ChatGPT充值", chatGPTPlan("打开ChatGPT充值", {topUp}, {})},
        {"打开ChatGPT充值页面", chatGPTPlan("打开ChatGPT充值页面", {topUp}, {"页面"})},
        {"请帮我打开ChatGPT充值一下", chatGPTPlan("请帮我打开ChatGPT充值一下", {topUp}, {})},
        {"打开 chatgpt", chatGPTPlan("打开 chatgpt", {}, {})},
        {"chatgpt官网", chatGPTPlan("chatgpt官网", {officialSite}, {})},
        {"ＣｈａｔＧＰＴ官网", chatGPTPlan("ＣｈａｔＧＰＴ官网", {officialSite}, {})},
        {"看看 Chat GPT 首页", chatGPTPlan("看看 Chat GPT 首页", {officialSite}, {})},
        {"ChatGPT 代充值 官方网站", chatGPTPlan("ChatGPT 代充值 官方网站", {topUp, officialSite}, {})},
        {"打开ChatGPT充值！", chatGPTPlan("打开ChatGPT充值", {topUp}, {})},
        {"打开 GPT 账单/发票，发票", chatGPTPlan("打开 GPT 账单/发票，发票", {}, {"账单", "发票", "发票"})},
        // Not requests.
        {"ChatGPT", std::nullopt},
        {"chatgpt4 官网", std::nullopt},
        {"打开gpts", std::nullopt},
        {"打开ChatGPT登录页", std::nullopt},
        {"不要打开chatgpt", std::nullopt},
        {"打开github", std::nullopt},
        {"", std::nullopt},
    };
    for (const Row& row : rows) EXPECT_EQ(Query::makeSearchPlan(row.query), row.plan) << row.query;
}

TEST(BrowserBookmarkQuery, LiteralIsOneTo1024Bytes) {
    // The limit counts bytes of the literal, without the scope prefix: 3 + 1021 = 1024 passes, and
    // one more "a" makes 1025.
    const std::string atLimit(1024 - 3, 'a');  // "书" is 3 bytes
    const auto accepted = Query::makeSearchPlan("书签：书" + atLimit);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->literalQuery.size(), 1024u);
    EXPECT_FALSE(Query::makeSearchPlan("书签：书" + atLimit + "a"));
    EXPECT_FALSE(Query::makeSearchPlan("打开chatgpt " + std::string(2000, 'x')));
    // Trimming and trailing punctuation come off before the limit applies.
    EXPECT_TRUE(Query::makeSearchPlan("书签：书" + atLimit + "。。  "));
}

TEST(BrowserBookmarkQuery, BytesThatAreNotUTF8DoNotBreakPlans) {
    // The byte ff never occurs in UTF-8. The hex escape ends before 官, which is no hex digit, so
    // the literal holds that one byte followed by the intact word.
    const auto plan = Query::makeSearchPlan("打开chatgpt\xff官网");
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->literalQuery, "打开chatgpt\xff官网");
    EXPECT_EQ(plan->requiredTitleConcepts, std::vector{officialSite});
    // A lone lead byte is kept as typed: neither white space nor punctuation.
    EXPECT_EQ(Query::makeSearchPlan("书签：\xc3 。"), scopedPlan("\xc3"));
}

TEST(BrowserBookmarkQuery, WholeTermContainment) {
    struct Row {
        const char* term;
        const char* text;
        bool contained;
    };
    // A Latin term counts only where no ASCII letter or digit touches it, so 开, 充 and a hyphen may
    // be neighbours. Chinese terms may sit inside longer words, as 充值 does in 充值中心. An empty term
    // is contained in nothing.
    const Row rows[] = {
        {"gpt", "打开gpt充值", true},
        {"gpt", "chat gpt", true},
        {"gpt", "gpt-4", true},
        {"gpt", "café gpt", true},
        {"gpt", "chatgpt4", false},
        {"gpt", "gpts", false},
        {"gpt", "OpenGPT", false},
        {"gpt", "GPTs and GPT", true},  // a refused hit does not end the search
        {"gpt", "gptgpt", false},
        {"GPT", "ｇｐｔ 官网", true},      // both sides folded
        {"gpt", "ＣｈａｔＧＰＴ", false},  // the boundary test reads the folded text
        {"chat gpt", "Chat GPT Plus", true},
        {"chat gpt", "chat gpts", false},
        {"充值", "ChatGPT 充值中心", true},
        {"充值", "ChatGPT 首页", false},
        {"官网", "官", false},
        {"", "anything", false},
        {"！", "！", true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Query::containsTerm(row.term, row.text), row.contained) << row.term << " in " << row.text;
    }
}

TEST(BrowserBookmarkQuery, CharacterTests) {
    struct Row {
        const char* text;
        bool wordBoundary;
        bool nonASCIIWordCharacter;
    };
    // One character other than an ASCII letter or digit makes the first test true. The second also
    // leaves out the space but, despite its name, accepts ASCII signs: "chat-gpt" passes through
    // its hyphen and "chat gpt" does not. Empty text fails both.
    const Row rows[] = {
        {" ", true, false},        {"a", false, false},      {"7", false, false}, {"", false, false},
        {"-", true, true},         {"中", true, true},       {"é", true, true},   {"\t", true, true},
        {"chat gpt", true, false}, {"chat-gpt", true, true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(isWordBoundary(row.text), row.wordBoundary) << "«" << row.text << "»";
        EXPECT_EQ(containsNonASCIIWordCharacter(row.text), row.nonASCIIWordCharacter)
            << "«" << row.text << "»";
    }
}

TEST(BrowserBookmarkQuery, PolitenessAndLeftoverTerms) {
    struct Row {
        const char* text;
        const char* stripped;
    };
    // Polite words come off repeatedly, openers at the front and 一下 at the end. A word at the
    // wrong end stays, as in 页面请, and 看看 stays because it is not a polite word.
    const Row rows[] = {
        {"请帮忙", ""},           {"  请 麻烦 给我 页面 一下 ", "页面"},
        {"给我看看一下", "看看"}, {"我想要", "要"},
        {"页面请", "页面请"},     {"一下", ""},
    };
    for (const Row& row : rows) EXPECT_EQ(Query::strippingPoliteness(row.text), row.stripped) << row.text;

    // Longer words go first: "chat gpt" goes whole, before "gpt" could split it.
    EXPECT_EQ(Query::requiredTitleTerms("chat gpt 待充值 网站", chatGPT, std::vector{topUp}),
              std::vector<std::string>{});
    EXPECT_EQ(Query::requiredTitleTerms("请打开gpt 教程\n教程", chatGPT, {}),
              (std::vector<std::string>{"教程", "教程"}));
}

TEST(BrowserBookmarkQuery, TablesAreSafeOnFirstUseFromSeveralThreads) {
    std::vector<std::thread> threads;
    // Sized before the first thread starts: each thread writes its own element, so no lock is
    // needed, but growing the vector meanwhile could move elements being written.
    std::vector<std::optional<Plan>> plans(4);
    for (std::size_t i = 0; i < plans.size(); ++i) {
        // The index is captured by value because the loop changes i while threads may still be
        // starting.
        threads.emplace_back([&plans, i] { plans[i] = Query::makeSearchPlan("打开ChatGPT充值页面"); });
    }
    // Joining first makes the results visible to the comparisons below; destroying a thread that
    // was not joined would end the process.
    for (auto& thread : threads) thread.join();
    for (const auto& plan : plans) EXPECT_EQ(plan, chatGPTPlan("打开ChatGPT充值页面", {topUp}, {"页面"}));
}

}  // namespace
}  // namespace tavrin
