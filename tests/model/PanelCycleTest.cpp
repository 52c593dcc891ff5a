/*
 * Checks what happens to the palette between one show and the next, and how the selection moves
 * while it is open. Dismissal keeps a local search or marks it to be run again, and the following
 * show either resumes it or resets the field. Most tests write the state's properties directly to
 * set up a moment, then call the model and read the same state back. The search generation tells
 * whether a new search began, the session context whether the exchange with the user was
 * restarted. Time is virtual, so a typing delay passes only through advance().
 */
#include "support/model/ModelHarness.h"

#include <gtest/gtest.h>

#include <chrono>

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using testing::ModelHarness;

// An empty title falls back to the id, so tests that look at ids alone need not give one. The id
// is moved in first because the title may copy it.
SearchResultItem row(std::string id, SearchResultKind kind, std::string title = {}) {
    SearchResultItem item;
    item.id = std::move(id);
    item.title = title.empty() ? item.id : std::move(title);
    item.kind = kind;
    return item;
}

TEST(PanelCycle, AFinishedLocalSearchIsShownAgainWithoutSearching) {
    ModelHarness h;
    h.type("报告");
    h.advance(200ms);
    // The real results are replaced by one row that survives dismissal and one that does not. The
    // bookmark row is gone when the list is shown again, which leaves the file alone.
    h.state().results.set({row("file:/a", SearchResultKind::file),
                           row("browser-bookmark:x", SearchResultKind::browserBookmark)});
    h.model().handlePanelDismissal();
    // Read after the dismissal, so a change made by the dismissal itself is not mistaken for a new
    // search. The second that follows is far longer than the typing delay and would let a queued
    // search run.
    const Uuid generation = h.state().searchGeneration.get();
    EXPECT_TRUE(h.model().resumeDismissedLocalSearch());
    h.advance(1s);
    EXPECT_EQ(h.state().query.get(), "报告");
    ASSERT_EQ(h.state().results.get().size(), 1u);
    EXPECT_EQ(h.state().results.get()[0].id, "file:/a");
    EXPECT_EQ(h.state().searchGeneration.get(), generation) << "no new search";
}

TEST(PanelCycle, AnUnfinishedSearchIsRunAgainAtOnceOnTheNextShow) {
    ModelHarness h;
    h.model().switchMode(SearchMode::local);
    h.type("报告");
    // Set by hand to stand for a search without an answer. This is what makes the dismissal ask
    // for a rerun instead of keeping the rows.
    h.state().isSearching.set(true);
    h.model().handlePanelDismissal();
    EXPECT_TRUE(h.state().shouldResumeDismissedLocalSearch.get());
    const Uuid generation = h.state().searchGeneration.get();
    EXPECT_TRUE(h.model().resumeDismissedLocalSearch());
    EXPECT_NE(h.state().searchGeneration.get(), generation);
    EXPECT_FALSE(h.state().shouldResumeDismissedLocalSearch.get());
}

TEST(PanelCycle, NothingIsKeptOutsideLocalModeOrForABlankQuery) {
    // Each pair breaks one condition: a real text in the wrong mode, and the right mode with
    // nothing but spaces.
    for (auto [mode, text] : {std::pair{SearchMode::web, std::string("报告")}, std::pair{SearchMode::local, std::string("   ")}}) {
        ModelHarness h;
        h.model().switchMode(mode);
        h.type(text);
        h.model().handlePanelDismissal();
        EXPECT_FALSE(h.model().resumeDismissedLocalSearch());
        // Resuming was declined, so the caller resets instead, and the earlier text must not come
        // back through that path.
        h.model().resetForPresentation(SearchMode::local);
        EXPECT_EQ(h.state().query.get(), "");
        EXPECT_TRUE(h.state().results.get().empty());
    }
}

TEST(PanelCycle, DismissalStopsPublishingAndStartsANewSession) {
    ModelHarness h;
    h.model().switchMode(SearchMode::content);
    h.type("报告");
    h.advance(200ms);
    const Uuid session = h.state().intentSessionContext.get().sessionID;
    h.model().handlePanelDismissal();
    // The answer arrives after the dismissal. The fake keeps its completions, so the test can call
    // one late and see that no row is published.
    h.contentSearch->completions.back()({ContentIndexedItem{"content:/a", "a", Url::fromFilePath("/a"), ""}});
    EXPECT_TRUE(h.state().results.get().empty());
    EXPECT_NE(h.state().intentSessionContext.get().sessionID, session);
    // The new session counts from zero, whatever the old one had reached.
    EXPECT_EQ(h.state().intentSessionContext.get().generation, 0u);
}

TEST(PanelCycle, SwitchingModeSearchesTheSameTextAtOnce) {
    ModelHarness h;
    h.type("天气");
    h.model().switchMode(SearchMode::local);  // the same mode: nothing happens
    // The search still waits for its typing delay, so the repeated mode neither ran nor cancelled
    // it.
    EXPECT_FALSE(h.state().searchTask.get().isDone());
    h.model().switchMode(SearchMode::content);
    // The clock does not move here, so the search seen below cannot have waited for the delay.
    h.pump();
    EXPECT_EQ(h.contentSearch->searchedTexts, std::vector<std::string>{"天气"}) << "no typing delay";
    EXPECT_EQ(h.state().query.get(), "天气");
}

TEST(PanelCycle, ResetEmptiesTheFieldAndTheConversation) {
    ModelHarness h;
    h.type("报告");
    h.state().aiMessages.set({AIChatMessage{Uuid::random(), AIMessageRole::user, "你好"}});
    h.state().forceOriginalLocalSearch.set(true);
    const Uuid focus = h.state().focusRequestID.get();
    h.model().resetForPresentation(SearchMode::ai);
    EXPECT_EQ(h.state().query.get(), "");
    EXPECT_EQ(h.state().mode.get(), SearchMode::ai);
    EXPECT_TRUE(h.state().aiMessages.get().empty());
    EXPECT_FALSE(h.state().forceOriginalLocalSearch.get());
    EXPECT_NE(h.state().focusRequestID.get(), focus);
}

TEST(PanelCycle, SearchingTheTypedTextNeedsLocalModeAndTheOffer) {
    struct Case {
        SearchMode mode;
        bool offered;
        bool expected;
    };
    const Case cases[] = {{SearchMode::local, true, true}, {SearchMode::local, false, false}, {SearchMode::web, true, false}};
    for (const auto& c : cases) {
        ModelHarness h;
        h.model().switchMode(c.mode);
        h.type("打开下载");
        // Set after typing, so whatever typing does to the offer cannot decide the outcome.
        h.state().canSearchOriginalLocalText.set(c.offered);
        h.model().searchOriginalLocalText();
        EXPECT_EQ(h.state().forceOriginalLocalSearch.get(), c.expected) << toString(c.mode) << c.offered;
    }
}

TEST(Selection, MovesAreClampedMarkedAndAnnounced) {
    struct Case {
        std::int64_t start;
        std::int64_t step;
        std::int64_t expected;
    };
    // With three rows the valid indexes are 0 to 2, so 1 + 100 ends at 2. The last case would
    // overflow a plain signed addition (2 + INT64_MAX), so the step must be limited before or
    // while it is added.
    const Case cases[] = {{0, -1, 0}, {0, 1, 1}, {2, 1, 2}, {1, 100, 2}, {1, INT64_MIN + 5, 0}, {2, INT64_MAX, 2}};
    for (const auto& c : cases) {
        ModelHarness h;
        h.state().results.set({row("a", SearchResultKind::application, "微信"),
                               row("b", SearchResultKind::file, "报告.pdf"), row("c", SearchResultKind::folder, "报告")});
        h.state().selectedIndex.set(c.start);
        h.model().moveSelection(c.step);
        EXPECT_EQ(h.state().selectedIndex.get(), c.expected) << c.start << " by " << c.step;
        EXPECT_TRUE(h.state().hasUserAdjustedSelection);
        EXPECT_EQ(h.state().intentSessionContext.get().selectedResultID, h.state().results.get()[c.expected].id);
        // A move that the clamp cancels, such as 0 by -1, is still announced once and still counts
        // as the user's own choice.
        ASSERT_EQ(h.announcer.announcements.size(), 1u);
    }
    ModelHarness h;
    h.state().results.set({row("c", SearchResultKind::folder, "报告")});
    // A step of zero announces the row in place: its title, then the name of its kind.
    h.model().moveSelection(0);
    EXPECT_EQ(h.announcer.announcements, std::vector<std::string>{"报告，文件夹"});
}

TEST(Selection, AnEmptyListIgnoresMoves) {
    ModelHarness h;
    h.model().moveSelection(1);
    EXPECT_FALSE(h.state().hasUserAdjustedSelection);
    EXPECT_TRUE(h.announcer.announcements.empty());
}

TEST(Selection, TheFrontApplicationEndsTheIntentExchangeOnlyWhenItChanges) {
    ModelHarness h;
    const auto before = h.state().intentSessionContext.get().generation;
    // No front application is known at first, so another nullopt is no change and the generation
    // stays. The process 42 is a change and adds exactly one.
    h.model().updateFrontmostProcessID(std::nullopt);
    EXPECT_EQ(h.state().intentSessionContext.get().generation, before);
    h.model().updateFrontmostProcessID(42);
    EXPECT_EQ(h.state().intentSessionContext.get().frontmostProcessID, 42);
    EXPECT_EQ(h.state().intentSessionContext.get().generation, before + 1);
}

}  // namespace
}  // namespace tavrin
