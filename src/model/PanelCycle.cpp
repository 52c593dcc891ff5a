// The panel's cycle of showing and hiding, as the model sees it.
//
//   shown, fresh    --hide, non-empty local query-->  hidden, kept
//   shown, fresh    --hide, anything else-------->    hidden, nothing kept
//   hidden, kept    --show in local mode--------->    shown, resumed (re-run
//                                                     at once if it had not
//                                                     finished)
//   hidden, *       --show otherwise------------->    shown, fresh (reset)
//
// While hidden nothing of the previous showing publishes: its tasks are
// cancelled and the search generation is new. Every hide and every fresh
// show starts a new intent session context; bookmark rows never survive a
// dismissal.

#include "model/SearchAppModel.h"

#include "core/query/QueryCleanup.h"
#include "model/BookmarkLookupMessages.h"
#include "model/RowPredicates_p.h"
#include "model/TextPredicates_p.h"

namespace tavrin {

void SearchAppModel::endAIConversation() {
    state_.aiTask.get().cancel();
    state_.aiTask.set(TaskHandle());
    state_.aiMessages.set({});
    state_.aiStreamState.set(AIStreamState::idle());
}

void SearchAppModel::resetPresentationState() {
    state_.results.set({});
    state_.selectedIndex.set(0);
    state_.localResultFilter.set(LocalResultFilter::all);
    state_.canFilterLocalResults.set(false);
    state_.rankedLocalResults.set({});
    state_.hasPresentedLocalResults.set(false);
}

void SearchAppModel::resetForPresentation(SearchMode mode) {
    // The palette has the keyboard: a keyring prompt now would take the typing.
    allowBookmarkKeyringPrompts(*services_.browserBookmarkLibraryStore, false);
    state_.keepDismissedLocalSearch.set(false);
    state_.shouldResumeDismissedLocalSearch.set(false);
    state_.searchesAgainAfterBookmarkRead.set(false);
    invalidateIntentV2Session();
    cancelRunningSearchWork();
    setQuery(std::string());
    state_.mode.set(mode);
    resetPresentationState();
    state_.isSearching.set(false);
    state_.isOnDeviceAssistantSearching.set(false);
    state_.localSearchInterpretation.set(std::nullopt);
    state_.localSearchFeedback.set(std::nullopt);
    state_.isLocalSearchBlocked.set(false);
    state_.canSearchOriginalLocalText.set(false);
    state_.forceOriginalLocalSearch.set(false);
    state_.calculation.set(std::nullopt);
    state_.calculationError.set(std::nullopt);
    state_.cloudSemanticEnhancementState.set(CloudSemanticEnhancementState::idle());
    state_.fileDetails.set(std::nullopt);
    state_.pendingAIContext.set(std::nullopt);
    state_.diagnosticReport.set(std::nullopt);
    state_.isDiagnosing.set(false);
    endAIConversation();
    state_.isShowingActions.set(false);
    state_.focusRequestID.set(Uuid::random());
    state_.intentSessionContext.set(IntentSessionContextV2::fresh());
}

void SearchAppModel::handlePanelDismissal() {
    // The keyboard is the user's again: what a search could not read
    // without a keyring prompt is read now.
    allowBookmarkKeyringPrompts(*services_.browserBookmarkLibraryStore, true);
    const bool keep = state_.mode.get() == SearchMode::local && !model_detail::trimmed(state_.query.get()).empty();
    state_.keepDismissedLocalSearch.set(keep);
    state_.shouldResumeDismissedLocalSearch.set(keep && (state_.isSearching.get() ||
                                                         state_.isOnDeviceAssistantSearching.get() ||
                                                         state_.searchesAgainAfterBookmarkRead.get()));
    state_.searchesAgainAfterBookmarkRead.set(false);
    invalidateIntentV2Session();
    state_.searchTask.get().cancel();
    state_.onDeviceSearchTask.get().cancel();
    state_.searchGeneration.set(Uuid::random());
    endAIConversation();
    state_.pendingAIContext.set(std::nullopt);
    state_.cloudSemanticTask.get().cancel();
    state_.cloudSemanticTask.set(TaskHandle());
    state_.cloudSemanticEnhancementState.set(CloudSemanticEnhancementState::idle());
    state_.intentSessionContext.set(IntentSessionContextV2::fresh());
    state_.isSearching.set(false);
    state_.isOnDeviceAssistantSearching.set(false);
    state_.fileDetails.set(std::nullopt);
    for (auto* list : {&state_.results, &state_.rankedLocalResults, &state_.localDeterministicResults,
                       &state_.localCloudSemanticResults}) {
        list->mutate([](SearchModelState::Rows& rows) { std::erase_if(rows, model_detail::isBookmarkRow); });
    }
}

bool SearchAppModel::resumeDismissedLocalSearch() {
    if (!state_.keepDismissedLocalSearch.get()) return false;
    allowBookmarkKeyringPrompts(*services_.browserBookmarkLibraryStore, false);
    state_.keepDismissedLocalSearch.set(false);
    if (state_.shouldResumeDismissedLocalSearch.get()) {
        state_.shouldResumeDismissedLocalSearch.set(false);
        scheduleSearch(true);
    }
    state_.focusRequestID.set(Uuid::random());
    return true;
}

void SearchAppModel::switchMode(SearchMode mode) {
    if (mode == state_.mode.get()) return;
    invalidateIntentV2Session();
    state_.intentSessionContext.mutate([](IntentSessionContextV2& context) { context.selectedResultID.reset(); });
    cancelRunningSearchWork();
    state_.isOnDeviceAssistantSearching.set(false);
    state_.mode.set(mode);
    resetPresentationState();
    state_.diagnosticReport.set(std::nullopt);
    state_.isShowingActions.set(false);
    state_.localSearchInterpretation.set(std::nullopt);
    state_.localSearchFeedback.set(std::nullopt);
    state_.isLocalSearchBlocked.set(false);
    state_.canSearchOriginalLocalText.set(false);
    state_.forceOriginalLocalSearch.set(false);
    state_.calculation.set(std::nullopt);
    state_.calculationError.set(std::nullopt);
    state_.cloudSemanticEnhancementState.set(CloudSemanticEnhancementState::idle());
    state_.intentSessionContext.mutate(
        [](IntentSessionContextV2& context) { context.lastOperation = IntentSessionOperationV2::none; });
    state_.fileDetails.set(std::nullopt);
    scheduleSearch(true);
}

void SearchAppModel::restoreHistoryQuery(std::string_view text) {
    std::string restored = model_detail::trimmed(text);
    if (restored.empty()) return;
    state_.pendingRestoredLocalQuery.set(restored);
    restoreQueryAwaitingSubmission(restored);
    state_.isBannerFocused.set(false);
    state_.focusRequestID.set(Uuid::random());
}

void SearchAppModel::restoreQueryAwaitingSubmission(std::string_view text) {
    std::string restored = model_detail::trimmed(text);
    if (restored.empty()) return;
    state_.restoredCalculationAwaitingSubmission.set(true);
    state_.suppressNextQuerySearch.set(true);
    setQuery(std::move(restored));
    state_.suppressNextQuerySearch.set(false);
    state_.calculation.set(std::nullopt);
    state_.calculationError.set(std::nullopt);
    state_.results.set({});
    state_.selectedIndex.set(0);
    state_.isSearching.set(false);
    // A calculation put back from the history shows its result at once, as
    // when it was typed (Return then copies it); any other text waits for
    // Return, which searches it.
    if (state_.mode.get() == SearchMode::local &&
        isCalculationQuery(trimmingTrailingPunctuation(state_.query.get()).cleaned)) {
        state_.restoredCalculationAwaitingSubmission.set(false);
        scheduleSearch(true);
    }
}

void SearchAppModel::clearPendingRestoredLocalQuery() { state_.pendingRestoredLocalQuery.set(std::nullopt); }

void SearchAppModel::updateFrontmostProcessID(std::optional<std::int32_t> processID) {
    if (processID == state_.intentSessionContext.get().frontmostProcessID) return;
    state_.intentSessionContext.mutate([&](IntentSessionContextV2& context) { context.frontmostProcessID = processID; });
    invalidateIntentV2Session();
}

void SearchAppModel::searchOriginalLocalText() {
    if (state_.mode.get() != SearchMode::local || !state_.canSearchOriginalLocalText.get()) return;
    state_.forceOriginalLocalSearch.set(true);
    scheduleSearch(true);
}

}  // namespace tavrin
