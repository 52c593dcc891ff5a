/*
 * Shows whether cloud understanding is on and which profile, service and model it is bound to, and
 * passes the switch on to the AI configuration store. The store's change callbacks refresh the
 * view, so the switch shows the store's state and not the last click.
 */
#include "settings/AIUnderstandingPageModel.h"

#include "ai/config/AIConfigurationStore.h"
#include "core/i18n/AppLocalization.h"
#include "core/i18n/PlaceholderFormat.h"
#include "settings/AIConnectionPage.h"

#include <array>

namespace tavrin::settings {

// The last refresh gives the page a view even when there is no store to send a change.
AIUnderstandingPageModel::AIUnderstandingPageModel(AppLocalization& localization, AIConfigurationStore* ai)
    : SettingsPageModel(localization), ai_(ai) {
    if (ai_) {
        for (auto& subscription : ai_->onFieldChange(refresher())) keep(std::move(subscription));
        keep(ai_->onEnablementChange(refresher()));
    }
    refresh();
}

// aiUnderstandingView decides the switch and the line from three facts: enabled, connection test
// current, credential usable. JSON null stands for a missing store.
nlohmann::json AIUnderstandingPageModel::build() {
    if (!ai_) return nullptr;
    const AIConfigurationStore& store = *ai_;
    const AIUnderstandingView v =
        aiUnderstandingView(store.isCloudSemanticEnabled(), store.isConnectionTestCurrent(), store.hasUsableCredential());
    const AIConfiguration configuration = store.editedConfiguration().get();
    // The format is localised first; the profile's and the model's names
    // are shown as they are, the service's kind in the interface language.
    const std::array target{AIProfile::displayName(store.editedProfileName().get(), l10n_), l10n_.localized(aiProviderLabel(configuration.provider)),
                            configuration.model};
    // Both texts take the same three values in the order profile, service, model: A, B and C turn
    // the first into "已绑定：A · B · C".
    return {{"on", v.on},
            {"toggleEnabled", v.toggleEnabled},
            {"line", v.line == AIUnderstandingView::Line::bound  ? "bound"
                     : v.line == AIUnderstandingView::Line::none ? "none"
                                                                 : "testFirst"},
            {"bound", formatPlaceholders(l10n_.localized("已绑定：%@ · %@ · %@"), target)},
            {"confirmation",
             formatPlaceholders(l10n_.localized("目标是 %@ · %@ · %@。本机找不到时，按回车才会把这句话发过去；模型结果必须通过本机安全校验，仍要点结果才会打开。"),
                                target)}};
}

// The store's answer is dropped. The confirmation has to come before this call, as nothing here
// asks for it.
void AIUnderstandingPageModel::setCloudSemanticEnabled(bool enabled) {
    if (ai_) (void)ai_->setCloudSemanticEnabled(enabled);
}

}  // namespace tavrin::settings
