// The palette's adapter over the real search model (with fake services):
// what the snapshot reads, how change announcements are coalesced, and the
// callbacks the palette installs in the model.
#include "panel/SearchAppModelPalette.h"

#include "core/config/HotKeyDesktopText.h"
#include "support/model/ModelHarness.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using testing::ModelHarness;

// Builds a hit as the fake content search hands it back. The id is the path behind "file:", the
// same form fileRow uses below, so "report.csv" gets the id "file:/home/user/report.csv".
ContentIndexedItem fileHit(const std::string& name) {
    const std::string path = "/home/user/" + name;
    return {"file:" + path, name, Url::fromFilePath(path), "…"};
}

// Shared setup: the harness holds the model, its fake services and the main executor that pump
// runs. The palette is built from harness.model() and harness.main, so the harness must stay
// declared above it: members are built in order of declaration and destroyed in reverse, which
// lets the adapter go while the model still exists.
class SearchAppModelPaletteTest : public ::testing::Test {
protected:
    ModelHarness harness;
    SearchAppModelPalette palette{harness.model(), harness.main};
};

// Writes to three different properties must end in a single announcement. It is posted to the main
// executor instead of being made inside the write, so the count stays 0 until pump runs the posted
// work.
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
    // A write after the announcement has run must post a new one. This catches a coalescing mark
    // that is set by the first burst and not cleared again.
    s.isShowingActions.set(false);
    harness.pump();
    EXPECT_EQ(announced, 2);
}

// The write posts an announcement while the adapter still exists, and pump runs it after the
// adapter is destroyed. The posted work must therefore notice that its adapter is gone before it
// touches it.
TEST_F(SearchAppModelPaletteTest, AnnouncementPostedBeforeTheAdapterIsGoneDoesNothing) {
    auto adapter = std::make_unique<SearchAppModelPalette>(harness.model(), harness.main);
    int announced = 0;
    auto subscription = adapter->onChange([&] { ++announced; });
    harness.state().notice.set(std::string("x"));
    // The subscription is given up first, while the adapter it came from still exists.
    subscription.reset();
    adapter.reset();
    harness.pump();
    EXPECT_EQ(announced, 0);
}

TEST_F(SearchAppModelPaletteTest, SnapshotFollowsTheContentSearchAndTheSelection) {
    harness.model().switchMode(SearchMode::content);
    harness.type("report");
    // Typing alone does not start the search. The clock has to pass the typing delay before the
    // fake service receives a request and stores its completion.
    harness.advance(SearchAppModel::typingDelay);
    // Stops the test here if no search was started, because back() on an empty vector is
    // undefined.
    ASSERT_FALSE(harness.contentSearch->completions.empty());
    // Plays the service's answer by hand. The newest completion belongs to the query just typed,
    // and the pump that follows lets the hits reach the model's state before the snapshot is
    // taken.
    harness.contentSearch->completions.back()({fileHit("a report.pdf"), fileHit("report.csv"), fileHit("报告.md")});
    harness.pump();
    // One step down from the first row, so index 1, "report.csv", is expected below.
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
    EXPECT_EQ(v.hotKeyText, "Alt+Space");

    // With three rows and the selection at 1, a move by 10 would land on 11; it is held at 2, the
    // last valid index.
    palette.moveSelection(10);
    EXPECT_EQ(palette.viewState().selectedIndex, 2) << "the selection stops at the last row";
}

// The model keeps these states as variants with data, while the snapshot carries plain phases. No
// pump is needed between the writes and viewState(), since the snapshot reads the model's current
// values; the executor matters for announcements.
TEST_F(SearchAppModelPaletteTest, PhasesOfTheVariantStatesReachTheSnapshot) {
    auto& s = harness.state();
    s.aiStreamState.set(AIStreamState{AIStreamState::Streaming{}});
    s.intentV2ResolutionState.set(IntentV2ResolutionState{IntentV2ResolutionState::Ambiguous{}});
    s.cloudSemanticEnhancementState.set(CloudSemanticEnhancementState{CloudSemanticEnhancementState::Requesting{}});
    const PanelViewState v = palette.viewState();
    EXPECT_EQ(v.aiStreamPhase, AIStreamPhase::streaming);
    EXPECT_EQ(v.intentPhase, IntentPhase::ambiguous);
    EXPECT_TRUE(v.isCloudSemanticRequesting());
    EXPECT_TRUE(v.hasFocusableBanner) << "an intent banner that is not idle offers its buttons";

    // The intent state is still ambiguous here, so the menu flag alone turns hasFocusableBanner
    // off.
    s.isShowingActions.set(true);
    EXPECT_FALSE(palette.viewState().hasFocusableBanner) << "the actions menu covers the banners";
}

// The adapter puts its callbacks into properties of the model, which outlives it. Its destructor
// has to empty them again, or the model would keep functions that lead to a destroyed adapter.
TEST_F(SearchAppModelPaletteTest, ModelCallbacksReachThePaletteUntilTheAdapterIsGone) {
    int hides = 0;
    std::vector<std::optional<std::string>> previews;
    auto adapter = std::make_unique<SearchAppModelPalette>(harness.model(), harness.main);
    adapter->installPanelCallbacks([&] { ++hides; }, [&](std::optional<std::string> path) { previews.push_back(path); });

    auto& s = harness.state();
    // The first pair of parentheses reads the property, the second calls the function stored in
    // it.
    s.onRequestHide.get()();
    // The space in the name checks that the callback gets the decoded file path and not the text
    // of the URL.
    s.onRequestPreview.get()(Url::fromFilePath("/tmp/a b.txt"));
    // A web address still reaches the preview callback, but as an empty optional. That is why two
    // entries are expected below, the second without a path.
    s.onRequestPreview.get()(Url::parse("https://example.com/x"));
    EXPECT_EQ(hides, 1);
    ASSERT_EQ(previews.size(), 2u);
    EXPECT_EQ(previews[0], "/tmp/a b.txt");
    EXPECT_EQ(previews[1], std::nullopt) << "only local files are previewed";

    adapter.reset();
    EXPECT_FALSE(s.onRequestHide.get());
    EXPECT_FALSE(s.onRequestPreview.get());
}

// Preparing the palette moves the restored query into the query field and empties the place it
// came from, so a second presentation cannot bring it back. It also takes the focus off the
// banner.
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
    // Nothing has pumped the executor since the subscription, so a request posted like a change
    // announcement would not have been counted yet. The exact number of requests is left open.
    EXPECT_GE(focusRequests, 1) << "focus requests are passed on at once";
    EXPECT_EQ(palette.takePendingRestoredLocalQuery(), std::nullopt);
}

SearchResultItem fileRow(const std::string& path) {
    SearchResultItem row;
    row.id = "file:" + path;
    // Takes the text after the last slash: "/home/user/notes.md" gives "notes.md". Without a
    // slash, rfind returns npos, adding 1 wraps to 0, and the whole string becomes the title.
    row.title = path.substr(path.rfind('/') + 1);
    row.kind = SearchResultKind::file;
    row.url = Url::fromFilePath(path);
    return row;
}

TEST_F(SearchAppModelPaletteTest, SnapshotCarriesWhatTheBannersAndLayersShow) {
    auto& s = harness.state();
    // The prefix with its full-width colon is what makes the snapshot report a bookmark-scoped
    // query.
    s.query.set("书签：rust");
    s.results.set({fileRow("/home/user/notes.md")});
    // Failed holds two texts; the snapshot's cloudText is expected to be the second one.
    s.cloudSemanticEnhancementState.set({CloudSemanticEnhancementState::Failed{"目标", "服务没有回应"}});
    s.intentV2ResolutionState.set({IntentV2ResolutionState::Completed{IntentDecisionV2::searchFile, "已找到 3 个文件"}});
    s.aiStreamState.set({AIStreamState::Failed{"密钥无效"}});
    s.aiMessages.set({{Uuid::random(), AIMessageRole::user, "问"}});
    s.pendingAIContext.set(PendingAIContext{.source = AIContextSource::selectedText(), .text = "x"});
    harness.aiConfiguration->name = "本机";
    harness.aiConfiguration->aiConfiguration = {AIProviderKind::ollama, "http://127.0.0.1:11434/v1/chat/completions", "qwen2.5"};
    // Saving without an existing id adds a new engine. A false result means it was saved, as the
    // customWebEngines check below confirms.
    ASSERT_FALSE(harness.model().saveCustomWebSearchEngine(std::nullopt, "Kagi", "https://kagi.com/search?q={query}"));

    const PanelViewState v = palette.viewState();
    EXPECT_TRUE(v.isBookmarkScopedQuery);
    EXPECT_TRUE(v.selectedResultSendsToAI) << "a Markdown file may go to the AI";
    EXPECT_EQ(v.cloudPhase, CloudUnderstandingPhase::failed);
    EXPECT_EQ(v.cloudText, "服务没有回应");
    EXPECT_EQ(v.intentPhase, IntentPhase::completed);
    EXPECT_EQ(v.intentDecision, "searchFile");
    EXPECT_EQ(v.intentText, "已找到 3 个文件");
    EXPECT_EQ(v.aiStreamPhase, AIStreamPhase::failed);
    EXPECT_EQ(v.aiFailureMessage, "密钥无效");
    EXPECT_EQ(v.aiMessages.size(), 1u);
    EXPECT_EQ(v.aiTarget, (AITargetView{"本机", AIProviderKind::ollama, "qwen2.5", true}))
        << "a local service needs no key";
    ASSERT_TRUE(v.pendingAIContext);
    EXPECT_EQ(v.pendingAIContext->source, AIContextSource::selectedText());
    ASSERT_EQ(v.builtInWebEngines.size(), 3u);
    ASSERT_EQ(v.customWebEngines.size(), 1u);
    EXPECT_EQ(v.customWebEngines[0].title, "Kagi");
    EXPECT_TRUE(v.offersAliasEditing) << "the model edits aliases: the entry is offered";

    // Only the provider changes; name, address and model stay as they were. The credential flag
    // thus follows the kind of provider, and without a known key it turns false.
    harness.aiConfiguration->aiConfiguration.provider = AIProviderKind::openAI;
    EXPECT_FALSE(palette.viewState().aiTarget.hasUsableCredential) << "nothing proves a key exists";
}

TEST_F(SearchAppModelPaletteTest, CopyPathPutsThePlainPathOnTheClipboard) {
    auto& s = harness.state();
    s.results.set({fileRow("/home/user/a report.txt")});
    s.isShowingActions.set(true);
    palette.performResultAction(ResultAction::copyPath);
    EXPECT_EQ(harness.pasteboard->text, "/home/user/a report.txt") << "the path, not the percent-encoded URL";
    EXPECT_FALSE(s.isShowingActions.get());
    EXPECT_EQ(s.notice.get(), "路径已复制");

    // A refused write must be told to the user, not reported as copied. The menu is opened again
    // first because the successful copy closed it.
    harness.pasteboard->refusesWrites = true;
    s.isShowingActions.set(true);
    palette.performResultAction(ResultAction::copyPath);
    EXPECT_EQ(s.notice.get(), "无法写入剪贴板，路径未复制。");

    // A row whose URL is not a local file has no path to copy. The flag staying true shows that
    // the action returned before closing the menu.
    SearchResultItem web;
    web.id = "website-shortcut:gh";
    web.kind = SearchResultKind::webAction;
    web.url = Url::parse("https://github.com");
    s.results.set({web});
    s.isShowingActions.set(true);
    palette.performResultAction(ResultAction::copyPath);
    EXPECT_TRUE(s.isShowingActions.get()) << "not a local file: nothing happens, the menu stays";
}

// The same action pins and unpins, depending on what the store holds for the row's id. Both the
// store and the notice are checked, so a message without the matching change would fail.
TEST_F(SearchAppModelPaletteTest, PinTogglesTellsAndClosesTheMenu) {
    auto& s = harness.state();
    const SearchResultItem row = fileRow("/home/user/plan.txt");
    s.results.set({row});
    s.isShowingActions.set(true);
    palette.performResultAction(ResultAction::pin);
    EXPECT_TRUE(harness.model().services().pinnedResultStore->isPinned(row.id));
    EXPECT_EQ(s.notice.get(), "结果已固定");
    EXPECT_FALSE(s.isShowingActions.get());
    s.results.set({row});  // the search that ran again found nothing for the empty query
    s.isShowingActions.set(true);
    palette.performResultAction(ResultAction::pin);
    EXPECT_FALSE(harness.model().services().pinnedResultStore->isPinned(row.id));
    EXPECT_EQ(s.notice.get(), "已取消固定");
}

// Stopping and closing are separate steps: stopping moves a running request to cancelled, which
// keeps a banner to show, and closing then takes the intent state back to idle.
TEST_F(SearchAppModelPaletteTest, StopButtonsKeepTheirBannersToSaySo) {
    auto& s = harness.state();
    s.cloudSemanticEnhancementState.set({CloudSemanticEnhancementState::Requesting{"q"}});
    palette.stopCloudSemanticEnhancement();
    EXPECT_EQ(s.cloudSemanticEnhancementState.get(), (CloudSemanticEnhancementState{CloudSemanticEnhancementState::Cancelled{}}));

    s.intentV2ResolutionState.set({IntentV2ResolutionState::Requesting{"q"}});
    palette.stopIntentPlan();
    EXPECT_EQ(palette.viewState().intentPhase, IntentPhase::cancelled);
    palette.closeIntentPlan();
    EXPECT_EQ(palette.viewState().intentPhase, IntentPhase::idle) << "closing removes the banner";
}

TEST_F(SearchAppModelPaletteTest, LinksAndSettingsPagesFromTheAIViews) {
    std::vector<std::string> opened;
    // Records the links instead of opening a browser. Returning true tells the model that the
    // opening worked.
    harness.model().services().openWebURL = [&](const Url& url) {
        opened.push_back(url.text());
        return true;
    };
    // Of the four links only the https one may be opened. Plain http, a script and a local file
    // are dropped, so one entry is expected.
    for (const char* link : {"https://example.com/a", "http://example.com", "javascript:alert(1)", "file:///etc/passwd"}) {
        palette.openLink(link);
    }
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/a"}));

    int settingsShown = 0;
    auto& s = harness.state();
    s.onRequestSettings.set([&] { ++settingsShown; });
    s.pendingAIContext.set(PendingAIContext{.source = AIContextSource::file("a.txt"), .text = "x"});
    // Going to the settings gives up the pending content and selects the AI section. Together with
    // the call for web engines below, the settings are requested twice.
    palette.configureAIForPendingContext();
    EXPECT_FALSE(s.pendingAIContext.get()) << "the content is dropped";
    EXPECT_EQ(s.settingsSection.get(), SettingsSection::ai);
    palette.manageCustomWebEngines();
    EXPECT_EQ(s.settingsSection.get(), SettingsSection::web);
    EXPECT_EQ(settingsShown, 2);
}

TEST_F(SearchAppModelPaletteTest, WebEngineIsChosenById) {
    palette.chooseWebEngine("bing");
    EXPECT_EQ(harness.state().webEngine.get().id, "bing");
    // The earlier choice of "bing" makes a fallback to a default engine visible, as well as an id
    // taken over unchecked.
    palette.chooseWebEngine("custom:unknown");
    EXPECT_EQ(harness.state().webEngine.get().id, "bing") << "an id no engine has changes nothing";
}

TEST_F(SearchAppModelPaletteTest, ClosingLayersClearsTheirProperties) {
    auto& s = harness.state();
    s.isShowingActions.set(true);
    s.diagnosticReport.set(SearchDiagnosticReport{});
    s.pendingAIContext.set(PendingAIContext{});
    palette.closeActions();
    palette.closeDiagnosticReport();
    palette.cancelPendingAIContext();
    EXPECT_FALSE(s.isShowingActions.get());
    EXPECT_FALSE(s.diagnosticReport.get().has_value());
    EXPECT_FALSE(s.pendingAIContext.get().has_value());
}

}  // namespace
}  // namespace tavrin
