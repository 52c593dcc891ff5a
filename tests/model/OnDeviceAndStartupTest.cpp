// The start-up refresh (catalog scan, settings panes, usage count, the
// assistant's warm-up) and the on-device suggestion path of a local search.
#include "support/apps/FakeApplicationLocator.h"
#include "support/model/ModelHarness.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using testing::ModelHarness;

OnDeviceSearchModelFiles installedFiles() { return {"/models/model.mlmodelc", "/models/vocab.txt", "/models/manifest.json"}; }

// The assistant warms up when it is both switched on and has model files, so a test that wants it
// to answer needs both set before start(). The paths are plain strings handed to the fake store.
void installAssistant(ModelHarness& h) {
    h.onDeviceStore->enabled = true;
    h.onDeviceStore->modelFiles = installedFiles();
}

TEST(StartupRefresh, ScansLoadsCountsAndWarmsUpOnlyAnInstalledAssistant) {
    struct Row {
        bool enabled;
        bool installed;
        std::size_t warmUps;
    };
    // One condition at a time is missing: files without the switch, the switch without files, then
    // both. The last row alone expects a warm-up, so neither condition is enough by itself.
    for (const Row row : {Row{false, true, 0}, Row{true, false, 0}, Row{true, true, 1}}) {
        ModelHarness h;
        h.applicationLocator->add("org.gnome.Calculator.desktop", "Calculator");
        h.onDeviceStore->enabled = row.enabled;
        if (row.installed) h.onDeviceStore->modelFiles = installedFiles();
        // The scan is counted as a difference, so calls made while the harness was being built do
        // not disturb the check.
        const int scansBefore = h.applicationLocator->calls;
        h.model().start();
        h.pump();
        EXPECT_EQ(h.applicationLocator->calls, scansBefore + 1) << "the catalog is scanned once";
        EXPECT_EQ(h.settingsCatalog->loadCount, 1);
        EXPECT_EQ(h.state().usageRecordCount.get(), 0);
        ASSERT_EQ(h.onDeviceAssistant->warmedUpWith.size(), row.warmUps);
        // The first element is read just for a row that expects a warm-up, since indexing the
        // empty vector would be undefined behaviour. The 1 is the number of applications the
        // assistant was given, here the single Calculator.
        if (row.warmUps) {
            EXPECT_EQ(h.onDeviceAssistant->warmedUpWith[0], 1u) << "with the scanned applications";
        }
    }
}

// The catalog scans in the background from launch; a query typed meanwhile
// is answered from the batches already published, and each later
// announcement asks it again so the rest of the applications join.
TEST(StartupRefresh, AQueryTypedDuringTheFirstScanIsAnsweredAndLaterBatchesJoin) {
    // The scan gets its own executor, so h.pump() does not move it and the test decides when each
    // application is listed. It is declared before the harness because the catalog keeps a pointer
    // to it.
    ManualExecutor scans;
    auto locator = std::make_shared<testing::FakeApplicationLocator>();
    for (const char* name : {"Studio One", "Notes", "Studio Two", "Studio Three", "Studio Four"}) {
        locator->add(std::string(name) + ".desktop", name);
    }
    {
        ModelHarness h({}, [&](SearchServices& services) {
            // With a batch size of 1 every runOne() lists one more application. That makes the
            // moments of announcement visible: after 1, 2 and 4 applications, and at the end of
            // the scan.
            services.applicationCatalog = std::make_unique<ApplicationCatalog>(
                ApplicationCatalog::Options{.locator = locator, .scanExecutor = &scans, .batchSize = 1});
        });
        // Reads the current list at each call and keeps the application rows, so rows of other
        // kinds cannot change the counts below.
        auto studios = [&] {
            std::vector<std::string> titles;
            for (const auto& row : h.state().results.get()) {
                if (row.kind == SearchResultKind::application) titles.push_back(row.title);
            }
            return titles;
        };
        h.model().start();
        h.pump();
        EXPECT_EQ(locator->calls, 0) << "start-up only asked for the scan";
        ASSERT_TRUE(scans.runOne());  // "Studio One"
        h.pump();
        h.type("studio");
        h.advance(SearchAppModel::typingDelay);
        EXPECT_EQ(studios(), std::vector<std::string>{"Studio One"}) << "answered from what is scanned so far";

        ASSERT_TRUE(scans.runOne());  // "Notes": 2 listed, announced; no new row
        h.pump();
        EXPECT_EQ(studios(), std::vector<std::string>{"Studio One"});
        // The third application is in the catalog but not yet announced, so the query has not been
        // asked again and the row is still absent. It appears together with "Studio Three" at the
        // next announcement.
        ASSERT_TRUE(scans.runOne());  // "Studio Two": 3 listed, not announced yet
        h.pump();
        EXPECT_EQ(studios(), std::vector<std::string>{"Studio One"});
        ASSERT_TRUE(scans.runOne());  // "Studio Three": 4 listed, doubled
        h.pump();
        EXPECT_EQ(studios().size(), 3u) << "the later batches joined the same query";
        // The fifth application does not double the count of 4 again, so it is the end of the scan
        // that brings it in. Four of the five names match, as "Notes" does not.
        scans.runUntilIdle();
        h.pump();
        EXPECT_EQ(studios().size(), 4u);
        EXPECT_EQ(locator->calls, 1);
    }
    // Anything still queued when the harness was torn down runs here, while the executor and the
    // locator exist but the model does not.
    scans.runUntilIdle();
}

TEST(StartupRefresh, AChangedAssistantIsUnloadedWarmedUpAgainAndTheQueryRerun) {
    ModelHarness h;
    installAssistant(h);
    h.model().start();
    h.pump();
    h.type("修图软件");
    h.advance(SearchAppModel::typingDelay);
    // The number of questions so far is remembered rather than assumed, and the check below asks
    // just for a larger one.
    const auto asked = h.onDeviceAssistant->suggestedQueries.size();
    // Calling an empty std::function would throw, so the test stops here if nothing has subscribed
    // to the store's changes.
    ASSERT_TRUE(h.onDeviceStore->onChange);
    h.onDeviceStore->onChange();
    h.pump();
    // A further typing delay passes, so a rerun that waits as a typed query does is counted too.
    // The two warm-ups expected below are the one of start() and the one after the change.
    h.advance(SearchAppModel::typingDelay);
    EXPECT_EQ(h.onDeviceAssistant->unloadCount, 1);
    EXPECT_EQ(h.onDeviceAssistant->warmedUpWith.size(), 2u);
    EXPECT_GT(h.onDeviceAssistant->suggestedQueries.size(), asked) << "the query ran again";
}

TEST(OnDeviceSuggestions, SuggestApplicationsWhenFewRowsMatchAndStepAsideOnFailure) {
    ModelHarness h;
    installAssistant(h);
    h.model().start();
    h.pump();
    // No application is added to the locator and the query shares no text with this title, so the
    // row can come only from the assistant's answer.
    OnDeviceApplicationCandidate gimp{"app:gimp.desktop", "GNU Image Manipulation Program",
                                      Url::fromFilePath("/usr/share/applications/gimp.desktop"), "图像编辑"};
    h.onDeviceAssistant->suggestions = std::vector<OnDeviceSearchSuggestion>{{gimp, 0.86}};
    h.type("修图软件");
    h.advance(SearchAppModel::typingDelay);
    ASSERT_EQ(h.onDeviceAssistant->suggestedQueries, std::vector<std::string>{"修图软件"});
    const auto& rows = h.state().localOnDeviceResults.get();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, "app:gimp.desktop");
    EXPECT_EQ(rows[0].reason, "本机 AI 建议：用途描述相近");
    EXPECT_EQ(rows[0].score, 450);
    EXPECT_EQ(rows[0].confidence, SearchMatchConfidence::suggestion);
    EXPECT_FALSE(h.state().isOnDeviceAssistantSearching.get());

    // A failing assistant leaves the search alone and reports a downgrade.
    h.onDeviceAssistant->suggestions = std::unexpected(std::string("模型无法载入"));
    // The text has to differ from the one before, because typing the same text again starts no
    // search.
    h.type("视频剪辑工具");
    h.advance(SearchAppModel::typingDelay);
    EXPECT_EQ(h.onDeviceStore->downgrades, std::vector<std::string>{"模型无法载入"});
    // The flag must come down after a failure as well as after an answer, or the palette would go
    // on showing a search that has ended.
    EXPECT_FALSE(h.state().isOnDeviceAssistantSearching.get());

    // Too short, digits only, or switched off: the assistant is not asked.
    const auto asked = h.onDeviceAssistant->suggestedQueries.size();
    // "12345" is longer than the four characters of the query that was asked above, so it is
    // refused for its digits, while "ab" is refused for its length.
    for (const char* query : {"ab", "12345"}) {
        h.type(query);
        h.advance(SearchAppModel::typingDelay);
    }
    // The switch is turned without calling onChange, so the new value has to be read when the
    // query is handled. The text that follows is long enough to be asked otherwise.
    h.onDeviceStore->enabled = false;
    h.type("修图工具箱");
    h.advance(SearchAppModel::typingDelay);
    EXPECT_EQ(h.onDeviceAssistant->suggestedQueries.size(), asked);
}

}  // namespace
}  // namespace tavrin
