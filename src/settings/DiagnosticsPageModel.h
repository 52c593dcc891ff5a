#pragma once
// The Diagnostics page: why a name is not found (typed, dropped or chosen),
// the report with its safe actions, and the progress while it runs.
// Follows the search model's diagnosis state only. Main thread only.

#include "settings/SettingsPageModel.h"

#include <QUrl>

namespace tavrin {
class SearchAppModel;
}

namespace tavrin::settings {

class DiagnosticsPageModel final : public SettingsPageModel {
    Q_OBJECT
public:
    DiagnosticsPageModel(AppLocalization& localization, SearchAppModel& model);

    Q_INVOKABLE bool canStartNameCheck(const QString& name) const;
    Q_INVOKABLE void diagnoseName(const QString& name);
    Q_INVOKABLE void diagnoseDroppedItem(const QUrl& url);
    Q_INVOKABLE void chooseItemForDiagnosis();
    Q_INVOKABLE void performDiagnosticAction(const QString& action);
    Q_INVOKABLE void clearDiagnosis();

private:
    nlohmann::json build() override;

    SearchAppModel& model_;
};

}  // namespace tavrin::settings
