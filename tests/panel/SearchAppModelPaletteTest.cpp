// The palette's adapter over the real search model (with fake services):
// what the snapshot reads, how change announcements are coalesced, and the
// callbacks the palette installs in the model.
#include "panel/SearchAppModelPalette.h"

#include "support/model/ModelHarness.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using testing::ModelHarness;

ContentIndexedItem fileHit(const std::string& name) {
    const std::string path = "/home/user/" + name;
    return {"file:" + path, name, Url::fromFilePath(path), "…"};
}

class SearchAppModelPaletteTest : public ::testing::Test {
protected:
    ModelHarness harness;
    SearchAppModelPalette palette{harness.model(), harness.main};
};

TEST_F(SearchAppModelPaletteTest, OneBurstOfModelWritesIsAnnouncedOnceAfterTheTurn) {
    int announced = 0;
    auto subscription = palette.onChange([&] { ++announced; });
    auto& s = harness.state();
    s.notice.set(std::string("已复制"));
    s.selectedIndex.set(3);
    s.isShowingActions.set(true);
    EXPECT_EQ(announced, 0) << "announced before the main executor ran";
    harness.pump();
    EXPECT_EQ(announced, 1);
    harness.pump();
    EXPECT_EQ(announced, 1) << "nothing changed since";
    s.isShowingActions.set(false);
    harness.pump();
    EXPECT_EQ(announced, 2);
}

TEST_F(SearchAppModelPaletteTest, AnnouncementPostedBeforeTheAdapterIsGoneDoesNothing) {
    auto adapter = std::make_unique<SearchAppModelPalette>(harness.model(), harness.main);
    int announced = 0;
    auto subscription = adapter->onChange([&] { ++announced; });
    harness.state().notice.set(std::string("x"));
    subscription.reset();
    adapter.reset();
    harness.pump();
    EXPECT_EQ(announced, 0);
}

TEST_F(SearchAppModelPaletteTest, SnapshotFollowsTheContentSearchAndTheSelection) {
    harness.model().switchMode(SearchMode::content);
    harness.type("report");
    harness.advance(SearchAppModel::typingDelay);
    ASSERT_FALSE(harness.contentSearch->completions.empty());
    harness.contentSearch->completions.back()({fileHit("a report.pdf"), fileHit("report.csv"), fileHit("报告.md")});
    harness.pump();
    palette.moveSelection(1);

    const PanelViewState v = palette.viewState();
    EXPECT_EQ(v.mode, SearchMode::content);
    EXPECT_EQ(v.query, "report");
    ASSERT_EQ(v.results.size(), 3u);
    EXPECT_EQ(v.results[2].title, "报告.md");
    EXPECT_EQ(v.selectedIndex, 1);
    ASSERT_NE(v.selectedResult(), nullptr);
    EXPECT_EQ(v.selectedResult()->title, "report.csv");
    EXPECT_FALSE(v.isSearching);
    EXPECT_TRUE(v.isPanelExpanded());
    EXPECT_EQ(v.hotKeyText, HotKeyConfiguration::paletteDefault().displayText());

    palette.moveSelection(10);
    EXPECT_EQ(palette.viewState().selectedIndex, 2) << "the selection stops at the last row";
}

TEST_F(SearchAppModelPaletteTest, PhasesOfTheVariantStatesReachTheSnapshot) {
    auto& s = harness.state();
    s.aiStreamState.set(AIStreamState{AIStreamState::Streaming{}});
    s.intentV2ResolutionState.set(IntentV2ResolutionState{IntentV2ResolutionState::Ambiguous{}});
    s.cloudSemanticEnhancementState.set(CloudSemanticEnhancementState{CloudSemanticEnhancementState::Requesting{}});
    const PanelViewState v = palette.viewState();
    EXPECT_EQ(v.aiStreamPhase, AIStreamPhase::streaming);
    EXPECT_EQ(v.intentPhase, IntentPhase::ambiguous);
    EXPECT_TRUE(v.isCloudSemanticRequesting);
    EXPECT_TRUE(v.hasFocusableBanner) << "an intent banner that is not idle offers its buttons";

    s.isShowingActions.set(true);
    EXPECT_FALSE(palette.viewState().hasFocusableBanner) << "the actions menu covers the banners";
}

TEST_F(SearchAppModelPaletteTest, ModelCallbacksReachThePaletteUntilTheAdapterIsGone) {
    int hides = 0;
    std::vector<std::optional<std::string>> previews;
    auto adapter = std::make_unique<SearchAppModelPalette>(harness.model(), harness.main);
    adapter->installPanelCallbacks([&] { ++hides; }, [&](std::optional<std::string> path) { previews.push_back(path); });

    auto& s = harness.state();
    s.onRequestHide.get()();
    s.onRequestPreview.get()(Url::fromFilePath("/tmp/a b.txt"));
    s.onRequestPreview.get()(Url::parse("https://example.com/x"));
    EXPECT_EQ(hides, 1);
    ASSERT_EQ(previews.size(), 2u);
    EXPECT_EQ(previews[0], "/tmp/a b.txt");
    EXPECT_EQ(previews[1], std::nullopt) << "only local files are previewed";

    adapter.reset();
    EXPECT_FALSE(s.onRequestHide.get());
    EXPECT_FALSE(s.onRequestPreview.get());
}

TEST_F(SearchAppModelPaletteTest, PresentationTakesTheRestoredQueryOnceAndRequestsFocus) {
    int focusRequests = 0;
    auto subscription = palette.onFocusRequest([&] { ++focusRequests; });
    auto& s = harness.state();
    s.pendingRestoredLocalQuery.set(std::string("1+2"));
    s.isBannerFocused.set(true);

    preparePaletteModel(palette, SearchMode::local, std::nullopt);
    EXPECT_EQ(s.query.get(), "1+2");
    EXPECT_FALSE(s.pendingRestoredLocalQuery.get().has_value());
    EXPECT_FALSE(s.isBannerFocused.get());
    EXPECT_GE(focusRequests, 1) << "focus requests are passed on at once";
    EXPECT_EQ(palette.takePendingRestoredLocalQuery(), std::nullopt);
}

TEST_F(SearchAppModelPaletteTest, ClosingLayersClearsTheirProperties) {
    auto& s = harness.state();
    s.isShowingActions.set(true);
    s.diagnosticReport.set(SearchDiagnosticReport{});
    palette.closeActions();
    palette.closeDiagnosticReport();
    EXPECT_FALSE(s.isShowingActions.get());
    EXPECT_FALSE(s.diagnosticReport.get().has_value());
}

}  // namespace
}  // namespace tavrin
