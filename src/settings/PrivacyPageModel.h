#pragma once
// The Privacy page: what Lomantis keeps (usage learning, pins, aliases,
// the web engine choice, AI profiles) with a reset for each, the two
// encrypted histories with their sheets, and the diagnostic report's
// export. Follows the stores it counts. Main thread only.

#include "settings/SettingsPageModel.h"

namespace tavrin {
class AIConfigurationStore;
class CalculationHistoryStore;
class Executor;
class LocalSearchHistoryStore;
class SearchAppModel;
}  // namespace tavrin

namespace tavrin::settings {

class PrivacyPageModel final : public SettingsPageModel {
    Q_OBJECT
public:
    struct Parts {
        AppLocalization& localization;
        SearchAppModel& model;
        // Each may be null: its section is then not offered.
        LocalSearchHistoryStore* localHistory = nullptr;
        CalculationHistoryStore* calculationHistory = nullptr;
        AIConfigurationStore* ai = nullptr;
        Executor* mainExecutor = nullptr;
    };

    explicit PrivacyPageModel(Parts parts);

    void hidden() override;

    // The resets, each confirmed by the page first.
    Q_INVOKABLE void clearUsageLearning();
    Q_INVOKABLE void clearPinnedResults();
    Q_INVOKABLE void clearAliases();
    Q_INVOKABLE void resetWebEngine();
    Q_INVOKABLE void clearAIConfiguration();
    // The two histories and their sheets.
    Q_INVOKABLE void setLocalHistoryEnabled(bool enabled);
    Q_INVOKABLE void clearLocalHistory();
    Q_INVOKABLE void deleteLocalHistoryEntry(const QString& id);
    Q_INVOKABLE void setCalculationHistoryEnabled(bool enabled);
    Q_INVOKABLE void clearCalculationHistory();
    Q_INVOKABLE void deleteCalculationEntry(const QString& id);
    Q_INVOKABLE void restoreCalculation(const QString& query);
    Q_INVOKABLE void exportDiagnosticReport();

private:
    nlohmann::json build() override;

    Parts parts_;
    // "清除完整 AI 配置" was confirmed since the page was shown: the page
    // shows the AI store's status line from then on.
    bool aiClearRequested_ = false;
};

}  // namespace tavrin::settings
