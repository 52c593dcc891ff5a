// The local chain's bookmark-request step over a bookmark library that
// answers a plan search after a delay on the virtual clock: what it
// publishes, the no-match hint, and that nothing is written once the query,
// the mode or the task moved on while the library was searched.

#include "core/async/Spawn.h"
#include "sources/bookmarks/BrowserBookmarkQuery.h"
#include "support/model/ModelHarness.h"

#include <gtest/gtest.h>

#include <chrono>

namespace tavrin::testing {
namespace {

using namespace std::chrono_literals;

constexpr auto searchDelay = 300ms;
constexpr std::string_view namedSiteInterpretation =
    "本机书签：已识别网站简称和目标词，只在标题/域名中匹配，不联网";
constexpr std::string_view plainInterpretation = "本机书签：按标题、域名和文件夹匹配，不联网";
constexpr std::string_view noMatchFeedback = "没有匹配书签。请在设置的“网页”页导入，或改用明确名称。";

SearchResultItem bookmarkRow(std::string id, std::string title) {
    SearchResultItem row;
    row.id = "browser-bookmark:" + id;
    row.title = std::move(title);
    row.kind = SearchResultKind::browserBookmark;
    row.url = Url::parse("https://example.com/" + id);
    row.score = 800;
    return row;
}

SearchResultItem staleRow() {
    SearchResultItem row;
    row.id = "app:/usr/share/applications/stale.desktop";
    row.title = "Stale";
    return row;
}

class BookmarkRequestTest : public ::testing::Test {
protected:
    BookmarkRequestTest() {
        h.bookmarks->clock = &h.clock;
        h.bookmarks->planDelay = searchDelay;
        // Left over from an earlier query: the step replaces what it owns.
        h.state().results.set({staleRow()});
        h.state().localOnDeviceResults.set({staleRow()});
        h.state().localCloudSemanticResults.set({staleRow()});
        h.state().selectedIndex.set(2);
    }

    // Starts the step for `query` under the current generation and lets it
    // run up to the library search.
    TaskHandle start(std::string query) {
        const Uuid generation = h.state().searchGeneration.get();
        auto handle = spawn(h.main, [this, query = std::move(query), generation]() -> Task<> {
            answered = co_await h.model().answerBookmarkRequest(query, generation);
        });
        h.pump();
        return handle;
    }

    ModelHarness h;
    std::optional<bool> answered;
};

TEST_F(BookmarkRequestTest, PublishesTheRowsWithTheInterpretationOfThePlan) {
    struct Case {
        const char* query;
        std::string_view interpretation;
    } cases[] = {
        {"打开ChatGPT充值", namedSiteInterpretation},
        {"书签：GitHub", plainInterpretation},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const std::vector rows = {bookmarkRow("1", "ChatGPT 充值中心"), bookmarkRow("2", "ChatGPT 充值记录")};
        h.bookmarks->planRows = rows;
        h.bookmarks->searchedPlans.clear();
        h.state().isSearching.set(false);
        answered.reset();

        start(c.query);
        ASSERT_EQ(h.bookmarks->searchedPlans.size(), 1u);
        EXPECT_EQ(h.bookmarks->searchedPlans[0], BrowserBookmarkQuery::makeSearchPlan(c.query));
        EXPECT_TRUE(h.state().isSearching.get());
        EXPECT_FALSE(answered);

        h.advance(searchDelay);
        EXPECT_EQ(answered, true);
        EXPECT_FALSE(h.state().isSearching.get());
        EXPECT_EQ(h.state().results.get(), rows);
        EXPECT_EQ(h.state().localDeterministicResults.get(), rows);
        EXPECT_TRUE(h.state().localOnDeviceResults.get().empty());
        EXPECT_TRUE(h.state().localCloudSemanticResults.get().empty());
        EXPECT_EQ(h.state().localSearchInterpretation.get(), std::string(c.interpretation));
        EXPECT_EQ(h.state().localSearchFeedback.get(), std::nullopt);
        EXPECT_EQ(h.state().selectedIndex.get(), 0);
    }
}

TEST_F(BookmarkRequestTest, NoRowsShowTheImportHintAndEndTheChain) {
    h.state().localSearchFeedback.set("earlier feedback");
    start("书签：没有这个");
    h.advance(searchDelay);
    EXPECT_EQ(answered, true);
    EXPECT_TRUE(h.state().results.get().empty());
    EXPECT_TRUE(h.state().localDeterministicResults.get().empty());
    EXPECT_EQ(h.state().localSearchFeedback.get(), std::string(noMatchFeedback));
    EXPECT_EQ(h.state().localSearchInterpretation.get(), std::string(plainInterpretation));
    EXPECT_FALSE(h.state().isSearching.get());
}

// Bookmarks that could not be read are no "no match": the palette says why
// and what helps, for an explicit request and for a plain query alike.
TEST_F(BookmarkRequestTest, BookmarksThatCouldNotBeReadAreSaidSo) {
    using Kind = BrowserBookmarkReadProblem::Kind;
    const struct {
        Kind kind;
        std::string_view feedback;
    } cases[] = {
        {Kind::awaitingKeyring,
         "书签还没有读取：读取要用系统密钥环，可能需要先解锁。为免打断输入，关闭面板后再读取；也可以在设置的“网页”页读取。"},
        {Kind::keyUnavailable,
         "书签无法读取：没有取到书签的密钥（密钥环已锁定、解锁提示被关闭或没有密钥环）。关闭面板后会再试一次，也可以在设置的“网页”页重试。"},
        {Kind::damaged, "书签无法读取：本机保存的书签索引无法读取或解密。请在设置的“网页”页重试，或撤销该来源后重新导入。"},
    };
    for (const auto& c : cases) {
        h.bookmarks->problem = BrowserBookmarkReadProblem{c.kind, "cause"};
        start("书签：github");
        h.advance(searchDelay);
        EXPECT_EQ(h.state().localSearchFeedback.get(), std::string(c.feedback));
    }
    // Found rows need no excuse.
    h.bookmarks->planRows = {bookmarkRow("1", "GitHub")};
    start("书签：github");
    h.advance(searchDelay);
    EXPECT_EQ(h.state().localSearchFeedback.get(), std::nullopt);
}

// The palette shown holds the keyboard: no keyring prompt may start; once
// it is dismissed, prompts are allowed again.
TEST(BookmarkRequest, KeyringPromptsWaitWhileThePaletteHasTheKeyboard) {
    ModelHarness h;
    h.model().resetForPresentation(SearchMode::local);
    ASSERT_FALSE(h.bookmarks->promptsAllowed.empty());
    EXPECT_FALSE(h.bookmarks->promptsAllowed.back());
    h.model().setQuery("github");
    h.model().handlePanelDismissal();
    EXPECT_TRUE(h.bookmarks->promptsAllowed.back());
    EXPECT_TRUE(h.model().resumeDismissedLocalSearch());
    EXPECT_FALSE(h.bookmarks->promptsAllowed.back());
}

// The feedback line's "read again". A damaged index is read again at once
// and the query searched again. A key that needs the keyring's unlock
// prompt is not asked for under the palette: the palette is asked to hide,
// the read comes with its dismissal (prompts allowed), and the kept query
// is searched again when it is shown again.
TEST(BookmarkRequest, ReadingAgainFromTheFeedbackLine) {
    using Kind = BrowserBookmarkReadProblem::Kind;
    ModelHarness h;
    int hides = 0;
    h.state().onRequestHide.set([&] { ++hides; });
    const auto found = [&](std::string title) {
        h.bookmarks->problem.reset();
        h.bookmarks->planRows = {bookmarkRow("1", std::move(title))};
    };
    const auto search = [&](std::string query, Kind problem) {
        h.bookmarks->problem = BrowserBookmarkReadProblem{problem, "cause"};
        h.bookmarks->planRows = {};
        h.model().setQuery(std::move(query));
        h.advance(1s);
        const auto& feedback = h.state().bookmarkReadFeedback.get();
        ASSERT_TRUE(feedback);
        EXPECT_EQ(feedback->problem, problem);
        EXPECT_EQ(h.state().localSearchFeedback.get(), feedback->text);
    };
    h.model().resetForPresentation(SearchMode::local);

    search("书签：github", Kind::damaged);
    h.bookmarks->onReadAgain = [&] { found("GitHub"); };
    h.model().retryBookmarkReading();
    h.advance(1s);
    EXPECT_EQ(h.bookmarks->readsAgain, 1);
    EXPECT_EQ(hides, 0);
    ASSERT_EQ(h.state().results.get().size(), 1u);
    EXPECT_EQ(h.state().results.get()[0].title, "GitHub");
    EXPECT_EQ(h.state().localSearchFeedback.get(), std::nullopt);
    EXPECT_FALSE(h.bookmarks->promptsAllowed.back());

    for (const Kind problem : {Kind::keyUnavailable, Kind::awaitingKeyring}) {
        search("书签：gitlab", problem);
        const int reads = h.bookmarks->readsAgain;
        h.model().retryBookmarkReading();
        EXPECT_EQ(hides, problem == Kind::keyUnavailable ? 1 : 2) << "the palette goes first";
        EXPECT_EQ(h.bookmarks->readsAgain, reads) << "nothing read while the palette has the keyboard";
        EXPECT_FALSE(h.bookmarks->promptsAllowed.back());
        h.model().handlePanelDismissal();  // as the palette does once hidden
        EXPECT_TRUE(h.bookmarks->promptsAllowed.back());
        found("GitLab");
        EXPECT_TRUE(h.model().resumeDismissedLocalSearch());
        h.advance(1s);
        ASSERT_EQ(h.state().results.get().size(), 1u);
        EXPECT_EQ(h.state().results.get()[0].title, "GitLab");
        h.model().resetForPresentation(SearchMode::local);
    }

    // Other feedback offers nothing to read again.
    h.state().localSearchFeedback.set("别的提示");
    h.model().retryBookmarkReading();
    h.advance(1s);
    EXPECT_EQ(h.bookmarks->readsAgain, 1);
    EXPECT_EQ(hides, 2);
}

TEST(BookmarkRequest, AnAnswerThatWentStaleWritesNothing) {
    struct Case {
        const char* what;
        std::function<void(ModelHarness&, const TaskHandle&)> moveOn;
    } cases[] = {
        {"a newer query",
         [](ModelHarness& h, const TaskHandle&) { h.state().searchGeneration.set(Uuid::random()); }},
        {"a switch to content mode",
         [](ModelHarness& h, const TaskHandle&) { h.state().mode.set(SearchMode::content); }},
        {"the search task cancelled", [](ModelHarness&, const TaskHandle& task) { task.cancel(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelHarness h;
        h.bookmarks->clock = &h.clock;
        h.bookmarks->planDelay = searchDelay;
        h.bookmarks->planRows = {bookmarkRow("1", "ChatGPT 官网")};
        h.state().results.set({staleRow()});
        std::optional<bool> answered;
        const Uuid generation = h.state().searchGeneration.get();
        const TaskHandle task = spawn(h.main, [&h, &answered, generation]() -> Task<> {
            answered = co_await h.model().answerBookmarkRequest("chatgpt官网", generation);
        });
        h.pump();
        ASSERT_TRUE(h.state().isSearching.get());

        c.moveOn(h, task);
        h.advance(searchDelay);
        EXPECT_EQ(answered, true);  // the chain still ends here
        EXPECT_EQ(h.state().results.get(), std::vector{staleRow()});
        EXPECT_TRUE(h.state().localDeterministicResults.get().empty());
        EXPECT_EQ(h.state().localSearchInterpretation.get(), std::nullopt);
        EXPECT_EQ(h.state().localSearchFeedback.get(), std::nullopt);
        EXPECT_TRUE(h.state().isSearching.get());  // left for the newer search to set
    }
}

TEST_F(BookmarkRequestTest, OtherQueriesAreLeftToTheRestOfTheChain) {
    for (const char* query : {"ChatGPT", "打开ChatGPT登录页", "微信", "书签：", "bookmarks"}) {
        SCOPED_TRACE(query);
        answered.reset();
        start(query);
        EXPECT_EQ(answered, false);
    }
    EXPECT_TRUE(h.bookmarks->searchedPlans.empty());
    EXPECT_FALSE(h.state().isSearching.get());
    EXPECT_EQ(h.state().results.get(), std::vector{staleRow()});
    EXPECT_EQ(h.state().selectedIndex.get(), 2);
}

}  // namespace
}  // namespace tavrin::testing
