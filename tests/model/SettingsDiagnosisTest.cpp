// The "why is it not found" checks of the palette and the settings page:
// which result is applied, the folder-access re-check, clearing, and the
// follow-up actions of a report.

#include "support/model/ModelHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using testing::ModelHarness;

// These tests drive the model through the fakes in the harness and read back what it publishes in
// its state. A test sets the answer of the fake diagnostics service, starts a check and pumps the
// harness so that queued work runs; advancing the harness moves the clock for the folder-access
// wait. With holds switched on, answers stay in pending until the test resumes them, which lets it
// choose the order in which they arrive.
SearchDiagnosticReport report(SearchDiagnosticCause cause, std::vector<std::string> samples = {}) {
    return {.cause = cause, .title = "标题", .detail = "说明", .suggestion = "建议", .samplePaths = std::move(samples)};
}

struct Fixture {
    ModelHarness h;
    int settingsRequests = 0;
    Fixture() {
        h.state().onRequestSettings.set([this] { ++settingsRequests; });
        h.scopes->included = {Url::fromFilePath("/media/disk")};
        h.scopes->excluded = {"/home/u/private"};
    }
    SearchModelState& s() { return h.state(); }
};

// Typed text is trimmed before it is searched, and the target shows it in quotes. Blank input is
// not refused: the check still runs, with an empty name, and the target falls back to a fixed
// label.
TEST(SettingsDiagnosis, ANameCheckTrimsNamesItsTargetAndPassesTheScope) {
    struct Case {
        std::string typed;
        std::string searched;
        std::string target;
    } cases[] = {{"  报告.pdf \n", "报告.pdf", "“报告.pdf”"}, {"   ", "", "名称检查"}};
    for (const auto& c : cases) {
        Fixture f;
        f.h.diagnostics->report = report(SearchDiagnosticCause::notFound);
        f.h.model().diagnoseSettings(c.typed);
        // Read before the pump: the busy flag and the target must be in place as soon as the call
        // returns, while the report comes later.
        EXPECT_TRUE(f.s().isSettingsDiagnosing.get());
        EXPECT_EQ(f.s().settingsDiagnosticTarget.get(), c.target);
        f.h.pump();
        ASSERT_EQ(f.h.diagnostics->calls.size(), 1u);
        EXPECT_EQ(f.h.diagnostics->calls[0].name, c.searched);
        EXPECT_EQ(f.h.diagnostics->calls[0].includedRoots, f.h.scopes->included);
        EXPECT_EQ(f.h.diagnostics->calls[0].excludedPaths, f.h.scopes->excluded);
        EXPECT_FALSE(f.s().isSettingsDiagnosing.get());
        EXPECT_EQ(f.s().settingsDiagnosticReport.get(), report(SearchDiagnosticCause::notFound));
    }
}

TEST(SettingsDiagnosis, AnItemCheckNamesTheItemAndOnlyTheNewestCheckIsApplied) {
    Fixture f;
    // Both checks stay open, and the newer one, at index 1, is answered first. The older answer
    // comes last and must not replace the report, so the cause stays available and does not turn
    // into excluded.
    f.h.diagnostics->holds = true;
    f.h.model().diagnoseSettingsItem(Url::fromFilePath("/home/u/笔记/周报.md"));
    f.h.pump();
    EXPECT_EQ(f.s().settingsDiagnosticTarget.get(), "周报.md");
    f.h.model().diagnoseSettings("计划");
    f.h.pump();
    ASSERT_EQ(f.h.diagnostics->pending.size(), 2u);
    EXPECT_EQ(f.h.diagnostics->calls[0].url, Url::fromFilePath("/home/u/笔记/周报.md"));
    f.h.diagnostics->pending[1].resume(report(SearchDiagnosticCause::available));
    f.h.pump();
    f.h.diagnostics->pending[0].resume(report(SearchDiagnosticCause::excluded));
    f.h.pump();
    EXPECT_EQ(f.s().settingsDiagnosticReport.get()->cause, SearchDiagnosticCause::available);
    EXPECT_FALSE(f.s().isSettingsDiagnosing.get());
}

TEST(SettingsDiagnosis, APermissionReportWaitsForAccessAndChecksAgainByItself) {
    Fixture f;
    f.h.diagnostics->report = report(SearchDiagnosticCause::permission);
    f.h.scopes->canReadProtected = false;
    f.h.model().diagnoseSettings("合同");
    f.h.pump();
    EXPECT_TRUE(f.s().isSettingsDiagnosticWaitingForFolderAccess.get());
    // Five seconds without access leave the count at 1: the wait looks at folder access and does
    // not repeat the check itself.
    f.h.advance(5s);
    EXPECT_EQ(f.h.diagnostics->calls.size(), 1u);
    f.h.scopes->canReadProtected = true;
    // This answer differs from the first, so the final cause shows that the second report was
    // applied. The name of the second check comes from the remembered request.
    f.h.diagnostics->report = report(SearchDiagnosticCause::available);
    f.h.advance(1s);
    EXPECT_EQ(f.h.diagnostics->calls.size(), 2u);
    EXPECT_EQ(f.h.diagnostics->calls[1].name, "合同");
    EXPECT_FALSE(f.s().isSettingsDiagnosticWaitingForFolderAccess.get());
    EXPECT_EQ(f.s().settingsDiagnosticReport.get()->cause, SearchDiagnosticCause::available);
}

TEST(SettingsDiagnosis, WithoutAccessTheWaitEndsAfterTwentyTestsAndTheReportStays) {
    Fixture f;
    f.h.diagnostics->report = report(SearchDiagnosticCause::permission);
    f.h.scopes->canReadProtected = false;
    f.h.model().diagnoseSettings("合同");
    f.h.pump();
    // After 19 s the wait is still on, and the twentieth second ends it. Access granted later
    // starts nothing, so the count stays at the one check made at the start.
    f.h.advance(19s);
    EXPECT_TRUE(f.s().isSettingsDiagnosticWaitingForFolderAccess.get());
    f.h.advance(1s);
    EXPECT_FALSE(f.s().isSettingsDiagnosticWaitingForFolderAccess.get());
    EXPECT_EQ(f.s().settingsDiagnosticReport.get()->cause, SearchDiagnosticCause::permission);
    f.h.scopes->canReadProtected = true;
    f.h.advance(5s);
    EXPECT_EQ(f.h.diagnostics->calls.size(), 1u);
}

TEST(SettingsDiagnosis, ClearingStopsTheWaitDropsARunningCheckAndForgetsTheRequest) {
    Fixture f;
    f.h.diagnostics->report = report(SearchDiagnosticCause::permission);
    f.h.scopes->canReadProtected = false;
    f.h.model().diagnoseSettings("合同");
    f.h.pump();
    f.h.model().clearSettingsDiagnosis();
    EXPECT_FALSE(f.s().isSettingsDiagnosticWaitingForFolderAccess.get());
    EXPECT_FALSE(f.s().settingsDiagnosticReport.get());
    EXPECT_FALSE(f.s().settingsDiagnosticTarget.get());
    f.h.scopes->canReadProtected = true;
    f.h.advance(3s);
    EXPECT_EQ(f.h.diagnostics->calls.size(), 1u);

    // Now the check is still in flight when it is cleared, and its late answer must leave the
    // report empty. It is call number 2, so the final count of 2 shows that the recheck added
    // none.
    f.h.diagnostics->holds = true;
    f.h.model().diagnoseSettings("周报");
    f.h.pump();
    f.h.model().clearSettingsDiagnosis();
    f.h.diagnostics->pending.back().resume(report(SearchDiagnosticCause::available));
    f.h.pump();
    EXPECT_FALSE(f.s().settingsDiagnosticReport.get());
    // Nothing remembered: the recheck does nothing.
    f.h.model().performDiagnosticSafeAction(DiagnosticSafeAction::recheck, true);
    f.h.pump();
    EXPECT_EQ(f.h.diagnostics->calls.size(), 2u);
}

TEST(PaletteDiagnosis, ChecksTheLocalQueryOnlyAndDropsTheAnswerOfAnOlderQuery) {
    Fixture f;
    f.h.model().setQuery("周报。");
    f.h.model().diagnoseCurrentQuery();
    f.h.diagnostics->report = report(SearchDiagnosticCause::outsideScope);
    f.h.pump();
    EXPECT_EQ(f.s().diagnosticReport.get()->cause, SearchDiagnosticCause::outsideScope);
    EXPECT_EQ(f.h.diagnostics->calls.back().name, "周报。");

    f.h.diagnostics->holds = true;
    f.h.model().diagnoseCurrentQuery();
    f.h.pump();
    // The query changes while the check of the older text is open. Its answer no longer fits what
    // is typed, and the earlier outsideScope report must be gone as well.
    f.h.type("月报");
    f.h.diagnostics->pending.back().resume(report(SearchDiagnosticCause::available));
    f.h.pump();
    EXPECT_FALSE(f.s().diagnosticReport.get());

    // Neither of the next two attempts may reach the service: the first query holds nothing but a
    // blank and punctuation, and the second is made in web mode.
    const std::size_t calls = f.h.diagnostics->calls.size();
    f.h.model().setQuery(" 。！");
    f.h.model().diagnoseCurrentQuery();
    f.h.model().switchMode(SearchMode::web);
    f.h.model().setQuery("月报");
    f.h.model().diagnoseCurrentQuery();
    f.h.pump();
    EXPECT_EQ(f.h.diagnostics->calls.size(), calls);

    f.h.model().switchMode(SearchMode::content);
    f.h.model().setQuery("季度总结");
    // Content mode is answered on the spot, without a pump and without the service, so the busy
    // flag is already down here.
    f.h.model().diagnoseCurrentQuery();
    EXPECT_EQ(f.s().diagnosticReport.get()->cause, SearchDiagnosticCause::contentIndex);
    EXPECT_FALSE(f.s().isDiagnosing.get());
    EXPECT_EQ(f.h.diagnostics->calls.size(), calls);
}

TEST(DiagnosticActions, EachActionDoesItsOneThing) {
    Fixture f;
    const auto file = f.h.folder / "周报.md";
    std::ofstream(file) << "x";
    // The settings report names a file, the palette report the folder itself. Both choosers must
    // open in that folder: the file's parent in the first case, the sample as it is in the second.
    // The flag passed with the action picks the report, true for the settings.
    f.s().settingsDiagnosticReport.set(report(SearchDiagnosticCause::notFound, {file.string()}));
    f.s().diagnosticReport.set(report(SearchDiagnosticCause::notFound, {f.h.folder.path().string()}));

    f.h.model().performDiagnosticSafeAction(DiagnosticSafeAction::addSearchLocation, true);
    f.h.model().performDiagnosticSafeAction(DiagnosticSafeAction::reauthorizeSearchLocation, false);
    // Without a sample path the chooser gets no start folder, even though the palette report still
    // has one.
    f.s().settingsDiagnosticReport.set(report(SearchDiagnosticCause::notFound));
    f.h.model().performDiagnosticSafeAction(DiagnosticSafeAction::addSearchLocation, true);
    ASSERT_EQ(f.h.scopes->chooserRequests.size(), 3u);
    EXPECT_EQ(f.h.scopes->chooserRequests[0].startFolder, f.h.folder.path());
    EXPECT_EQ(f.h.scopes->chooserRequests[1].startFolder, f.h.folder.path());
    EXPECT_EQ(f.h.scopes->chooserRequests[2].startFolder, std::nullopt);
    EXPECT_FALSE(f.h.scopes->chooserRequests[0].excluded);

    f.h.model().performDiagnosticSafeAction(DiagnosticSafeAction::reviewExcludedLocations, true);
    EXPECT_EQ(f.s().settingsSection.get(), SettingsSection::search);
    EXPECT_EQ(f.settingsRequests, 1);

    f.h.model().performDiagnosticSafeAction(DiagnosticSafeAction::refreshSupplementalIndex, true);
    EXPECT_EQ(f.s().notice.get(), "正在刷新自选位置清单");
    f.h.model().performDiagnosticSafeAction(DiagnosticSafeAction::openIndexSettings, false);
    EXPECT_EQ(f.h.indexSettingsOpened, 1);
}

// Three calls request the settings three times, but the section changes once: selecting the same
// section again is no change, and a call without a section leaves ai selected.
TEST(OpenSettings, SelectsAGivenSectionAndOtherwiseKeepsThePage) {
    Fixture f;
    int sectionChanges = 0;
    auto watch = f.s().settingsSection.onDidChange([&] { ++sectionChanges; });
    f.h.model().openSettings(SettingsSection::ai);
    f.h.model().openSettings(SettingsSection::ai);
    f.h.model().openSettings();
    EXPECT_EQ(f.s().settingsSection.get(), SettingsSection::ai);
    EXPECT_EQ(sectionChanges, 1);
    EXPECT_EQ(f.settingsRequests, 3);
}

}  // namespace
}  // namespace tavrin
