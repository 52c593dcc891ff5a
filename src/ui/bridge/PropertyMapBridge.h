#pragma once
// The one adapter between our observable models and QML: shows every
// property of a PropertyRegistry as a QML property of the same name, so a new
// property needs no Qt code of its own.
//
//   - values convert as: absent → undefined, bool, integer (qint64), double,
//     text (QString), list of texts (QStringList), JSON → QVariant of the
//     matching JS shape;
//   - a change announced by the registry updates the QML value (bindings
//     re-evaluate);
//   - a QML write to a writable property goes through the registry's setter;
//     a refused write (read-only name, wrong shape) keeps the old value.
//
// The registry must outlive the bridge. Main thread only. (The registry is
// only declared here, so this header can follow Qt's headers even where Qt's
// "emit" keyword is on.)

#include "core/observation/PropertyValue.h"
#include "core/observation/Subscription.h"

#include <QQmlPropertyMap>
#include <QVariant>

namespace tavrin {

class PropertyRegistry;

class PropertyMapBridge final : public QQmlPropertyMap {
    Q_OBJECT
public:
    explicit PropertyMapBridge(PropertyRegistry& registry, QObject* parent = nullptr);

    static QVariant toVariant(const PropertyValue& value);
    static PropertyValue fromVariant(const QVariant& value);

protected:
    QVariant updateValue(const QString& key, const QVariant& input) override;

private:
    void refresh(const std::string& name);

    PropertyRegistry& registry_;
    Subscription changes_;
};

}  // namespace tavrin
