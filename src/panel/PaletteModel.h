#pragma once
// What the palette needs of the search model: a snapshot of the state it
// draws, change announcements, and the operations its keys, clicks and
// presentation cycle call. The application implements it over
// SearchAppModel; tests and the panel's test host implement it with a fake.
//
// Main thread only. Every operation returns at once (searches and AI work
// run as the model's own tasks). The secondary operations default to doing
// nothing, so a small fake only implements what it exercises.

#include "ai/chat/AIContextAction.h"
#include "core/observation/Subscription.h"
#include "core/results/SearchMode.h"
#include "panel/DiagnosisCard.h"
#include "panel/PanelViewState.h"
#include "panel/ResultActionsMenu.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tavrin {

class PaletteModel {
public:
    virtual ~PaletteModel() = default;

    virtual PanelViewState viewState() const = 0;
    // After any change of a property the palette reads.
    [[nodiscard]] virtual Subscription onChange(std::function<void()> listener) = 0;
    // A fresh focus request for the query field, or for the first banner control.
    [[nodiscard]] virtual Subscription onFocusRequest(std::function<void()> listener) = 0;
    [[nodiscard]] virtual Subscription onBannerFocusRequest(std::function<void()> listener) = 0;
    // The model asks the palette to hide, or to toggle the preview of a local file path.
    virtual void installPanelCallbacks(std::function<void()> hide,
                                       std::function<void(std::optional<std::string>)> preview) = 0;

    // Presentation cycle.
    virtual std::optional<std::string> takePendingRestoredLocalQuery() = 0;
    virtual void resetForPresentation(SearchMode mode) = 0;
    virtual bool resumeDismissedLocalSearch() = 0;
    virtual void restoreQueryAwaitingSubmission(const std::string& text) = 0;
    virtual void updateFrontmostProcessID(std::optional<std::int32_t> processID) = 0;
    virtual void handlePanelDismissal() = 0;
    // isBannerFocused false, then a fresh focus request.
    virtual void requestFocus() = 0;
    virtual void requestBannerFocus() = 0;
    virtual void setBannerFocused(bool focused) = 0;

    // Query, modes, selection.
    virtual void setQuery(std::string text) = 0;
    virtual void submit() = 0;
    virtual void switchMode(SearchMode mode) = 0;
    virtual void moveSelection(std::int64_t step) = 0;
    virtual void activate(std::size_t index) = 0;
    virtual void setLocalResultFilter(LocalResultFilter filter) = 0;
    virtual void showActions(std::size_t index) { (void)index; }
    virtual void toggleActionsForSelection() {}
    virtual void closeActions() {}

    // The selected row, its actions menu and the file-details card. An
    // entry of the menu does what it names and closes the menu.
    virtual void requestPreviewOfSelection() {}
    virtual void showFileDetailsOfSelection() {}
    virtual void revealSelection() {}
    virtual void performResultAction(ResultAction action) { (void)action; }
    virtual void closeFileDetails() {}
    virtual void openFileDetailsTarget() {}
    virtual void openFileDetailsTargetWithApplication() {}

    // Calculation, banners, AI and diagnosis.
    virtual void copyCalculationResult() {}
    virtual void confirmIntentPlan() {}
    virtual void requestCloudSemanticEnhancement() {}
    virtual void searchOriginalLocalText() {}
    virtual void openAccessibilitySettings() {}
    // The plan banner: search the text as typed, close the banner, or stop
    // the request or the plan and keep the banner to say so.
    virtual void searchOriginalIntentText() {}
    virtual void closeIntentPlan() {}
    virtual void stopIntentPlan() {}
    virtual void stopAIResponse() {}
    // Cancels the request; the rows already shown stay.
    virtual void stopCloudSemanticEnhancement() {}
    virtual void diagnoseCurrentQuery() {}
    virtual void closeDiagnosticReport() {}
    virtual void performDiagnosticSafeAction(DiagnosticSafeAction action) { (void)action; }
    virtual void openSettings() {}
    virtual void requestScreenshot() {}

    // The AI conversation, and the confirmation of content before it goes to
    // the AI. `openLink` opens https links only.
    virtual void chooseAIContextFile() {}
    virtual void openAISettings() {}
    virtual void copyLatestAIAnswer() {}
    virtual void openLink(const std::string& url) { (void)url; }
    virtual void cancelPendingAIContext() {}
    virtual void confirmPendingAIContext(AIContextAction action) { (void)action; }
    // Drops the pending content and opens the AI settings.
    virtual void configureAIForPendingContext() {}

    // The web engine of web mode, by id; the settings page of custom engines.
    virtual void chooseWebEngine(const std::string& id) { (void)id; }
    virtual void manageCustomWebEngines() {}

    // The feedback line's actions when bookmarks could not be read: read
    // them again (the palette hides first when the keyring must be asked
    // to unlock), and the settings' Web page, where they are managed.
    virtual void retryBookmarkReading() {}
    virtual void openBookmarkSettings() {}
};

// Prepares the model for showing the palette in `mode`: a local show takes
// the query picked from the history and waits for Return with it, else
// resumes the search kept from the last hide, else starts fresh; any other
// mode starts fresh. Then records the front application.
void preparePaletteModel(PaletteModel& model, SearchMode mode, std::optional<std::int32_t> frontProcessID);

}  // namespace tavrin
