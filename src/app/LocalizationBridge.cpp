/*
 * Carries QML's texts to AppLocalization and back as UTF-8, and turns its language change into the
 * signal that re-evaluates bindings on revision.
 */
#include "app/LocalizationBridge.h"

#include "core/i18n/AppLocalization.h"

namespace tavrin {

LocalizationBridge::LocalizationBridge(AppLocalization& localization, QObject* parent)
    : QObject(parent), localization_(localization) {
    // The callback captures this, so it must not run once the bridge is gone.
    subscription_ = localization_.onLanguageChange([this] { Q_EMIT languageChanged(); });
}

QString LocalizationBridge::t(const QString& chinese) const {
    return QString::fromStdString(localization_.localized(chinese.toStdString()));
}

QString LocalizationBridge::composite(const QString& text) const {
    return QString::fromStdString(localization_.localizedComposite(text.toStdString()));
}

}  // namespace tavrin
