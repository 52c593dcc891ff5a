#pragma once
// The AI page: the connection profiles, the edited configuration and key,
// the connection test, and the application purpose table on its sheet
// (`view.purposes`). Follows the AI configuration store and the table.
// Without a store (`ai` null) the page shows nothing and does nothing.
// Main thread only.

#include "core/async/Task.h"
#include "settings/SettingsPageModel.h"

#include <functional>
#include <memory>

namespace tavrin {
class AIConfigurationStore;
class Executor;
class SearchAppModel;
}  // namespace tavrin

namespace tavrin::settings {

class ApplicationPurposeTable;

class AIPageModel final : public SettingsPageModel {
    Q_OBJECT
public:
    // `ai` and `mainExecutor` may be null: the page is then empty.
    AIPageModel(AppLocalization& localization, SearchAppModel& model, AIConfigurationStore* ai, Executor* mainExecutor);
    ~AIPageModel() override;

    Q_INVOKABLE void selectAIProfile(const QString& id);
    Q_INVOKABLE void addAIProfile();
    Q_INVOKABLE void setAIProfileName(const QString& name);
    Q_INVOKABLE void setAIProvider(const QString& provider);
    Q_INVOKABLE void setAIEndpoint(const QString& endpoint);
    Q_INVOKABLE void setAIModel(const QString& model);
    Q_INVOKABLE void setAPIKeyInput(const QString& key);
    Q_INVOKABLE void saveAIProfile();
    Q_INVOKABLE void deleteStoredAIKey();
    Q_INVOKABLE void deleteActiveAIProfile();
    Q_INVOKABLE void startAIConnectionTest();
    Q_INVOKABLE void cancelAIConnectionTest();
    // The application purpose table.
    Q_INVOKABLE void openPurposeTable();
    Q_INVOKABLE void closePurposeTable();
    Q_INVOKABLE void selectPurposeRow(const QString& id);
    Q_INVOKABLE void requestPurposeDraft();
    Q_INVOKABLE void savePurposeDraft();
    Q_INVOKABLE void discardPurposeDraft();
    Q_INVOKABLE void deleteSavedPurpose();

private:
    nlohmann::json build() override;
    nlohmann::json purposesJson() const;
    void runAI(std::function<Task<void>(AIConfigurationStore&)> operation);

    AIConfigurationStore* ai_;
    Executor* mainExecutor_;
    std::unique_ptr<ApplicationPurposeTable> purposes_;
};

}  // namespace tavrin::settings
