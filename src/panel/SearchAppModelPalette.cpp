#include "panel/SearchAppModelPalette.h"

#include "model/SearchAppModel.h"

#include <utility>
#include <variant>

namespace tavrin {

namespace {

// The model grows its operations piece by piece; the palette calls those it
// has. Each helper is a template so the check happens on the model type.
template <class M>
void callSubmit(M& m) {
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

template <class Variant, class Alternative>
bool holds(const Variant& v) {
    return std::holds_alternative<Alternative>(v);
}

// The phases of the intent resolution in the order of its variant.
IntentPhase intentPhase(const IntentV2ResolutionState& state) {
    static constexpr IntentPhase phases[] = {IntentPhase::idle,     IntentPhase::requesting, IntentPhase::local,
                                             IntentPhase::resolved, IntentPhase::executing,  IntentPhase::completed,
                                             IntentPhase::failed,   IntentPhase::ambiguous,  IntentPhase::cancelled};
    return phases[state.value.index()];
}

AIStreamPhase streamPhase(const AIStreamState& state) {
    static constexpr AIStreamPhase phases[] = {AIStreamPhase::idle, AIStreamPhase::connecting, AIStreamPhase::streaming,
                                               AIStreamPhase::completed, AIStreamPhase::failed};
    return phases[state.value.index()];
}

// A banner above the list offers a control the keyboard can move to.
bool hasFocusableBanner(const PanelViewState& s) {
    if (s.mode == SearchMode::ai || s.hasFileDetails || s.isShowingActions) return false;
    if (s.intentPhase != IntentPhase::idle) return true;
    return s.canSearchOriginalLocalText || (s.isActionSearch() && !s.menuCommandsTrusted);
}

}  // namespace

SearchAppModelPalette::SearchAppModelPalette(SearchAppModel& model, Executor& mainExecutor)
    : model_(model), mainExecutor_(mainExecutor) {
    observeModel();
}

SearchAppModelPalette::~SearchAppModelPalette() {
    *alive_ = false;
    installPanelCallbacks(nullptr, nullptr);
}

void SearchAppModelPalette::observeModel() {
    auto& s = model_.state();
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
    watch(s.isLocalSearchBlocked);
    watch(s.canSearchOriginalLocalText);
    watch(s.calculation);
    watch(s.calculationError);
    watch(s.cloudSemanticEnhancementState);
    watch(s.intentV2ResolutionState);
    watch(s.fileDetails);
    watch(s.pendingAIContext);
    watches_.push_back(s.focusRequestID.onDidChange([this] { focusRequested_.emit(); }));
    watches_.push_back(s.bannerFocusRequestID.onDidChange([this] { bannerFocusRequested_.emit(); }));
}

void SearchAppModelPalette::changed() {
    if (refreshPosted_) return;
    refreshPosted_ = true;
    std::weak_ptr<bool> alive = alive_;
    mainExecutor_.post([this, alive] {
        auto token = alive.lock();
        if (!token || !*token) return;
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
    v.canFilterLocalResults = s.canFilterLocalResults.get();
    v.localResultFilter = s.localResultFilter.get();
    for (std::size_t i = 0; i < allLocalResultFilters.size(); ++i) {
        v.localResultCounts[i] = static_cast<int>(model_.localResultCount(allLocalResultFilters[i]));
    }
    v.localSearchInterpretation = s.localSearchInterpretation.get();
    v.localSearchFeedback = s.localSearchFeedback.get();
    v.canSearchOriginalLocalText = s.canSearchOriginalLocalText.get();
    v.isLocalSearchBlocked = s.isLocalSearchBlocked.get();
    v.calculation = s.calculation.get();
    v.calculationError = s.calculationError.get();
    v.diagnosticReport = s.diagnosticReport.get();
    v.isDiagnosing = s.isDiagnosing.get();
    v.isCloudSemanticRequesting =
        holds<decltype(s.cloudSemanticEnhancementState.get().value), CloudSemanticEnhancementState::Requesting>(
            s.cloudSemanticEnhancementState.get().value);
    v.isCloudSemanticEnhancementEligible = model_.isCloudSemanticEnhancementEligible();
    v.canRequestCloudSemanticEnhancement = model_.canRequestCloudSemanticEnhancement();
    v.intentPhase = intentPhase(s.intentV2ResolutionState.get());
    v.canExecuteResolvedIntentPlan = model_.canExecuteResolvedIntentPlan();
    v.isBannerFocused = s.isBannerFocused.get();
    v.menuCommandsTrusted = services.menuCommandProvider ? services.menuCommandProvider->accessibilityStatus() : true;
    v.hasFileDetails = s.fileDetails.get().has_value();
    v.hasPendingAIContext = s.pendingAIContext.get().has_value();
    v.isShowingActions = s.isShowingActions.get();
    v.hasAIMessages = !s.aiMessages.get().empty();
    v.aiStreamPhase = streamPhase(s.aiStreamState.get());
    v.isSingleIdeographQuery = model_.isSingleIdeographQuery();
    if (services.hotKeySettingsStore) v.hotKeyText = services.hotKeySettingsStore->configuration().displayText();
    v.hasFocusableBanner = hasFocusableBanner(v);
    return v;
}

Subscription SearchAppModelPalette::onChange(std::function<void()> listener) {
    return changed_.connect([listener = std::move(listener)] { listener(); });
}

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
    if (!preview) {
        s.onRequestPreview.set(nullptr);
        return;
    }
    s.onRequestPreview.set([preview = std::move(preview)](std::optional<Url> url) {
        if (url && url->isFileURL()) preview(url->path());
        else preview(std::nullopt);
    });
}

std::optional<std::string> SearchAppModelPalette::takePendingRestoredLocalQuery() {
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
    model_.state().isBannerFocused.set(false);
    model_.state().focusRequestID.set(Uuid::random());
}

void SearchAppModelPalette::requestBannerFocus() { model_.state().bannerFocusRequestID.set(Uuid::random()); }
void SearchAppModelPalette::setBannerFocused(bool focused) { model_.state().isBannerFocused.set(focused); }

void SearchAppModelPalette::setQuery(std::string text) { model_.setQuery(std::move(text)); }
void SearchAppModelPalette::submit() { callSubmit(model_); }
void SearchAppModelPalette::switchMode(SearchMode mode) { model_.switchMode(mode); }
void SearchAppModelPalette::moveSelection(std::int64_t step) { model_.moveSelection(step); }

void SearchAppModelPalette::activate(std::size_t index) {
    const auto& rows = model_.state().results.get();
    if (index < rows.size()) callActivate(model_, rows[index]);
}

void SearchAppModelPalette::setLocalResultFilter(LocalResultFilter filter) { model_.setLocalResultFilter(filter); }
void SearchAppModelPalette::showActions(std::size_t index) { callShowActions(model_, index); }
void SearchAppModelPalette::toggleActionsForSelection() { callToggleActions(model_); }
void SearchAppModelPalette::closeActions() { model_.state().isShowingActions.set(false); }

void SearchAppModelPalette::requestPreviewOfSelection() { callRequestPreview(model_, model_.selectedResult()); }

void SearchAppModelPalette::showFileDetailsOfSelection() {
    if (auto row = model_.selectedResult()) callShowFileDetails(model_, *row);
}

void SearchAppModelPalette::closeFileDetails() { model_.state().fileDetails.set(std::nullopt); }
void SearchAppModelPalette::openFileDetailsTarget() { callOpenFileDetailsTarget(model_); }
void SearchAppModelPalette::copyCalculationResult() { callCopyCalculationResult(model_); }
void SearchAppModelPalette::searchOriginalLocalText() { model_.searchOriginalLocalText(); }
void SearchAppModelPalette::stopAIResponse() { callStopAIResponse(model_); }
void SearchAppModelPalette::closeDiagnosticReport() { model_.state().diagnosticReport.set(std::nullopt); }

void SearchAppModelPalette::openSettings() {
    if (auto open = model_.state().onRequestSettings.get()) open();
}

void SearchAppModelPalette::requestScreenshot() {
    if (auto capture = model_.state().onRequestScreenshot.get()) capture();
}

}  // namespace tavrin
