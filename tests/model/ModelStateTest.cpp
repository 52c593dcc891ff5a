/*
 * These tests drive a model through its harness and check which writes, store callbacks and
 * workspace events notify observers, start a new search or change the rows. A changed
 * searchGeneration is the sign that a query ran again. The ViewPredicates tests instead set state
 * fields directly and read the yes-or-no answers the model derives from them. Several tests reuse
 * one harness for successive steps, so a later step starts from the state the earlier ones left.
 */
#include "support/model/ModelHarness.h"

#include <gtest/gtest.h>

#include <chrono>

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using testing::ModelHarness;

// The title repeats the id, and the fields not set here keep their defaults.
SearchResultItem row(std::string id, SearchResultKind kind) {
    SearchResultItem item;
    item.id = std::move(id);
    item.title = item.id;
    item.kind = kind;
    return item;
}

TEST(ModelState, EqualWritesAreSilentExceptForCallbacks) {
    ModelHarness h;
    int modeChanges = 0;
    int hideChanges = 0;
    auto a = h.state().mode.onDidChange([&] { ++modeChanges; });
    auto b = h.state().onRequestHide.onDidChange([&] { ++hideChanges; });
    // The model starts in local mode, so this write changes nothing and stays silent.
    h.state().mode.set(SearchMode::local);
    h.state().onRequestHide.set(nullptr);
    // Writing null twice gives two notifications: a callback field announces each write, equal or
    // not.
    h.state().onRequestHide.set(nullptr);
    EXPECT_EQ(modeChanges, 0);
    EXPECT_EQ(hideChanges, 2);
}

TEST(ModelState, TheWebEngineObserverRunsOnEveryWrite) {
    ModelHarness h;
    h.model().switchMode(SearchMode::web);
    h.type("天气");
    h.advance(200ms);
    int changes = 0;
    auto listening = h.state().webEngine.onDidChange([&] { ++changes; });
    const Uuid generation = h.state().searchGeneration.get();
    // Setting the engine already in use leaves the observer silent, yet the id is still stored and
    // the web search runs again.
    h.model().setWebEngine(h.state().webEngine.get());
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(h.preferences.string("webSearchEngine"), h.state().webEngine.get().id);
    EXPECT_NE(h.state().searchGeneration.get(), generation) << "web mode searches again";

    const auto bing = *h.engines->engine("bing");
    h.model().setWebEngine(bing);
    h.pump();
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(h.state().results.get().front().id.starts_with("web:bing:"));
}

TEST(ModelState, TheStoredEngineIsChosenAndAnUnknownOneFallsBack) {
    for (auto [stored, expected] : {std::pair{std::string("bing"), std::string("bing")},
                                    std::pair{std::string("custom:GONE"), WebSearchEngine::defaultEngine().id}}) {
        // The preference is filled in while the harness is being built, so that the model finds it
        // when it first picks its engine.
        ModelHarness h([&](testing::FakePreferences& defaults) { defaults.setString("webSearchEngine", stored); });
        EXPECT_EQ(h.state().webEngine.get().id, expected);
        EXPECT_EQ(h.preferences.string("webSearchEngine"), stored) << "a stale id stays until the engine is set";
    }
}

TEST(ModelState, ABookmarkChangeDropsBookmarkRowsAndClampsTheSelection) {
    ModelHarness h;
    h.state().results.set({row("app:a", SearchResultKind::application),
                           row("browser-bookmark:1", SearchResultKind::browserBookmark)});
    h.state().localDeterministicResults.set(h.state().results.get());
    // Index 1 is the bookmark row. Once that row is dropped only index 0 is left, and the
    // selection has to move there.
    h.state().selectedIndex.set(1);
    int notifications = 0;
    // This list was never filled, so the bookmark change has nothing to remove from it, and the
    // observer still runs once.
    auto listening = h.state().localCloudSemanticResults.onDidChange([&] { ++notifications; });
    h.bookmarks->onCatalogChange();
    EXPECT_EQ(h.state().results.get().size(), 1u);
    EXPECT_EQ(h.state().localDeterministicResults.get().size(), 1u);
    EXPECT_EQ(h.state().selectedIndex.get(), 0);
    EXPECT_EQ(notifications, 1) << "in-place edits always announce";
}

TEST(ModelState, StoreCallbacksRerunTheQueryByTheirOwnRules) {
    ModelHarness h;
    h.model().start();
    // Three spaces tell the two rules apart. The menu rule trims first and finds no ">", while the
    // bookmark rule takes the raw text and sees a query worth running again.
    h.type("   ");
    auto generation = h.state().searchGeneration.get();
    h.menuCommands->onCommandsUpdated();
    EXPECT_EQ(h.state().searchGeneration.get(), generation) << "needs a '>' after trimming";
    h.bookmarks->onCatalogChange();
    EXPECT_NE(h.state().searchGeneration.get(), generation) << "three spaces are not empty";

    h.type(" >sn");
    generation = h.state().searchGeneration.get();
    h.menuCommands->onCommandsUpdated();
    EXPECT_NE(h.state().searchGeneration.get(), generation);
}

TEST(ModelState, WorkspaceEventsEmptyTheCatalogCacheWithoutTouchingRows) {
    ModelHarness h;
    h.state().results.set({row("app:a", SearchResultKind::application)});
    for (auto event : {WorkspaceNotification::didMount, WorkspaceNotification::applicationFoldersDidChange}) {
        h.workspace.post(event);
        // Each event queues exactly one task on the catalog executor. Draining it inside the loop
        // keeps the two events from being counted together.
        EXPECT_EQ(h.catalogExecutor.runUntilIdle(), 1u);
    }
    EXPECT_EQ(h.state().results.get().size(), 1u);
}

TEST(ModelState, CallbacksArriveQuietlyOnceTheModelIsGone) {
    ModelHarness h;
    // The callbacks are copied out before the model goes, so they can still be called afterwards,
    // as a store holding them might do. They must return without reaching for the model.
    auto fire = h.bookmarks->onCatalogChange;
    auto commands = h.menuCommands->onCommandsUpdated;
    h.dropModel();
    fire();
    commands();
    EXPECT_EQ(h.workspace.observerCount(WorkspaceNotification::didLaunchApplication), 0u);
}

TEST(ModelState, TheQueryIsWritableThroughTheRegistry) {
    ModelHarness h;
    h.model().switchMode(SearchMode::content);
    std::vector<std::string> changed;
    auto listening = h.model().properties().onChanged([&](const std::string& name) { changed.push_back(name); });
    // A write through the registry has to start the same search as typing would, here in content
    // mode after its delay.
    EXPECT_TRUE(h.model().properties().set("query", PropertyValue(std::string("报告"))));
    h.pump();
    h.advance(200ms);
    EXPECT_EQ(h.contentSearch->searchedTexts, std::vector<std::string>{"报告"});
    // Other property names may be reported as well, so the test looks for "query" instead of
    // comparing the list.
    EXPECT_NE(std::find(changed.begin(), changed.end(), "query"), changed.end());
    EXPECT_EQ(h.model().properties().value("mode"), PropertyValue(std::string("content")));
}

TEST(ViewPredicates, Table) {
    ModelHarness h;
    struct Case {
        SearchMode mode;
        std::string query;
        bool singleIdeograph;
        bool actionSearch;
        bool longEnough;
    };
    // Punctuation doesn't count for the single ideograph: "报。" is one, "报告" is not. For length,
    // two characters are enough with an ideograph, as in "报。", but "ab" fails and "abc" passes.
    // "𠀀" is one character despite its four UTF-8 bytes, so it is too short. A leading ">" means
    // an action search in local mode only, after trimming.
    const Case cases[] = {
        {SearchMode::local, "报。", true, false, true},  {SearchMode::local, "报告", false, false, true},
        {SearchMode::local, "a", false, false, false},     {SearchMode::local, "  >sn", false, true, true},
        {SearchMode::web, "  >sn", false, false, true},    {SearchMode::local, "ab", false, false, false},
        {SearchMode::local, "abc", false, false, true},    {SearchMode::local, "𠀀", true, false, false},
    };
    for (const auto& c : cases) {
        h.state().mode.set(c.mode);
        h.state().query.set(c.query);
        EXPECT_EQ(h.model().isSingleIdeographQuery(), c.singleIdeograph) << c.query;
        EXPECT_EQ(h.model().isActionSearch(), c.actionSearch) << c.query;
        EXPECT_EQ(h.model().isQueryLongEnoughForCloudSemantic(), c.longEnough) << c.query;
    }
    // With an empty query the mode alone decides: local keeps the panel closed, web opens it.
    h.state().query.set("");
    h.state().mode.set(SearchMode::local);
    EXPECT_FALSE(h.model().isPanelExpanded());
    h.state().mode.set(SearchMode::web);
    EXPECT_TRUE(h.model().isPanelExpanded());
}

TEST(ViewPredicates, ResolvedPlansRunDirectlyOnlyWithPanelTools) {
    ModelHarness h;
    // Builds a plan with one step per tool, puts it in the resolved state and returns the model's
    // verdict.
    auto resolved = [&](std::vector<ActionPlanToolID> tools) {
        ActionPlan plan{Uuid::random(), {}, false};
        for (auto tool : tools) plan.steps.push_back({tool, std::nullopt});
        h.state().intentV2ResolutionState.set({IntentV2ResolutionState::Resolved{{}, plan}});
        return h.model().canExecuteResolvedIntentPlan();
    };
    EXPECT_TRUE(resolved({ActionPlanToolID::searchFile, ActionPlanToolID::copyPath}));
    EXPECT_FALSE(resolved({ActionPlanToolID::websiteSearch}));
    // A plan without steps may run, as no step in it rules that out.
    EXPECT_TRUE(resolved({}));
    h.state().intentV2ResolutionState.set(IntentV2ResolutionState::idle());
    EXPECT_FALSE(h.model().canExecuteResolvedIntentPlan());
}

TEST(ViewPredicates, CloudUnderstandingNeedsFewIndirectRows) {
    ModelHarness h;
    h.aiConfiguration->cloudSemanticEnabled = true;
    h.state().query.set("找一下上周的会议纪要");
    // Suggestion is the weak kind of match, so these rows don't count as a direct answer to the
    // query.
    auto guesses = [](int count) {
        std::vector<SearchResultItem> rows;
        for (int i = 0; i < count; ++i) {
            SearchResultItem item;
            item.id = "file:" + std::to_string(i);
            item.confidence = SearchMatchConfidence::suggestion;
            rows.push_back(item);
        }
        return rows;
    };
    h.state().results.set(guesses(7));
    EXPECT_TRUE(h.model().isCloudSemanticEnhancementEligible());
    EXPECT_TRUE(h.model().shouldRequestCloudSemanticEnhancementOnSubmit());
    // The limit lies between these two calls: seven suggestions still allow the cloud step, eight
    // don't.
    h.state().results.set(guesses(8));
    EXPECT_FALSE(h.model().isCloudSemanticEnhancementEligible());
    // The eight rows are still in place, so it's the applied state that makes the query eligible
    // again. A second request is refused all the same.
    h.state().cloudSemanticEnhancementState.set({CloudSemanticEnhancementState::Applied{"t", "s", 1}});
    EXPECT_TRUE(h.model().isCloudSemanticEnhancementEligible());
    EXPECT_FALSE(h.model().canRequestCloudSemanticEnhancement());
    h.aiConfiguration->intentV2Enabled = true;
    h.state().cloudSemanticEnhancementState.set(CloudSemanticEnhancementState::idle());
    // Two rows in the idle state are well under the limit, which leaves the intentV2Enabled switch
    // as the reason for the refusal.
    h.state().results.set(guesses(2));
    EXPECT_FALSE(h.model().shouldRequestCloudSemanticEnhancementOnSubmit());
}

}  // namespace
}  // namespace tavrin
