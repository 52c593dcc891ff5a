#include "panel/PaletteGeometry.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

SearchResultItem row(SearchMatchConfidence confidence) {
    static int next = 0;
    SearchResultItem item;
    item.id = "app:" + std::to_string(next++);
    item.confidence = confidence;
    return item;
}

std::vector<SearchResultItem> rows(std::initializer_list<char> pattern) {
    std::vector<SearchResultItem> out;
    for (char c : pattern) out.push_back(row(c == 's' ? SearchMatchConfidence::suggestion : SearchMatchConfidence::direct));
    return out;
}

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
        state.query = "q";
        state.results = c.results;
        state.canFilterLocalResults = c.filterBar;
        if (c.interpretation) state.localSearchInterpretation = "已理解：PDF";
        EXPECT_EQ(paletteHeight(state), c.expected) << c.name;
    }
}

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

TEST(PaletteGeometry, BusyStatesUseTheFullHeight) {
    PanelViewState base;
    base.query = "a";
    base.results = rows({'d'});
    auto searching = base;
    searching.isSearching = true;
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
    for (const auto* state : {&searching, &calculation, &eligible, &actions, &details, &pending}) {
        EXPECT_EQ(paletteHeight(*state), 464);
    }
    EXPECT_EQ(paletteHeight(base), 200);
    PanelViewState collapsed;
    collapsed.pendingAIContext = PendingAIContext{};
    EXPECT_EQ(paletteHeight(collapsed), 464) << "the confirmation needs the room even on a collapsed palette";
}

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
    auto small = palettePlacement({{{0, 0, 800, 400}, {0, 0, 800, 400}}}, 0, 5, 5, 680, 100);
    EXPECT_EQ(small->y, 76) << "at least 76 below the top";
    auto outside = palettePlacement(screens, 1, -50, -50, 680, 100);
    EXPECT_EQ(outside->x, 1440 + 960 - 340) << "no screen under the pointer: the primary one";
    EXPECT_FALSE(palettePlacement({}, 0, 0, 0, 680, 100));
}

TEST(PaletteGeometry, ResizeKeepsTheTopEdgeAndSkipsTinyChanges) {
    const PaletteRect current{100, 200, 680, 100};
    EXPECT_FALSE(resizedPaletteFrame(current, 680.4, 100.5));
    EXPECT_EQ(*resizedPaletteFrame(current, 760, 293), (PaletteRect{100, 200, 760, 293}));
    EXPECT_EQ(paletteWidth(true), 760);
    EXPECT_EQ(paletteWidth(false), 680);
}

}  // namespace
}  // namespace tavrin
