/*
 * Checks how a panel state becomes a palette height, a layout and a place on screen, with plain
 * values and no window or event loop. Most cases fill a PanelViewState and compare paletteHeight
 * and contentLayout with worked numbers. Two tests replay a sequence of states: there the state
 * drawn before is handed to holdCompactLook or reserveLeavingNotice, which adjusts the new state
 * before it is measured, so the order of the steps is part of what is tested. The last two tests
 * work on rectangles and sizes alone.
 */
#include "panel/ContentLayout.h"
#include "panel/PaletteGeometry.h"

#include <gtest/gtest.h>

#include <optional>

namespace tavrin {
namespace {

// The counter runs on across calls and tests, so no two rows share an id. Two lists built from the
// same pattern therefore still count as different rows, which the leaving-notice test needs.
SearchResultItem row(SearchMatchConfidence confidence) {
    static int next = 0;
    SearchResultItem item;
    item.id = "app:" + std::to_string(next++);
    item.confidence = confidence;
    return item;
}

// One letter per row, in list order: 's' gives a suggestion, and any other letter a direct match.
std::vector<SearchResultItem> rows(std::initializer_list<char> pattern) {
    std::vector<SearchResultItem> out;
    for (char c : pattern) out.push_back(row(c == 's' ? SearchMatchConfidence::suggestion : SearchMatchConfidence::direct));
    return out;
}

// The expected heights add up as 119 for the frame, 56 for a row, 3 for the gap between two rows,
// 24 for a suggestion head, 32 for the result-type bar and 34 for the banner, held between 200 and
// 464. Three rows: 119 + 168 + 6 = 293. One row comes to 175 and is raised to 200; seven come to
// 529 and are cut to 464. An empty list under a typed query takes the full height, not the
// minimum.
TEST(PaletteGeometry, HeightFollowsTheRows) {
    struct Case {
        const char* name;
        std::vector<SearchResultItem> results;
        bool filterBar;
        bool interpretation;
        double expected;
    };
    const Case cases[] = {
        {"three direct rows", rows({'d', 'd', 'd'}), false, false, 293},
        {"one row is raised to the minimum", rows({'d'}), false, false, 200},
        {"two rows with the result-type bar", rows({'d', 'd'}), true, false, 266},
        {"seven rows are capped", rows({'d', 'd', 'd', 'd', 'd', 'd', 'd'}), false, false, 464},
        {"eight rows", rows({'d', 'd', 'd', 'd', 'd', 'd', 'd', 'd'}), false, false, 464},
        {"alternating suggestions add two heads", rows({'d', 's', 'd', 's'}), false, false, 119 + 224 + 9 + 48},
        {"an interpretation banner", rows({'d', 'd'}), false, true, 119 + 112 + 3 + 34},
        {"no rows", {}, false, false, 464},
    };
    for (const Case& c : cases) {
        PanelViewState state;
        // Some query is needed: with an empty one and no notice, a local palette is collapsed and
        // its rows would not be measured.
        state.query = "q";
        state.results = c.results;
        state.canFilterLocalResults = c.filterBar;
        if (c.interpretation) state.localSearchInterpretation = "已理解：PDF";
        EXPECT_EQ(paletteHeight(state), c.expected) << c.name;
    }
}

// One state is changed step by step, so each cause is undone before the next is tried: the query
// is cleared before the notice is set, and the notice is reset before the mode changes. Otherwise
// the full height could come from the earlier cause.
TEST(PaletteGeometry, CollapsedOnlyForAnEmptyLocalQueryWithoutNotice) {
    PanelViewState state;
    EXPECT_EQ(paletteHeight(state), collapsedPaletteHeight);
    state.query = " ";
    EXPECT_GT(paletteHeight(state), collapsedPaletteHeight) << "an untrimmed space expands";
    state.query.clear();
    state.notice = "计算结果已复制";
    EXPECT_EQ(paletteHeight(state), maximumPaletteHeight);
    state.notice.reset();
    state.mode = SearchMode::web;
    EXPECT_EQ(paletteHeight(state), maximumPaletteHeight);
}

// The base has a single direct row and would be 200 high, so a result of 464 can come only from
// the one field that each copy changes.
TEST(PaletteGeometry, BusyStatesUseTheFullHeight) {
    PanelViewState base;
    base.query = "a";
    base.results = rows({'d'});
    auto calculation = base;
    calculation.calculation = CalculationPresentation{"1+2", "3", "="};
    auto eligible = base;
    eligible.isCloudSemanticEnhancementEligible = true;
    auto actions = base;
    actions.isShowingActions = true;
    auto details = base;
    details.fileDetails = FileDetails{.url = Url::fromFilePath("/tmp/a.txt"), .name = "a.txt"};
    auto pending = base;
    pending.pendingAIContext = PendingAIContext{};
    auto searching = base;
    searching.isSearching = true;
    for (const auto* state : {&searching, &calculation, &eligible, &actions, &details, &pending}) {
        EXPECT_EQ(paletteHeight(*state), 464);
    }
    // The control: the same row without a busy field falls back to the minimum height.
    EXPECT_EQ(paletteHeight(base), 200);
    // This state has no query, so without the pending context it would have the collapsed height.
    PanelViewState collapsed;
    collapsed.pendingAIContext = PendingAIContext{};
    EXPECT_EQ(paletteHeight(collapsed), 464) << "the confirmation needs the room even on a collapsed palette";
}

// The first key typed into the compact palette: each step is what the
// model publishes, drawn after the step before. The palette stays compact
// (the typed text in the field) until the query's first answer, then opens
// with it in one step: no frame of an open list part with nothing in it.
TEST(PaletteGeometry, TheFirstKeyOpensThePaletteWithItsFirstAnswer) {
    struct Step {
        const char* what;
        std::string query;
        bool scheduled, searching, filterBar, presented, slow;
        std::vector<SearchResultItem> results;
        std::optional<std::string> notice;
        bool expanded;
        MainRegion main;  // while expanded
    };
    const auto found = rows({'d', 'd'});
    // Each inner list is a separate run that starts from a default, collapsed state. Within a run
    // the outcome depends on the step before: "zq" stays compact while its search runs without
    // rows, yet "zqx", also without rows, stays open because the slow search had already opened
    // the palette.
    const std::vector<Step> steps[] = {
        {
            {"the palette shows", "", false, false, false, false, false, {}, {}, false, MainRegion::blank},
            {"the key: the typing pause", "f", true, false, false, false, false, {}, {}, false, MainRegion::blank},
            {"the search runs", "f", true, true, true, false, false, {}, {}, false, MainRegion::blank},
            {"the first answer", "f", true, true, true, true, false, found, {}, true, MainRegion::results},
            {"the next key keeps the rows", "fi", true, false, true, false, false, found, {}, true, MainRegion::results},
        },
        {
            {"the key", "zq", true, false, false, false, false, {}, {}, false, MainRegion::blank},
            {"the search runs", "zq", true, true, true, false, false, {}, {}, false, MainRegion::blank},
            {"it has run a while", "zq", true, true, true, false, true, {}, {}, true, MainRegion::searchingStatus},
            {"the next key does not close it again", "zqx", true, false, true, false, false, {}, {}, true,
             MainRegion::emptyState},
        },
        {
            {"the key", "zq", true, false, false, false, false, {}, {}, false, MainRegion::blank},
            {"the search ends with nothing", "zq", false, false, true, true, false, {}, {}, true,
             MainRegion::emptyState},
        },
        {
            {"a notice opens the palette", "", false, false, false, false, false, {}, "已复制", true, MainRegion::blank},
            {"a key under the notice", "f", true, false, false, false, false, {}, "已复制", true,
             MainRegion::emptyState},
        },
        {
            {"an action search answers in its own turn", ">", true, false, false, false, false, {}, {}, false,
             MainRegion::blank},
            {"its rows", ">", false, false, false, false, false, found, {}, true, MainRegion::results},
        },
    };
    for (const auto& sequence : steps) {
        PanelViewState shown;
        for (const Step& step : sequence) {
            PanelViewState state;
            state.query = step.query;
            state.isSearchScheduled = step.scheduled;
            state.isSearching = step.searching;
            state.canFilterLocalResults = step.filterBar;
            state.hasPresentedLocalResults = step.presented;
            state.showsSlowLoading = step.slow;
            state.results = step.results;
            state.notice = step.notice;
            // Must come after all fields are filled in and before anything is measured, since it
            // decides from the new state and the one last shown whether the palette stays compact.
            holdCompactLook(state, shown);
            EXPECT_EQ(state.isPanelExpanded(), step.expanded) << step.what;
            // The flag and the height have to agree; a palette that counts as expanded but is
            // still at the collapsed height, or the reverse, fails here.
            EXPECT_EQ(paletteHeight(state) > collapsedPaletteHeight, step.expanded) << step.what;
            if (step.expanded) {
                EXPECT_EQ(contentLayout(state).main, step.main) << step.what;
            }
            // Keeps the state as adjusted, not as published, because the next step must see
            // whether the palette was really drawn compact.
            shown = state;
        }
    }
    PanelViewState web;
    web.mode = SearchMode::web;
    web.query = "f";
    web.isSearchScheduled = true;
    holdCompactLook(web, PanelViewState{});
    EXPECT_TRUE(web.isPanelExpanded()) << "only a local query waits for its answer";
}

// A notice leaving above listed rows keeps its place, blank, only while a
// typed key's answer is still to come, and gives it up as that search ends,
// whether the answer changed the rows or not. A notice whose time runs out
// over a quiet palette (the first query's answer came while the start-up
// notice showed) leaves at once: the rows move up under the header and the
// palette takes the height of its rows.
TEST(PaletteGeometry, ALeavingNoticeKeepsItsPlaceOnlyUntilTheAnswerItWaitsFor) {
    // The lists `listed` and `others` have the same length and confidence and differ in their ids
    // alone, so they stand for an answer that changed the rows without changing the height.
    const auto one = rows({'d'});
    const auto listed = rows({'d', 'd'});
    const auto others = rows({'d', 'd'});
    enum Search { quiet, scheduled, running };
    struct Step {
        const char* what;
        std::string query;
        std::vector<SearchResultItem> results;
        Search search;
        std::optional<std::string> notice;
        std::optional<std::string> reserved;
    };
    // The steps form one chain. With a search still running, the place is kept while `listed`
    // stays on show and given up once `others` replaces it; with the same rows it is given up when
    // the search goes quiet.
    const Step steps[] = {
        {"a notice over the first answer's row", "fi", one, quiet, "快捷键无法注册", std::nullopt},
        {"its time runs out over the quiet palette", "fi", one, quiet, std::nullopt, std::nullopt},
        {"rows under a new notice", "a", listed, quiet, "已复制", std::nullopt},
        {"it leaves as a key is typed", "ab", listed, scheduled, std::nullopt, "已复制"},
        {"that key's search runs", "ab", listed, running, std::nullopt, "已复制"},
        {"its answer lists the same rows", "ab", listed, quiet, std::nullopt, std::nullopt},
        {"another notice", "ab", listed, quiet, "已固定", std::nullopt},
        {"it leaves as a key is typed", "abc", listed, scheduled, std::nullopt, "已固定"},
        {"that key's answer lists other rows", "abc", others, running, std::nullopt, std::nullopt},
        {"a notice over no rows", "abc", {}, quiet, "已复制", std::nullopt},
        {"leaves with nothing to hold in place", "abcd", {}, scheduled, std::nullopt, std::nullopt},
    };
    PanelViewState shown;
    for (const Step& step : steps) {
        PanelViewState state;
        state.query = step.query;
        state.results = step.results;
        // A running search counts as scheduled too, so both flags are set for `running` and just
        // the first for `scheduled`.
        state.isSearchScheduled = step.search != quiet;
        state.isSearching = step.search == running;
        state.notice = step.notice;
        reserveLeavingNotice(state, shown);
        EXPECT_EQ(state.reservedNotice, step.reserved) << step.what;
        const auto strips = contentLayout(state).strips;
        const bool noticeStrip = !strips.empty() && strips.front() == ContentStrip::notice;
        // A reserved notice takes up the strip at the top just as a visible one does, which is
        // what stops the rows from moving.
        EXPECT_EQ(noticeStrip, state.notice || step.reserved) << step.what;
        // The two rows alone would need 119 + 112 + 3 = 234, so the full height shows that the
        // reserved place also keeps the palette from shrinking.
        if (step.reserved) {
            EXPECT_EQ(paletteHeight(state), maximumPaletteHeight) << step.what;
        }
        // The reservation has to travel with the state: by the time the key's search runs, the
        // notice itself is gone from the previous step and only reservedNotice still holds its
        // text.
        shown = state;
    }
    // The first answer's single row, once the notice has gone: nothing over
    // it, and the palette as high as that one row needs.
    PanelViewState settled;
    settled.query = "fi";
    settled.results = one;
    PanelViewState noticeShown = settled;
    noticeShown.notice = "快捷键无法注册";
    // Neither state has a search scheduled or running, so there is no answer to wait for and
    // nothing is reserved.
    reserveLeavingNotice(settled, noticeShown);
    EXPECT_TRUE(contentLayout(settled).strips.empty());
    EXPECT_EQ(contentLayout(settled).main, MainRegion::results);
    EXPECT_EQ(paletteHeight(settled), 200);
}

// A screen is given as its whole area and then its usable one; the first loses 32 at the top. The
// palette is centred across the usable area and set 16 percent down it: on the first screen, x is
// 720 - 380 = 340 and y is 32 + 0.16 * 868 = 170.88. After the screens come the primary screen's
// index, the pointer and the palette's size.
TEST(PaletteGeometry, PlacementUsesTheScreenUnderThePointer) {
    const std::vector<PaletteScreen> screens = {
        {{0, 0, 1440, 900}, {0, 32, 1440, 868}},
        {{1440, 0, 1920, 1080}, {1440, 0, 1920, 1080}},
    };
    auto right = palettePlacement(screens, 0, 2000, 500, 680, 100);
    ASSERT_TRUE(right);
    EXPECT_EQ(*right, (PaletteRect{1440 + 960 - 340, 0.16 * 1080, 680, 100}));
    auto left = palettePlacement(screens, 0, 10, 10, 760, 300);
    EXPECT_EQ(*left, (PaletteRect{720 - 380, 32 + 0.16 * 868, 760, 300}));
    // 16 percent of 400 is 64, which is under the smallest distance, so 76 is used.
    auto small = palettePlacement({{{0, 0, 800, 400}, {0, 0, 800, 400}}}, 0, 5, 5, 680, 100);
    EXPECT_EQ(small->y, 76) << "at least 76 below the top";
    auto outside = palettePlacement(screens, 1, -50, -50, 680, 100);
    EXPECT_EQ(outside->x, 1440 + 960 - 340) << "no screen under the pointer: the primary one";
    // With no screens there is no primary one to fall back on, so the result is empty.
    EXPECT_FALSE(palettePlacement({}, 0, 0, 0, 680, 100));
}

// Differences of 0.4 in width and 0.5 in height give no new frame. A real change keeps the left
// edge as well as the top: going from 680 to 760 wide leaves x at 100 and does not centre the
// palette again.
TEST(PaletteGeometry, ResizeKeepsTheTopEdgeAndSkipsTinyChanges) {
    const PaletteRect current{100, 200, 680, 100};
    EXPECT_FALSE(resizedPaletteFrame(current, 680.4, 100.5));
    EXPECT_EQ(*resizedPaletteFrame(current, 760, 293), (PaletteRect{100, 200, 760, 293}));
    EXPECT_EQ(paletteWidth(true), 760);
    EXPECT_EQ(paletteWidth(false), 680);
}

}  // namespace
}  // namespace tavrin
