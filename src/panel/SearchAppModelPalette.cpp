/*
 * Stands between the search model and the panel: model state goes out as one PanelViewState value,
 * and the panel's commands come back as calls on the model. The constructor watches the model's
 * observables, and a change to one of them leads to a single posted refresh, after which listeners
 * can take a new viewState(). Focus requests skip that posting and are passed on at once.
 * viewState() also remembers the type bar between calls, so its result depends on the calls before
 * it. The panel's own callbacks are stored in the model and taken out again on destruction.
 */
#include "panel/SearchAppModelPalette.h"

#include "ai/config/AIProfile.h"
#include "model/FileActionsAIContext.h"
#include "model/SearchAppModel.h"
#include "panel/AnswerMarkdown.h"
#include "panel/FooterContent.h"
#include "sources/bookmarks/BrowserBookmarkQuery.h"

#include <utility>
#include <variant>

namespace tavrin {

namespace {

// The model grows its operations piece by piece; the palette calls those it
// has. Each helper is a template so the check happens on the model type.
template <class M>
void callSubmit(M& m) {
    // For a model type without submit() the requires test is false, the branch is discarded
    // uninstantiated, and the call does nothing. This works only because M is a template
    // parameter; with a concrete type the missing member would be a compile error. The helpers
    // below work the same way.
    if constexpr (requires { m.submit(); }) m.submit();
}
template <class M>
void callActivate(M& m, const SearchResultItem& row) {
    if constexpr (requires { m.activate(row); }) m.activate(row);
}
template <class M>
void callShowActions(M& m, std::size_t index) {
    if constexpr (requires { m.showActions(index); }) m.showActions(index);
}
template <class M>
void callToggleActions(M& m) {
    if constexpr (requires { m.toggleActionsForSelection(); }) m.toggleActionsForSelection();
}
template <class M>
void callRequestPreview(M& m, const std::optional<SearchResultItem>& row) {
    if constexpr (requires { m.requestPreview(row); }) m.requestPreview(row);
}
template <class M>
void callShowFileDetails(M& m, const SearchResultItem& row) {
    if constexpr (requires { m.showFileDetails(row); }) m.showFileDetails(row);
}
template <class M>
void callOpenFileDetailsTarget(M& m) {
    if constexpr (requires { m.openFileDetailsTarget(); }) m.openFileDetailsTarget();
}
template <class M>
void callCopyCalculationResult(M& m) {
    if constexpr (requires { m.copyCalculationResult(); }) m.copyCalculationResult();
}
template <class M>
void callStopAIResponse(M& m) {
    if constexpr (requires { m.stopAIResponse(); }) m.stopAIResponse();
}
template <class M>
void callConfirmIntentPlan(M& m) {
    if constexpr (requires { m.confirmIntentV2Plan(); }) m.confirmIntentV2Plan();
}
template <class M>
constexpr bool opensAccessibilitySettings = requires(M& m) { m.openAccessibilitySettings(); };
// The named flag is used twice: here to guard the call, and in viewState() to tell the panel
// whether the operation exists. Both therefore change together when the model gains it.
template <class M>
void callOpenAccessibilitySettings(M& m) {
    if constexpr (opensAccessibilitySettings<M>) m.openAccessibilitySettings();
}
// Also read by viewState() for offersAliasEditing, so the panel's flag and the guarded call below
// agree.
template <class M>
constexpr bool editsAliases = requires(M& m, const SearchResultItem& row) { m.editAliases(row); };
template <class M>
void callEditAliases(M& m, const SearchResultItem& row) {
    if constexpr (editsAliases<M>) m.editAliases(row);
}
// Without the model's own operation: end the exchange, then search the
// local query as typed.
template <class M>
void callSearchOriginalIntentText(M& m) {
    if constexpr (requires { m.searchIntentV2OriginalText(); }) {
        m.searchIntentV2OriginalText();
    } else if (m.state().mode.get() == SearchMode::local) {
        // Reached only in local mode; in other modes the fallback does nothing.
        m.invalidateIntentV2Session();
        m.searchOriginalLocalText();
    }
}
// A key is stored for the profile, or the service needs none. Until the
// store says so itself, only what proves it counts: a local service, or AI
// understanding switched on (which needs a usable key).
template <class S>
bool hasUsableCredential(const S& store) {
    if constexpr (requires { store.hasUsableCredential(); }) {
        return store.hasUsableCredential();
    } else {
        return store.configuration().provider == AIProviderKind::ollama || store.isCloudSemanticEnabled();
    }
}

// The phases of the intent resolution in the order of its variant.
IntentPhase intentPhase(const IntentV2ResolutionState& state) {
    // Indexed by the variant's alternative number, so index 3 gives resolved. An alternative added
    // to or moved within the variant needs the same change here, or the phase will be wrong or the
    // read will run past the table.
    static constexpr IntentPhase phases[] = {IntentPhase::idle,     IntentPhase::requesting, IntentPhase::local,
                                             IntentPhase::resolved, IntentPhase::executing,  IntentPhase::completed,
                                             IntentPhase::failed,   IntentPhase::ambiguous,  IntentPhase::cancelled};
    return phases[state.value.index()];
}

// The payload the intent banner shows: the decision's intent and the summary or message.
void readIntentPayload(const IntentV2ResolutionState& state, PanelViewState& v) {
    using S = IntentV2ResolutionState;
    // A variant holds one alternative at a time, so at most one of these tests matches. For phases
    // without a payload, such as requesting, the texts stay as v had them.
    if (const auto* local = std::get_if<S::Local>(&state.value)) v.intentText = local->summary;
    if (const auto* resolved = std::get_if<S::Resolved>(&state.value)) v.intentDecision = enumText(resolved->decision);
    if (const auto* executing = std::get_if<S::Executing>(&state.value)) v.intentDecision = enumText(executing->decision);
    if (const auto* completed = std::get_if<S::Completed>(&state.value)) {
        // A completed plan fills both fields: the decision that ran and the summary of its
        // outcome.
        v.intentDecision = enumText(completed->decision);
        v.intentText = completed->summary;
    }
    if (const auto* failed = std::get_if<S::Failed>(&state.value)) v.intentText = failed->message;
}

AIStreamPhase streamPhase(const AIStreamState& state) {
    // Follows the order of the stream state's variant; index 4 gives failed. The two have to be
    // kept in step.
    static constexpr AIStreamPhase phases[] = {AIStreamPhase::idle, AIStreamPhase::connecting, AIStreamPhase::streaming,
                                               AIStreamPhase::completed, AIStreamPhase::failed};
    return phases[state.value.index()];
}

// The phase of the AI understanding in the order of its variant, and its summary or message.
void readCloudState(const CloudSemanticEnhancementState& state, PanelViewState& v) {
    using S = CloudSemanticEnhancementState;
    using P = CloudUnderstandingPhase;
    // The same index rule holds here: index 3 must be the variant's no-local-match alternative.
    static constexpr P phases[] = {P::idle,        P::requesting, P::applied,  P::noLocalMatch,
                                   P::notApplied, P::failed,     P::cancelled};
    v.cloudPhase = phases[state.value.index()];
    // Summaries and messages share cloudText, so a reader needs cloudPhase to know which it has.
    // Idle, requesting and cancelled leave it untouched.
    if (const auto* applied = std::get_if<S::Applied>(&state.value)) v.cloudText = applied->summary;
    if (const auto* none = std::get_if<S::NoLocalMatch>(&state.value)) v.cloudText = none->summary;
    if (const auto* refused = std::get_if<S::NotApplied>(&state.value)) v.cloudText = refused->message;
    if (const auto* failed = std::get_if<S::Failed>(&state.value)) v.cloudText = failed->message;
}

}  // namespace

SearchAppModelPalette::SearchAppModelPalette(SearchAppModel& model, Executor& mainExecutor)
    : model_(model), mainExecutor_(mainExecutor) {
    observeModel();
}

// Clears the alive flag first, so that a refresh already posted returns without touching this
// object. Then it empties the callbacks stored in the model, which would otherwise go on pointing
// at the panel. The model therefore has to be still alive at this point.
SearchAppModelPalette::~SearchAppModelPalette() {
    *alive_ = false;
    installPanelCallbacks(nullptr, nullptr);
}

void SearchAppModelPalette::observeModel() {
    auto& s = model_.state();
    // The callbacks capture this, so their subscriptions are kept in watches_ with the object. A
    // field that viewState() newly reads needs a watch below, unless it changes together with one
    // that has it; otherwise the panel shows the old value until something else changes.
    auto watch = [this](auto& observable) { watches_.push_back(observable.onDidChange([this] { changed(); })); };
    watch(s.query);
    watch(s.mode);
    watch(s.results);
    watch(s.isSearching);
    watch(s.notice);
    watch(s.selectedIndex);
    watch(s.localResultFilter);
    watch(s.canFilterLocalResults);
    watch(s.rankedLocalResults);
    watch(s.isBannerFocused);
    watch(s.diagnosticReport);
    watch(s.isDiagnosing);
    watch(s.aiMessages);
    watch(s.aiStreamState);
    watch(s.isShowingActions);
    watch(s.localSearchInterpretation);
    watch(s.localSearchFeedback);
    watch(s.bookmarkReadFeedback);
    watch(s.isLocalSearchBlocked);
    watch(s.canSearchOriginalLocalText);
    watch(s.calculation);
    watch(s.calculationError);
    watch(s.cloudSemanticEnhancementState);
    watch(s.intentV2ResolutionState);
    watch(s.fileDetails);
    watch(s.pendingAIContext);
    watch(s.webEngine);
    // Both stores may be absent. Where they exist, a custom engine added or a pin toggled
    // refreshes the panel like a change of the model's own state.
    if (auto& engines = model_.services().webSearchEngineStore) watch(engines->customEnginesObservable());
    if (auto& pins = model_.services().pinnedResultStore) watch(pins->pinnedIDs);
    // The ID's value carries nothing; that it changed is the request. These two emit directly
    // instead of through changed(), so a request is neither delayed nor merged with a refresh.
    watches_.push_back(s.focusRequestID.onDidChange([this] { focusRequested_.emit(); }));
    watches_.push_back(s.bannerFocusRequestID.onDidChange([this] { bannerFocusRequested_.emit(); }));
}

void SearchAppModelPalette::changed() {
    // Many changes in one go share a refresh: if the query, the results and the selection change
    // before the posted task runs, the first posts it and the other two return here.
    if (refreshPosted_) return;
    refreshPosted_ = true;
    std::weak_ptr<bool> alive = alive_;
    mainExecutor_.post([this, alive] {
        // The task may run after the palette is gone, so the token is checked before any member is
        // touched. A lock that fails and a flag that is false both mean the palette has ended.
        auto token = alive.lock();
        if (!token || !*token) return;
        // Cleared before the listeners run, so a change made by a listener posts a new refresh
        // instead of being swallowed.
        refreshPosted_ = false;
        changed_.emit();
    });
}

PanelViewState SearchAppModelPalette::viewState() const {
    const auto& s = model_.state();
    auto& services = const_cast<SearchAppModel&>(model_).services();
    PanelViewState v;
    v.mode = s.mode.get();
    v.query = s.query.get();
    v.results = s.results.get();
    v.selectedIndex = static_cast<int>(s.selectedIndex.get());
    v.notice = s.notice.get();
    v.isSearching = s.isSearching.get();
    // True from the moment a search task is set until it is done, so it can hold before
    // isSearching does. holdResultTypeBar() uses both to tell whether an empty list is still
    // waiting for an answer.
    v.isSearchScheduled = !s.searchTask.get().isDone();
    v.hasPresentedLocalResults = s.hasPresentedLocalResults.get();
    v.canFilterLocalResults = s.canFilterLocalResults.get();
    v.localResultFilter = s.localResultFilter.get();
    // The counts are stored by position in allLocalResultFilters, which is also the order
    // resultTypeTabs() walks.
    for (std::size_t i = 0; i < allLocalResultFilters.size(); ++i) {
        v.localResultCounts[i] = static_cast<int>(model_.localResultCount(allLocalResultFilters[i]));
    }
    v.localSearchInterpretation = s.localSearchInterpretation.get();
    v.localSearchFeedback = s.localSearchFeedback.get();
    // The bookmark problem is passed on only while its text is the feedback being shown. If
    // another message has taken that place, the problem is left out, so the panel does not attach
    // it to the wrong text.
    if (const auto& bookmarks = s.bookmarkReadFeedback.get(); bookmarks && bookmarks->text == v.localSearchFeedback) {
        v.bookmarkReadProblem = bookmarks->problem;
    }
    v.canSearchOriginalLocalText = s.canSearchOriginalLocalText.get();
    v.isLocalSearchBlocked = s.isLocalSearchBlocked.get();
    v.calculation = s.calculation.get();
    v.calculationError = s.calculationError.get();
    v.diagnosticReport = s.diagnosticReport.get();
    v.isDiagnosing = s.isDiagnosing.get();
    readCloudState(s.cloudSemanticEnhancementState.get(), v);
    v.isCloudSemanticEnhancementEligible = model_.isCloudSemanticEnhancementEligible();
    v.canRequestCloudSemanticEnhancement = model_.canRequestCloudSemanticEnhancement();
    v.aiTargetDisplayName = model_.aiTargetDisplayName();
    v.intentPhase = intentPhase(s.intentV2ResolutionState.get());
    readIntentPayload(s.intentV2ResolutionState.get(), v);
    v.canExecuteResolvedIntentPlan = model_.canExecuteResolvedIntentPlan();
    v.isBannerFocused = s.isBannerFocused.get();
    // Without a menu command provider this reads true, so the absence of a provider is not
    // reported as a missing permission.
    v.menuCommandsTrusted = services.menuCommandProvider ? services.menuCommandProvider->accessibilityStatus() : true;
    v.canOpenAccessibilitySettings = opensAccessibilitySettings<SearchAppModel>;
    v.fileDetails = s.fileDetails.get();
    v.pendingAIContext = s.pendingAIContext.get();
    v.isShowingActions = s.isShowingActions.get();
    // The row is taken from v rather than from the model, so v's results and selectedIndex must
    // have been filled in before this line.
    if (const SearchResultItem* row = v.selectedResult()) v.selectedResultSendsToAI = isAIContextEligibleFile(*row);
    v.offersAliasEditing = editsAliases<SearchAppModel>;
    v.aiMessages = s.aiMessages.get();
    v.aiStreamPhase = streamPhase(s.aiStreamState.get());
    // The message is set only in the failed phase; in the other phases the field keeps its
    // default.
    if (const auto* failed = std::get_if<AIStreamState::Failed>(&s.aiStreamState.get().value)) {
        v.aiFailureMessage = failed->message;
    }
    if (const auto& store = services.aiConfigurationStore) {
        // Read once into a local copy, so the provider and the model name shown come from the same
        // configuration. Without a store, aiTarget keeps its default.
        const AIConfiguration configuration = store->configuration();
        v.aiTarget = {AIProfile::displayName(store->profileName(), model_.localization()), configuration.provider, configuration.model, hasUsableCredential(*store)};
    }
    v.webEngine = s.webEngine.get();
    v.builtInWebEngines = WebSearchEngineStore::builtInEngines();
    if (services.webSearchEngineStore) v.customWebEngines = services.webSearchEngineStore->customEngines();
    // The bookmark scope has a meaning only in local mode; the same text typed in another mode
    // does not count as scoped.
    v.isBookmarkScopedQuery =
        v.mode == SearchMode::local && BrowserBookmarkQuery::strippedBookmarkScope(v.query).has_value();
    v.isSingleIdeographQuery = model_.isSingleIdeographQuery();
    if (services.hotKeySettingsStore) describePaletteHotKey(v, *services.hotKeySettingsStore);
    // A banner above the list offers a control the keyboard can move to, and
    // neither layer covers it.
    v.hasFocusableBanner = model_.hasFocusableBanner(std::nullopt);
    // Must come last: it reads the mode, query, results and search flags set above, and may
    // replace the filter, the counts and canFilterLocalResults with the held ones. heldTypeBar_
    // carries the bar to the next call, so calling viewState() is not free of effect although it
    // is const.
    holdResultTypeBar(v, heldTypeBar_);
    return v;
}

// The listener gets no details of what changed. It runs from the posted refresh, so a viewState()
// taken in it covers all the changes merged into that refresh.
Subscription SearchAppModelPalette::onChange(std::function<void()> listener) {
    return changed_.connect([listener = std::move(listener)] { listener(); });
}

// Unlike onChange(), this listener runs inside the change of the request ID itself, possibly
// before the refresh for other changes made in the same step.
Subscription SearchAppModelPalette::onFocusRequest(std::function<void()> listener) {
    return focusRequested_.connect([listener = std::move(listener)] { listener(); });
}

Subscription SearchAppModelPalette::onBannerFocusRequest(std::function<void()> listener) {
    return bannerFocusRequested_.connect([listener = std::move(listener)] { listener(); });
}

void SearchAppModelPalette::installPanelCallbacks(std::function<void()> hide,
                                                  std::function<void(std::optional<std::string>)> preview) {
    auto& s = model_.state();
    s.onRequestHide.set(std::move(hide));
    // An empty callback is stored as nullptr instead of being wrapped. The lambda below would
    // count as set even around an empty function, and calling that would throw.
    if (!preview) {
        s.onRequestPreview.set(nullptr);
        return;
    }
    s.onRequestPreview.set([preview = std::move(preview)](std::optional<Url> url) {
        // The panel previews files by plain path. A web URL is passed on as no path, the same as
        // when there is no URL at all.
        if (url && url->isFileURL()) preview(url->path());
        else preview(std::nullopt);
    });
}

std::optional<std::string> SearchAppModelPalette::takePendingRestoredLocalQuery() {
    // Takes a copy before the model's value is cleared, so the text is handed out once and a
    // second call returns nothing.
    auto pending = model_.state().pendingRestoredLocalQuery.get();
    if (pending) model_.clearPendingRestoredLocalQuery();
    return pending;
}

void SearchAppModelPalette::resetForPresentation(SearchMode mode) { model_.resetForPresentation(mode); }
bool SearchAppModelPalette::resumeDismissedLocalSearch() { return model_.resumeDismissedLocalSearch(); }
void SearchAppModelPalette::restoreQueryAwaitingSubmission(const std::string& text) {
    model_.restoreQueryAwaitingSubmission(text);
}
void SearchAppModelPalette::updateFrontmostProcessID(std::optional<std::int32_t> processID) {
    model_.updateFrontmostProcessID(processID);
}
void SearchAppModelPalette::handlePanelDismissal() { model_.handlePanelDismissal(); }

void SearchAppModelPalette::requestFocus() {
    // The banner gives up its focus mark before the request goes out, so a listener that reads the
    // state at once does not still find the banner focused. The random ID makes each request a
    // change, even when focus is asked for twice in a row.
    model_.state().isBannerFocused.set(false);
    model_.state().focusRequestID.set(Uuid::random());
}

// Only asks for the focus. isBannerFocused is not touched here; it changes through
// setBannerFocused().
void SearchAppModelPalette::requestBannerFocus() { model_.state().bannerFocusRequestID.set(Uuid::random()); }
void SearchAppModelPalette::setBannerFocused(bool focused) { model_.state().isBannerFocused.set(focused); }

void SearchAppModelPalette::setQuery(std::string text) { model_.setQuery(std::move(text)); }
void SearchAppModelPalette::submit() { callSubmit(model_); }
void SearchAppModelPalette::switchMode(SearchMode mode) { model_.switchMode(mode); }
void SearchAppModelPalette::moveSelection(std::int64_t step) { model_.moveSelection(step); }

void SearchAppModelPalette::activate(std::size_t index) {
    const auto& rows = model_.state().results.get();
    // The index comes from rows drawn earlier, and the list may have become shorter since; an
    // index past the end is ignored.
    if (index < rows.size()) callActivate(model_, rows[index]);
}

void SearchAppModelPalette::setLocalResultFilter(LocalResultFilter filter) { model_.setLocalResultFilter(filter); }
void SearchAppModelPalette::showActions(std::size_t index) { callShowActions(model_, index); }
void SearchAppModelPalette::toggleActionsForSelection() { callToggleActions(model_); }
void SearchAppModelPalette::closeActions() { model_.state().isShowingActions.set(false); }

// With nothing selected the empty optional is still passed on, unlike for details and reveal,
// which then do nothing.
void SearchAppModelPalette::requestPreviewOfSelection() { callRequestPreview(model_, model_.selectedResult()); }

void SearchAppModelPalette::showFileDetailsOfSelection() {
    if (auto row = model_.selectedResult()) callShowFileDetails(model_, *row);
}

void SearchAppModelPalette::revealSelection() {
    if (auto row = model_.selectedResult()) model_.revealInFinder(*row);
}

// The entries that open, reveal, copy the file or hand it to the AI leave
// the closing of the menu to the model's operation; the others close it.
void SearchAppModelPalette::performResultAction(ResultAction action) {
    // A copy of the selected row, so an operation that changes the result list cannot alter it
    // midway.
    const auto row = model_.selectedResult();
    if (!row) return;
    // A case that breaks reaches closeActions() at the end; a case that returns leaves the menu to
    // the operation called. A new entry has to choose one of the two.
    switch (action) {
    case ResultAction::primary: callActivate(model_, *row); return;
    case ResultAction::preview: callRequestPreview(model_, row); break;
    case ResultAction::details: callShowFileDetails(model_, *row); return;
    case ResultAction::reveal: model_.revealInFinder(*row); return;
    case ResultAction::copyFile: model_.copyFileToPasteboard(*row); return;
    // Returns because copyPath() closes the menu itself, and for a row that is not a local file
    // must leave it open. A break here would close it in both cases.
    case ResultAction::copyPath: copyPath(*row); return;
    case ResultAction::pin: togglePin(*row); return;
    case ResultAction::sendToAI: model_.prepareAIContext(*row); return;
    case ResultAction::insertSnippet: model_.insertSnippet(*row); break;
    case ResultAction::editAliases: callEditAliases(model_, *row); break;
    }
    closeActions();
}

// The plain path (not the URL text) goes on the clipboard. A row that is not
// a local file leaves the menu open.
void SearchAppModelPalette::copyPath(const SearchResultItem& row) {
    if (!row.isLocalFileResult() || !row.url) return;
    const bool copied = model_.services().activation.pasteboard->writeString(row.url->path());
    // The menu closes whether or not the clipboard took the path; only the notice tells the two
    // apart.
    closeActions();
    model_.showNotice(copied ? "路径已复制" : "无法写入剪贴板，路径未复制。");
}

// Pins or unpins the row and ranks the list again at once, so a pinned row rises.
void SearchAppModelPalette::togglePin(const SearchResultItem& row) {
    // A row that cannot be personalised is neither pinned nor announced; the menu just closes.
    if (row.isPersonalizable()) {
        PinnedResultStore& pins = *model_.services().pinnedResultStore;
        pins.togglePin(row.id);
        // The store is asked again after the toggle, so the notice names the new state: a row that
        // was pinned before gets "已取消固定".
        model_.showNotice(pins.isPinned(row.id) ? "结果已固定" : "已取消固定");
        model_.scheduleSearch(true);
    }
    closeActions();
}

void SearchAppModelPalette::closeFileDetails() { model_.state().fileDetails.set(std::nullopt); }
void SearchAppModelPalette::openFileDetailsTarget() { callOpenFileDetailsTarget(model_); }
void SearchAppModelPalette::openFileDetailsTargetWithApplication() { model_.openFileDetailsTargetWithApplication(); }
void SearchAppModelPalette::copyCalculationResult() { callCopyCalculationResult(model_); }
void SearchAppModelPalette::confirmIntentPlan() { callConfirmIntentPlan(model_); }
void SearchAppModelPalette::requestCloudSemanticEnhancement() { model_.requestCloudSemanticEnhancement(); }
void SearchAppModelPalette::searchOriginalLocalText() { model_.searchOriginalLocalText(); }
void SearchAppModelPalette::openAccessibilitySettings() { callOpenAccessibilitySettings(model_); }
void SearchAppModelPalette::searchOriginalIntentText() { callSearchOriginalIntentText(model_); }
void SearchAppModelPalette::closeIntentPlan() { model_.invalidateIntentV2Session(); }

// Goes further than closeIntentPlan(), which only ends the session: the state is also set to
// cancelled, so the panel can show that the plan was stopped. It is set after the invalidation, so
// cancelled is the last value written here.
void SearchAppModelPalette::stopIntentPlan() {
    model_.invalidateIntentV2Session();
    model_.state().intentV2ResolutionState.set({IntentV2ResolutionState::Cancelled{}});
}

void SearchAppModelPalette::stopAIResponse() { callStopAIResponse(model_); }

void SearchAppModelPalette::stopCloudSemanticEnhancement() {
    auto& s = model_.state();
    // The running task is cancelled through its handle before an empty handle replaces it; in the
    // other order there would be nothing left to cancel. The state then reads cancelled, a phase
    // for which readCloudState() sets no text.
    s.cloudSemanticTask.get().cancel();
    s.cloudSemanticTask.set(TaskHandle());
    s.cloudSemanticEnhancementState.set({CloudSemanticEnhancementState::Cancelled{}});
}

void SearchAppModelPalette::diagnoseCurrentQuery() { model_.diagnoseCurrentQuery(); }
void SearchAppModelPalette::closeDiagnosticReport() { model_.state().diagnosticReport.set(std::nullopt); }

void SearchAppModelPalette::performDiagnosticSafeAction(DiagnosticSafeAction action) {
    model_.performDiagnosticSafeAction(action, false);
}

void SearchAppModelPalette::openSettings() { model_.openSettings(); }

void SearchAppModelPalette::openSettingsPage(SettingsSection section) { model_.openSettings(section); }

void SearchAppModelPalette::chooseAIContextFile() { model_.chooseAIContextFile(); }
void SearchAppModelPalette::openAISettings() { openSettingsPage(SettingsSection::ai); }
void SearchAppModelPalette::copyLatestAIAnswer() { model_.copyLastAIAnswer(); }

void SearchAppModelPalette::openLink(const std::string& text) {
    // Text that is not an openable link is dropped without a notice.
    if (!isOpenableLink(text)) return;
    // The result is dereferenced below without a test, so isOpenableLink() must accept only text
    // that Url::parse() can read.
    const auto url = Url::parse(text);
    auto& services = model_.services();
    // A link that opens nowhere is said, as a row that opens nowhere is.
    if (services.openWebURL && !services.openWebURL(*url)) {
        model_.showNotice(model_.localization().localized("无法用默认浏览器打开这个链接。"));
    }
}

void SearchAppModelPalette::cancelPendingAIContext() { model_.state().pendingAIContext.set(std::nullopt); }
void SearchAppModelPalette::confirmPendingAIContext(AIContextAction action) { model_.confirmPendingAIContext(action); }

void SearchAppModelPalette::configureAIForPendingContext() {
    // The waiting file is dropped before the settings open, so it is no longer pending when the
    // user comes back and has to be chosen again.
    cancelPendingAIContext();
    openAISettings();
}

void SearchAppModelPalette::chooseWebEngine(const std::string& id) {
    // Built-in engines come first and the loop takes the first match, so a custom engine with the
    // same id as a built-in one is never chosen here. An id found in neither list leaves the
    // current engine as it is.
    std::vector<WebSearchEngine> engines = WebSearchEngineStore::builtInEngines();
    if (const auto& store = model_.services().webSearchEngineStore) {
        engines.insert(engines.end(), store->customEngines().begin(), store->customEngines().end());
    }
    for (const WebSearchEngine& engine : engines) {
        if (engine.id == id) return model_.setWebEngine(engine);
    }
}

void SearchAppModelPalette::manageCustomWebEngines() { openSettingsPage(SettingsSection::web); }
void SearchAppModelPalette::retryBookmarkReading() { model_.retryBookmarkReading(); }
// Opens the same settings page as manageCustomWebEngines().
void SearchAppModelPalette::openBookmarkSettings() { openSettingsPage(SettingsSection::web); }

void SearchAppModelPalette::requestScreenshot() {
    // Calls a copy of the callback, which stays valid even if the handler replaces or clears the
    // stored one while it runs. Without a handler nothing happens.
    if (auto capture = model_.state().onRequestScreenshot.get()) capture();
}

}  // namespace tavrin
