#pragma once
// The AI understanding page: whether typed requests may go to the bound AI
// service, which service that is, and the confirmation the page asks
// before turning it on. Follows the AI configuration store; without one
// (`ai` null) the page shows nothing. Main thread only.

#include "settings/SettingsPageModel.h"

namespace tavrin {
class AIConfigurationStore;
}

namespace tavrin::settings {

class AIUnderstandingPageModel final : public SettingsPageModel {
    Q_OBJECT
public:
    AIUnderstandingPageModel(AppLocalization& localization, AIConfigurationStore* ai);

    // On only after the page's confirmation.
    Q_INVOKABLE void setCloudSemanticEnabled(bool enabled);

private:
    nlohmann::json build() override;

    AIConfigurationStore* ai_;
};

}  // namespace tavrin::settings
