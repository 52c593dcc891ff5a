/*
 * Passes the panel's user actions on to the palette model, one call for each, and keeps no state
 * of the panel itself. Most methods forward directly; those taking an int or a string first turn
 * it into the type the model expects. Numbers out of range and unknown plan controls are dropped
 * without a call, so the model sees only values within the checked bounds.
 */
#include "panel/PanelActions.h"

#include "panel/PaletteModel.h"

namespace tavrin {

// PaletteModel is abstract and cannot be copied into this object, so the model passed in must
// outlive it. The QObject parent, when given, deletes this object with itself.
PanelActions::PanelActions(PaletteModel& model, QObject* parent) : QObject(parent), model_(model) {}

void PanelActions::performResultAction(int action) {
    // Checked before the cast because the number arrives as a plain int. insertSnippet is the
    // upper bound: an enumerator added after it is ignored here until the bound moves.
    if (action < 0 || action > static_cast<int>(ResultAction::insertSnippet)) return;
    model_.performResultAction(static_cast<ResultAction>(action));
}

void PanelActions::closeActions() { model_.closeActions(); }
void PanelActions::closeFileDetails() { model_.closeFileDetails(); }
void PanelActions::openFileDetailsTarget() { model_.openFileDetailsTarget(); }
void PanelActions::openFileDetailsTargetWithApplication() { model_.openFileDetailsTargetWithApplication(); }

void PanelActions::searchOriginalLocalText() { model_.searchOriginalLocalText(); }
void PanelActions::openAccessibilitySettings() { model_.openAccessibilitySettings(); }
void PanelActions::requestCloudUnderstanding() { model_.requestCloudSemanticEnhancement(); }
void PanelActions::stopCloudUnderstanding() { model_.stopCloudSemanticEnhancement(); }

// The strings are matched exactly, case included, and any other kind does nothing. A renamed
// control must change both here and where the string is sent.
void PanelActions::intentPlanControl(const QString& kind) {
    if (kind == QLatin1String("execute")) model_.confirmIntentPlan();
    else if (kind == QLatin1String("original")) model_.searchOriginalIntentText();
    else if (kind == QLatin1String("close")) model_.closeIntentPlan();
    else if (kind == QLatin1String("stop")) model_.stopIntentPlan();
}

void PanelActions::chooseAIContextFile() { model_.chooseAIContextFile(); }
void PanelActions::openAISettings() { model_.openAISettings(); }
void PanelActions::retryBookmarkReading() { model_.retryBookmarkReading(); }
void PanelActions::openBookmarkSettings() { model_.openBookmarkSettings(); }
void PanelActions::copyLatestAIAnswer() { model_.copyLatestAIAnswer(); }
void PanelActions::openLink(const QString& url) { model_.openLink(url.toStdString()); }
void PanelActions::cancelPendingAIContext() { model_.cancelPendingAIContext(); }

void PanelActions::confirmPendingAIContext(int action) {
    // Same guard as in performResultAction, with summarize as the highest action accepted.
    if (action < 0 || action > static_cast<int>(AIContextAction::summarize)) return;
    model_.confirmPendingAIContext(static_cast<AIContextAction>(action));
}

void PanelActions::configureAIForPendingContext() { model_.configureAIForPendingContext(); }
void PanelActions::chooseWebEngine(const QString& id) { model_.chooseWebEngine(id.toStdString()); }
void PanelActions::manageCustomWebEngines() { model_.manageCustomWebEngines(); }

}  // namespace tavrin
