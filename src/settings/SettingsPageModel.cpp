/*
 * Shared base of the page models: refresh() converts the subclass's build() result, stores it and
 * announces it, also on a language change. The constructor only subscribes, since build() is
 * virtual; subclasses call refresh() once set up.
 */
#include "settings/SettingsPageModel.h"

#include "core/i18n/AppLocalization.h"
#include "core/i18n/PlaceholderFormat.h"
#include "ui/bridge/PropertyMapBridge.h"

#include <array>

namespace tavrin::settings {

SettingsPageModel::SettingsPageModel(AppLocalization& localization) : l10n_(localization) {
    subscriptions_.push_back(l10n_.onLanguageChange([this] { refresh(); }));
}

SettingsPageModel::~SettingsPageModel() = default;

void SettingsPageModel::refresh() {
    view_ = PropertyMapBridge::toVariant(PropertyValue(std::in_place_type<nlohmann::json>, build()));
    // Emitted after view_ is replaced, so listeners read the new view.
    Q_EMIT viewChanged();
}

nlohmann::json SettingsPageModel::composed(const std::optional<std::string>& text) const {
    return text ? nlohmann::json(l10n_.localizedComposite(*text)) : nlohmann::json(nullptr);
}

std::string SettingsPageModel::countText(std::string_view format, std::int64_t count) const {
    return formatPlaceholders(l10n_.localized(format), std::array{numberText(count)});
}

}  // namespace tavrin::settings
