/*
 * Turns the search model's diagnosis state into the JSON the Diagnostics page draws, and passes
 * the page's requests back to that model. Four observed values drive it: `build` reads them
 * together, lets `diagnosticsArea` decide what to show, and localises the fixed and composed
 * texts. The request methods return no outcome to the page, which sees the effect through the
 * observed state.
 */
#include "settings/DiagnosticsPageModel.h"

#include "core/i18n/AppLocalization.h"
#include "model/SearchAppModel.h"
#include "settings/SettingsPages.h"

#include <QFile>

namespace tavrin::settings {

DiagnosticsPageModel::DiagnosticsPageModel(AppLocalization& localization, SearchAppModel& model)
    : SettingsPageModel(localization), model_(model) {
    auto& s = model_.state();
    // These are the four values `build` reads. A value read there but not followed here would
    // leave the page showing an old state.
    refreshOn(s.settingsDiagnosticReport);
    refreshOn(s.isSettingsDiagnosing);
    refreshOn(s.isSettingsDiagnosticWaitingForFolderAccess);
    refreshOn(s.settingsDiagnosticTarget);
    // The first refresh waits until here because `build` is an override that reads `model_`, and
    // neither can be used from the base constructor.
    refresh();
}

nlohmann::json DiagnosticsPageModel::build() {
    using nlohmann::json;
    const auto& s = model_.state();
    const DiagnosticsArea area =
        diagnosticsArea(s.isSettingsDiagnosing.get(), s.settingsDiagnosticReport.get(),
                        s.isSettingsDiagnosticWaitingForFolderAccess.get(), s.settingsDiagnosticTarget.get());
    json out = {{"kind", area.kind == DiagnosticsArea::Kind::progress ? "progress"
                         : area.kind == DiagnosticsArea::Kind::result ? "result"
                                                                      : "none"},
                {"target", area.target.value_or(l10n_.localized("所选项目"))},
                {"symbol", area.symbol},
                {"tint", area.tint},
                {"showsWaitingLine", area.showsWaitingLine}};
    // Without a report these keys are absent rather than empty, while `actions` below is an array
    // even with nothing in it.
    if (area.report) {
        out["title"] = l10n_.localizedComposite(area.report->title);
        out["detail"] = l10n_.localizedComposite(area.report->detail);
        out["suggestion"] = l10n_.localizedComposite(area.report->suggestion);
        out["samplePaths"] = json::array();
        for (const auto& path : area.report->samplePaths) out["samplePaths"].push_back(path);
    }
    out["actions"] = json::array();
    for (const auto& action : area.actions) {
        // The unlocalised action string is what `performDiagnosticAction` compares, so it must
        // stay independent of the language.
        out["actions"].push_back(
            {{"action", std::string(toString(action.action))}, {"title", l10n_.localized(action.title)}, {"symbol", action.symbol}});
    }
    return out;
}

bool DiagnosticsPageModel::canStartNameCheck(const QString& name) const {
    return settings::canStartNameCheck(name.toStdString());
}

void DiagnosticsPageModel::diagnoseName(const QString& name) { model_.diagnoseSettings(name.toStdString()); }

void DiagnosticsPageModel::diagnoseDroppedItem(const QUrl& url) {
    if (!url.isLocalFile()) return;
    const QByteArray path = QFile::encodeName(url.toLocalFile());
    model_.diagnoseSettingsItem(Url::fromFilePath(std::string_view(path.constData(), path.size())));
}

void DiagnosticsPageModel::chooseItemForDiagnosis() { model_.chooseItemForSettingsDiagnosis(); }

// Finds the action whose `toString` text equals the given one; an unknown text does nothing. A new
// action has to be added to this list as well, or its button has no effect.
void DiagnosticsPageModel::performDiagnosticAction(const QString& action) {
    for (DiagnosticSafeAction candidate :
         {DiagnosticSafeAction::addSearchLocation, DiagnosticSafeAction::reviewExcludedLocations,
          DiagnosticSafeAction::reauthorizeSearchLocation, DiagnosticSafeAction::refreshSupplementalIndex,
          DiagnosticSafeAction::openIndexSettings, DiagnosticSafeAction::recheck}) {
        if (toString(candidate) == action.toStdString()) {
            // Opening the settings at a page from inside the window only
            // switches the page.
            model_.performDiagnosticSafeAction(candidate, true);
            return;
        }
    }
}

void DiagnosticsPageModel::clearDiagnosis() { model_.clearSettingsDiagnosis(); }

}  // namespace tavrin::settings
