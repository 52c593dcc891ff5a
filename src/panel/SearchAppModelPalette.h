#pragma once
// The palette's view of the search model: PaletteModel over SearchAppModel.
//
// viewState() reads the model's observed state into one PanelViewState
// snapshot. Change announcements are coalesced: the first change of a burst
// posts one job on the main executor, which tells the listeners once, so a
// keystroke that rewrites a dozen properties costs the palette one refresh.
// Focus requests (a fresh `focusRequestID` or `bannerFocusRequestID`) are
// passed on at once.
//
// Operations forward to the model. The few that the model does not offer
// yet (they are detected at compile time) do nothing, except closing a layer,
// which the palette may always do by clearing the model's property; the
// snapshot then leaves out the controls that would call them (editing
// aliases, the accessibility settings). The actions menu's entries, the
// stop buttons of the banners and the settings pages of the AI and web
// controls are composed here from the model's operations and state.
//
// Main thread only. The model and the executor must outlive the adapter;
// jobs it posted do nothing once it is gone.

#include "core/async/Executor.h"
#include "core/observation/Signal.h"
#include "model/shell/SettingsSection.h"
#include "panel/PaletteModel.h"
#include "panel/ResultTypeTab.h"

#include <memory>
#include <vector>

namespace tavrin {

class SearchAppModel;

class SearchAppModelPalette final : public PaletteModel {
public:
    SearchAppModelPalette(SearchAppModel& model, Executor& mainExecutor);
    ~SearchAppModelPalette() override;
    SearchAppModelPalette(const SearchAppModelPalette&) = delete;
    SearchAppModelPalette& operator=(const SearchAppModelPalette&) = delete;

    PanelViewState viewState() const override;
    [[nodiscard]] Subscription onChange(std::function<void()> listener) override;
    [[nodiscard]] Subscription onFocusRequest(std::function<void()> listener) override;
    [[nodiscard]] Subscription onBannerFocusRequest(std::function<void()> listener) override;
    void installPanelCallbacks(std::function<void()> hide,
                               std::function<void(std::optional<std::string>)> preview) override;

    std::optional<std::string> takePendingRestoredLocalQuery() override;
    void resetForPresentation(SearchMode mode) override;
    bool resumeDismissedLocalSearch() override;
    void restoreQueryAwaitingSubmission(const std::string& text) override;
    void updateFrontmostProcessID(std::optional<std::int32_t> processID) override;
    void handlePanelDismissal() override;
    void requestFocus() override;
    void requestBannerFocus() override;
    void setBannerFocused(bool focused) override;

    void setQuery(std::string text) override;
    void submit() override;
    void switchMode(SearchMode mode) override;
    void moveSelection(std::int64_t step) override;
    void activate(std::size_t index) override;
    void setLocalResultFilter(LocalResultFilter filter) override;
    void showActions(std::size_t index) override;
    void toggleActionsForSelection() override;
    void closeActions() override;

    void requestPreviewOfSelection() override;
    void showFileDetailsOfSelection() override;
    void revealSelection() override;
    void performResultAction(ResultAction action) override;
    void closeFileDetails() override;
    void openFileDetailsTarget() override;
    void openFileDetailsTargetWithApplication() override;
    void copyCalculationResult() override;
    void confirmIntentPlan() override;
    void requestCloudSemanticEnhancement() override;
    void searchOriginalLocalText() override;
    void openAccessibilitySettings() override;
    void searchOriginalIntentText() override;
    void closeIntentPlan() override;
    void stopIntentPlan() override;
    void stopAIResponse() override;
    void stopCloudSemanticEnhancement() override;
    void diagnoseCurrentQuery() override;
    void closeDiagnosticReport() override;
    void performDiagnosticSafeAction(DiagnosticSafeAction action) override;
    void openSettings() override;
    void requestScreenshot() override;

    void chooseAIContextFile() override;
    void openAISettings() override;
    void copyLatestAIAnswer() override;
    void openLink(const std::string& url) override;
    void cancelPendingAIContext() override;
    void confirmPendingAIContext(AIContextAction action) override;
    void configureAIForPendingContext() override;
    void chooseWebEngine(const std::string& id) override;
    void manageCustomWebEngines() override;
    void retryBookmarkReading() override;
    void openBookmarkSettings() override;

private:
    void observeModel();
    void changed();
    void copyPath(const SearchResultItem& row);
    void togglePin(const SearchResultItem& row);
    void openSettingsPage(SettingsSection section);

    SearchAppModel& model_;
    Executor& mainExecutor_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool refreshPosted_ = false;
    Signal<> changed_;
    Signal<> focusRequested_;
    Signal<> bannerFocusRequested_;
    std::vector<Subscription> watches_;
    mutable std::optional<HeldResultTypeBar> heldTypeBar_;
};

}  // namespace tavrin
