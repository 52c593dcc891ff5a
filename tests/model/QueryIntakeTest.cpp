/*
 * Follows a text from the field to the search and back: cleaned, capped, delayed, searched, and
 * published only if it is still the current one. Each change of the text starts a new generation,
 * and answers are matched against it, so a late answer changes nothing. Typing waits on a virtual
 * clock, which lets the tests stop just before and just after the delay. Content mode serves most
 * tests because its fake records the texts it was asked for and keeps the completions to be called
 * by hand. The later tests cover the notice about a shortened text, texts restored from history,
 * and a model destroyed while a search is pending.
 */
#include "core/async/Spawn.h"
#include "support/model/ModelHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using testing::ModelHarness;

SearchResultItem row(std::string id, SearchResultKind kind = SearchResultKind::application) {
    SearchResultItem item;
    item.id = std::move(id);
    item.title = item.id;
    item.kind = kind;
    return item;
}

std::string repeated(std::string_view piece, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += piece;
    return text;
}

// Each keystroke restarts the delay of 120 ms. 219 ms after the first one, but 119 ms after the
// last, nothing has been searched; one more millisecond starts a single search. Its text has lost
// the closing full stop through cleaning.
TEST(QueryIntake, KeystrokesWithinTheTypingDelayGiveOneSearchForTheLastText) {
    ModelHarness h;
    h.model().switchMode(SearchMode::content);
    h.type("报");
    h.advance(50ms);
    h.type("报告");
    h.advance(50ms);
    h.type("报告。");
    h.advance(119ms);
    EXPECT_TRUE(h.contentSearch->searchedTexts.empty());
    h.advance(1ms);
    EXPECT_EQ(h.contentSearch->searchedTexts, std::vector<std::string>{"报告"});
    EXPECT_TRUE(h.state().isSearching.get());
}

TEST(QueryIntake, WebModeShowsOnlyTheLastTextsRow) {
    ModelHarness h;
    h.model().switchMode(SearchMode::web);
    std::vector<std::string> seen;
    // Collects the ids of every published list, so a row that appeared briefly for "a" or "a&"
    // would be caught. The returned handle is kept for the length of the test.
    auto listening = h.state().results.onDidChange([&] {
        for (const auto& r : h.state().results.get()) seen.push_back(r.id);
    });
    for (std::string text : {"a", "a&", "a&b"}) {
        h.type(text);
        h.advance(60ms);
    }
    h.advance(1s);
    const std::string expected = "web:" + h.state().webEngine.get().id + ":a&b";
    EXPECT_EQ(seen, std::vector<std::string>{expected});
    ASSERT_TRUE(h.state().results.get().front().url.has_value());
    // The ampersand has to be escaped, or it would end the search parameter and the engine would
    // receive just "a".
    EXPECT_NE(h.state().results.get().front().url->text().find("a%26b"), std::string::npos);
}

TEST(QueryIntake, AnAnswerOfAnOlderGenerationNeverPublishes) {
    ModelHarness h;
    h.model().switchMode(SearchMode::content);
    h.type("旧");
    h.advance(200ms);
    ASSERT_EQ(h.contentSearch->completions.size(), 1u);
    h.type("新");
    h.advance(200ms);
    ASSERT_EQ(h.contentSearch->completions.size(), 2u);

    ContentIndexedItem stale{"content:/old.txt", "old.txt", Url::fromFilePath("/old.txt"), "旧"};
    // The older answer comes first and is ignored. The searching flag stays up, because the newer
    // question is still open.
    h.contentSearch->completions[0]({stale});
    EXPECT_TRUE(h.state().results.get().empty());
    EXPECT_TRUE(h.state().isSearching.get());

    ContentIndexedItem fresh{"content:/new.txt", "new.txt", Url::fromFilePath("/new.txt"), "新"};
    h.contentSearch->completions[1]({fresh});
    ASSERT_EQ(h.state().results.get().size(), 1u);
    EXPECT_EQ(h.state().results.get()[0].id, "content:/new.txt");
    EXPECT_FALSE(h.state().isSearching.get());
}

TEST(QueryIntake, AStaleSearchCallChangesNothingNotEvenTheSelection) {
    ModelHarness h;
    h.model().switchMode(SearchMode::web);
    h.type("abc");
    h.advance(200ms);
    h.state().results.set({row("a"), row("b")});
    h.state().selectedIndex.set(1);
    // A random id cannot match the current generation, so the call below is stale from its first
    // step.
    const Uuid old = Uuid::random();
    // The lambda has a name because its coroutine reads the captures through the lambda object,
    // which must live until the coroutine ends. A temporary would be gone before the pump.
    auto run = [&]() -> Task<> { co_await h.model().performSearch("xyz", "xyz", old); };
    spawn(h.main, run());
    h.pump();
    EXPECT_EQ(h.state().selectedIndex.get(), 1);
    EXPECT_EQ(h.state().results.get().size(), 2u);
}

TEST(QueryIntake, TheSameTextDoesNothing) {
    ModelHarness h;
    h.type("报告");
    const Uuid generation = h.state().searchGeneration.get();
    const auto sessionGeneration = h.state().intentSessionContext.get().generation;
    h.type("报告");
    // Neither counter moves: the same text starts no search and does not advance the session.
    EXPECT_EQ(h.state().searchGeneration.get(), generation);
    EXPECT_EQ(h.state().intentSessionContext.get().generation, sessionGeneration);
}

TEST(QueryIntake, EmptyAfterCleaningEmptiesTheListWithoutATask) {
    ModelHarness h;
    for (std::string text : {"   ", "。", " ！？ "}) {
        h.state().results.set({row("app:x")});
        h.state().isSearching.set(true);
        h.type(text);
        EXPECT_TRUE(h.state().results.get().empty()) << text;
        EXPECT_FALSE(h.state().isSearching.get()) << text;
        // No timer means that no delayed search was left behind. The list and the flag are cleared
        // within the call itself, as the clock is not moved.
        EXPECT_EQ(h.clock.pendingTimerCount(), 0u) << text;
    }
}

TEST(QueryIntake, QuerySpecificRowsLeaveAtOnceOthersStay) {
    ModelHarness h;
    h.state().results.set({row("app:a"), row("browser-bookmark:1", SearchResultKind::browserBookmark),
                           row("standard-directory:desktop", SearchResultKind::folder), row("file:/b", SearchResultKind::file)});
    // Checked without moving the clock, so this is the list between the keystroke and its search.
    // Bookmarks and standard directories depend on the old text and leave, while applications and
    // files stay until new results replace them.
    h.model().setQuery("报");
    std::vector<std::string> ids;
    for (const auto& r : h.state().results.get()) ids.push_back(r.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"app:a", "file:/b"}));
}

TEST(QueryIntake, ACommandQueryEmptiesTheListAndStillSearches) {
    ModelHarness h;
    h.state().results.set({row("app:a")});
    h.state().selectedIndex.set(0);
    // The leading spaces do not hide the command sign. An application row, which an ordinary query
    // would keep for the moment, leaves at once here.
    h.model().setQuery("  >");
    EXPECT_TRUE(h.state().results.get().empty());
    EXPECT_FALSE(h.state().searchTask.get().isDone());
}

struct CapCase {
    const char* name;
    std::string text;
    bool suppressed;
    std::size_t expectedBytes;
    bool expectsNotice;
};

TEST(QueryIntake, TheCapShortensToTwentyThousandCharactersAndStillSearches) {
    // The family takes 18 bytes: three emoji of 4 bytes and two joiners of 3. It counts as one
    // character, so the capped text has 20000 × 18 = 360000 bytes.
    const std::string family = "👨‍👩‍👧";  // one character of several scalars
    const CapCase cases[] = {
        {"one over", repeated("a", 20001), false, 20000, true},
        {"exactly the cap", repeated("a", 20000), false, 20000, false},
        {"clusters count once", repeated(family, 20001), false, 20000 * family.size(), true},
        {"suppressed search", repeated("字", 20001), true, 20000 * std::string("字").size(), true},
        // Three characters with a million combining accents each: cut between scalars at the byte bound.
        {"marks count in bytes", repeated("a" + repeated("\u0301", 1000000), 3), false, 639999, true},
    };
    // The byte count 639999 of the last case is one "a" and 319999 accents of 2 bytes. One accent
    // more would make 640001, and a cut at 640000 would split it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModelHarness h;
        h.model().switchMode(SearchMode::content);
        // Even with the flag set, a text that had to be shortened is searched, and the flag is
        // used up by it.
        h.state().suppressNextQuerySearch.set(c.suppressed);
        h.type(c.text);
        EXPECT_EQ(h.state().query.get().size(), c.expectedBytes);
        EXPECT_EQ(h.state().notice.get().has_value(), c.expectsNotice);
        if (c.expectsNotice) {
            EXPECT_EQ(*h.state().notice.get(), "输入内容过长，已限制为 20000 个字符。");
        }
        EXPECT_FALSE(h.state().suppressNextQuerySearch.get());
        h.advance(200ms);
        ASSERT_EQ(h.contentSearch->searchedTexts.size(), 1u);
        // The search gets the shortened text, the same one the field shows.
        EXPECT_EQ(h.contentSearch->searchedTexts[0], h.state().query.get());
        h.advance(10s);
        EXPECT_EQ(h.state().notice.get().has_value(), c.expectsNotice) << "the cap notice is not timed";
    }
}

// The cut's notice speaks of the text that was cut: it stays while that
// text does, goes when the query is replaced or emptied, comes back with a
// new cut, and another notice is never taken for it.
TEST(QueryIntake, TheCutsNoticeLeavesWithTheCutText) {
    const std::string notice = "输入内容过长，已限制为 20000 个字符。";
    ModelHarness h;
    h.type(repeated("字", 20001));
    ASSERT_EQ(h.state().notice.get(), notice);
    h.advance(10s);
    EXPECT_EQ(h.state().notice.get(), notice);
    for (const char* replacement : {"报告", ""}) {
        // In the first round the field already holds this text, so nothing changes and the notice
        // is still there. In the second it is a new cut, which must bring the notice back.
        h.type(repeated("字", 20001));
        ASSERT_EQ(h.state().notice.get(), notice);
        h.type(replacement);
        EXPECT_EQ(h.state().notice.get(), std::nullopt) << "replaced by \"" << replacement << "\"";
    }
    // This notice does not come from a cut, so editing the text must leave it alone.
    h.model().showNotice("已复制");
    h.type("报告单");
    EXPECT_EQ(h.state().notice.get(), "已复制");
}

TEST(QueryIntake, ARestoredTextIsNotSearchedUntilTheNextEdit) {
    ModelHarness h;
    h.model().switchMode(SearchMode::content);
    h.model().restoreQueryAwaitingSubmission("  1+2  ");
    EXPECT_EQ(h.state().query.get(), "1+2");
    EXPECT_TRUE(h.state().restoredCalculationAwaitingSubmission.get());
    h.advance(1s);
    EXPECT_TRUE(h.contentSearch->searchedTexts.empty());

    // Setting a text that is already there changes no query, so nothing would use up the flag.
    // Left set, it would swallow the search of the next real edit.
    h.model().restoreQueryAwaitingSubmission("1+2");  // already in the field
    EXPECT_FALSE(h.state().suppressNextQuerySearch.get());

    h.type("1+23");
    h.advance(200ms);
    EXPECT_FALSE(h.state().restoredCalculationAwaitingSubmission.get());
    EXPECT_EQ(h.contentSearch->searchedTexts, std::vector<std::string>{"1+23"});
}

// A calculation chosen in the history sheet shows its result as soon as it
// is back in the field (in the sheet's step and again when the palette
// shows), and Return copies it as it would a typed one; a text of the
// search history still waits for Return.
TEST(QueryIntake, ARestoredCalculationShowsItsResultAtOnce) {
    struct Case {
        const char* restored;
        std::optional<std::string> result;  // none: waits for Return, unsearched
    };
    // The second text gives (1 + 2) * 3 = 9 once the outer spaces and the full stop are gone. The
    // last is no calculation and has to wait for Return.
    const Case cases[] = {{"1+2", "3"}, {"  (1 + 2) * 3。", "9"}, {"换算: 1 km 到 m", "1000 米"}, {"季度报告", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.restored);
        ModelHarness h;
        h.model().restoreHistoryQuery(c.restored);
        h.pump();
        // The palette's show: a reset, then the pending text once more.
        const auto pending = h.state().pendingRestoredLocalQuery.get();
        ASSERT_TRUE(pending.has_value());
        h.model().clearPendingRestoredLocalQuery();
        h.model().resetForPresentation(SearchMode::local);
        h.model().restoreQueryAwaitingSubmission(*pending);
        h.pump();
        const auto& shown = h.state().calculation.get();
        if (!c.result) {
            EXPECT_FALSE(shown.has_value());
            EXPECT_TRUE(h.state().restoredCalculationAwaitingSubmission.get());
            // No file search was started for the waiting text either.
            EXPECT_TRUE(h.spotlight->calls.empty());
            continue;
        }
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(shown->result, *c.result);
        EXPECT_FALSE(h.state().restoredCalculationAwaitingSubmission.get());
        h.model().submit();
        h.pump();
        EXPECT_EQ(h.pasteboard->text, std::optional<std::string>(*c.result));
    }
}

TEST(QueryIntake, ASearchPendingWhenTheModelGoesEndsQuietly) {
    ModelHarness h;
    h.model().switchMode(SearchMode::content);
    h.type("报告");
    // Taken before the model is dropped, as a strong pointer held here would keep it alive and
    // defeat the check.
    auto weak = h.weakModel();
    h.dropModel();
    // The typing delay runs out with no model left. The waiting task must end without touching it,
    // and must not have kept it alive either.
    h.advance(1s);
    EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace tavrin
