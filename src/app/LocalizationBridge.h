#pragma once
// Localisation for QML: `L.t("中文")` for fixed texts, `L.composite(text)` for
// composed sentences. Bindings that add `L.revision` (an empty text that
// announces every change of interface language) re-evaluate when the
// language changes: `text: L.t("下一步") + L.revision`. Main thread only.

#include "core/observation/Subscription.h"

#include <QObject>
#include <QString>

namespace tavrin {

class AppLocalization;

class LocalizationBridge final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString revision READ revision NOTIFY languageChanged)
public:
    explicit LocalizationBridge(AppLocalization& localization, QObject* parent = nullptr);

    QString revision() const { return {}; }
    Q_INVOKABLE QString t(const QString& chinese) const;
    Q_INVOKABLE QString composite(const QString& text) const;

Q_SIGNALS:
    void languageChanged();

private:
    AppLocalization& localization_;
    Subscription subscription_;
};

}  // namespace tavrin
