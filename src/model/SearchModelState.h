#pragma once
// Everything the search model holds that a view or another part of the model
// reads: the observed properties and the few plain variables.
//
// Notification rules (Observable): a write through set() of a value equal to
// the stored one stores it silently; a different value is announced ("will
// change", store, "did change"). Records, lists, texts, enumerations and
// UUIDs compare by value, task handles by identity. Callbacks, the one-shot
// continuation and the settings diagnosis request have no equality, so every
// write announces. In-place list edits go through mutate() and always
// announce.
//
// Main thread only. Views read freely; the panel may write `query` (through
// SearchAppModel::setQuery), `isBannerFocused` and `focusRequestID`;
// everything else is written by the model's operations.

#include "ai/chat/AIChatMessage.h"
#include "ai/chat/AIStreamState.h"
#include "ai/chat/PendingAIContext.h"
#include "ai/cloud/CloudSemanticEnhancementState.h"
#include "core/intent/IntentSession.h"
#include "core/async/OneShot.h"
#include "core/async/Task.h"
#include "core/async/TaskHandle.h"
#include "core/base/Uuid.h"
#include "core/observation/Observable.h"
#include "core/observation/Subscription.h"
#include "core/results/IndexedItem.h"
#include "core/results/LocalResultSort.h"
#include "core/results/SearchMode.h"
#include "core/results/SearchResultItem.h"
#include "core/url/Url.h"
#include "core/websearch/WebSearchEngine.h"
#include "model/SettingsDiagnosticRequest.h"
#include "model/shell/SettingsSection.h"
#include "sources/bookmarks/BrowserBookmarkReadStatus.h"
#include "sources/calculator/CalculationPresentation.h"
#include "sources/files/FileDetails.h"
#include "sources/files/LocalResultFilter.h"
#include "sources/files/SearchDiagnosticReport.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavrin {

struct LocalItemFilter;

struct SearchModelState {
    using Rows = std::vector<SearchResultItem>;
    using Callback = std::function<void()>;

    // Query, mode and results.
    Observable<std::string> query;
    Observable<SearchMode> mode{SearchMode::local};
    Observable<Rows> results;
    Observable<bool> isSearching{false};
    Observable<std::optional<std::string>> notice;
    Observable<std::int64_t> selectedIndex{0};
    bool hasUserAdjustedSelection = false;
    Observable<LocalResultFilter> localResultFilter{LocalResultFilter::all};
    Observable<bool> canFilterLocalResults{false};

    // Focus, diagnosis and panel chrome.
    Observable<Uuid> focusRequestID{Uuid::random()};
    Observable<Uuid> bannerFocusRequestID{Uuid::random()};
    Observable<bool> isBannerFocused{false};
    Observable<std::optional<SearchDiagnosticReport>> diagnosticReport;
    Observable<bool> isDiagnosing{false};
    Observable<std::vector<AIChatMessage>> aiMessages;
    Observable<AIStreamState> aiStreamState{AIStreamState::idle()};
    Observable<std::int64_t> usageRecordCount{0};
    Observable<bool> isShowingActions{false};
    Observable<std::optional<std::string>> diagnosticExportMessage;
    Observable<std::optional<SearchDiagnosticReport>> settingsDiagnosticReport;
    Observable<bool> isSettingsDiagnosing{false};
    Observable<bool> isSettingsDiagnosticWaitingForFolderAccess{false};
    Observable<std::optional<std::string>> settingsDiagnosticTarget;
    Observable<bool> isOnDeviceAssistantSearching{false};

    // Local query interpretation and calculation.
    Observable<std::optional<std::string>> localSearchInterpretation;
    Observable<std::optional<std::string>> localSearchFeedback;
    // The feedback that tells why bookmarks could not be read, with what it
    // tells of: while `localSearchFeedback` still says `text`, the palette
    // offers its actions (read again, open the Web page of the settings).
    struct BookmarkReadFeedback {
        BrowserBookmarkReadProblem::Kind problem = BrowserBookmarkReadProblem::Kind::damaged;
        std::string text;
        bool operator==(const BookmarkReadFeedback&) const = default;
    };
    Observable<std::optional<BookmarkReadFeedback>> bookmarkReadFeedback;
    // A read again that waits for the palette to hide (the keyring's prompt
    // must not take the typing): the kept query is searched again when the
    // palette comes back.
    Observable<bool> searchesAgainAfterBookmarkRead{false};
    Observable<bool> isLocalSearchBlocked{false};
    Observable<bool> canSearchOriginalLocalText{false};
    Observable<std::optional<CalculationPresentation>> calculation;
    Observable<std::optional<std::string>> calculationError;

    // AI understanding, intent V2, details and context.
    Observable<CloudSemanticEnhancementState> cloudSemanticEnhancementState{CloudSemanticEnhancementState::idle()};
    Observable<IntentV2ResolutionState> intentV2ResolutionState{IntentV2ResolutionState::idle()};
    Observable<IntentV2ExecutionState> intentV2ExecutionState{IntentV2ExecutionState::idle()};
    Observable<IntentSessionContextV2> intentSessionContext{IntentSessionContextV2::fresh()};
    Observable<std::optional<IntentPlanContextV2>> intentV2PlanContext;
    Observable<std::optional<FileDetails>> fileDetails;
    Observable<std::optional<PendingAIContext>> pendingAIContext;
    Observable<SettingsSection> settingsSection{SettingsSection::general};
    // Set when the calculation history's sheet is asked for; the settings
    // window opens it over the privacy page and clears this.
    Observable<bool> isCalculationHistoryRequested{false};
    // Written without its observer at construction; afterwards through
    // SearchAppModel::setWebEngine.
    Observable<WebSearchEngine> webEngine;

    // Tasks, generations and the local pipeline.
    Observable<TaskHandle> noticeTask;
    Observable<TaskHandle> searchTask;
    Observable<TaskHandle> onDeviceSearchTask;
    Observable<TaskHandle> onDeviceWarmupTask;
    Observable<Uuid> searchGeneration{Uuid::random()};
    Observable<Uuid> localRetrievalGeneration{Uuid::random()};
    Observable<Uuid> localPresentationGeneration{Uuid::random()};
    Observable<Rows> localDeterministicResults;
    Observable<Rows> localOnDeviceResults;
    Observable<Rows> localCloudSemanticResults;
    Observable<std::optional<std::string>> cloudSemanticSourceText;
    Observable<Rows> rankedLocalResults;
    Observable<bool> hasPresentedLocalResults{false};
    Observable<LocalResultSort> localResultSort{LocalResultSort::relevance};
    Observable<bool> forceOriginalLocalSearch{false};
    Observable<TaskHandle> aiTask;
    Observable<TaskHandle> cloudSemanticTask;
    bool isLookingUpRelaxedSuggestions = false;
    // Take the place of the built-in suggestion lookups when set.
    std::function<Task<std::vector<IndexedItem>>(std::string query, const LocalItemFilter* filter)>
        relaxedSuggestionLookup;
    std::function<Task<std::vector<IndexedItem>>(std::string text)> trailingNameTypoCandidateLookup;
    Observable<TaskHandle> intentV2Task;
    Observable<TaskHandle> intentV2ExecutionTask;
    Observable<std::optional<Uuid>> intentV2RequestID;
    Observable<TaskHandle> settingsDiagnosticTask;
    TaskHandle settingsPermissionRetryTask;
    Observable<Uuid> settingsDiagnosticGeneration{Uuid::random()};
    Observable<std::optional<SettingsDiagnosticRequest>> lastSettingsDiagnosticRequest;
    std::vector<Subscription> workspaceObservationTokens;

    // Restore flags, callbacks to the shell and the rest.
    Observable<std::optional<std::string>> pendingRestoredLocalQuery;
    // Where the last diagnostic report was saved in this run: the next save
    // dialog starts there.
    std::filesystem::path lastDiagnosticExportFolder;
    Observable<bool> suppressNextQuerySearch{false};
    Observable<bool> restoredCalculationAwaitingSubmission{false};
    Observable<bool> keepDismissedLocalSearch{false};
    Observable<bool> shouldResumeDismissedLocalSearch{false};
    Observable<Callback> onRequestHide;
    Observable<Callback> onRequestSettings;
    Observable<Callback> onRequestOnboarding;
    Observable<std::function<void(std::optional<Url>)>> onRequestPreview;
    Observable<Callback> onRequestScreenshot;
    Observable<Callback> onRequestScrollingScreenshot;
    Observable<std::optional<OneShot<void>>> spotlightFinalContinuation;
};

}  // namespace tavrin
