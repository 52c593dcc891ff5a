/*
 * Mirrors a PropertyRegistry into a QQmlPropertyMap and carries QML writes back. The constructor
 * copies every property once and then subscribes, so each announced change goes through refresh().
 * A QML write reaches updateValue(), which asks the registry and returns what the map should hold.
 * toVariant() and fromVariant() convert between the two value types, using JSON text for shapes
 * without a direct match.
 */
#include "core/observation/PropertyRegistry.h"
#include "ui/bridge/PropertyMapBridge.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QStringList>

namespace tavrin {

namespace {

QVariant jsonToVariant(const nlohmann::json& json) {
    // QJsonDocument holds an array or object at the top level, so the value travels inside a
    // one-element array: 5 becomes "[5]" and is taken out again at index 0.
    const QByteArray text = QByteArray::fromStdString(nlohmann::json::array({json}).dump());
    const QJsonDocument document = QJsonDocument::fromJson(text);
    return document.array().at(0).toVariant();
}

}  // namespace

PropertyMapBridge::PropertyMapBridge(PropertyRegistry& registry, QObject* parent)
    : QQmlPropertyMap(this, parent), registry_(registry) {
    for (const std::string& name : registry_.names()) refresh(name);
    changes_ = registry_.onChanged([this](const std::string& name) { refresh(name); });
}

void PropertyMapBridge::refresh(const std::string& name) {
    auto value = registry_.value(name);
    // insert() does not call updateValue(), so a registry change is not sent back as a write. An
    // absent value is inserted as an invalid QVariant, which keeps the key known to QML.
    insert(QString::fromStdString(name), value ? toVariant(*value) : QVariant());
}

QVariant PropertyMapBridge::updateValue(const QString& key, const QVariant& input) {
    const std::string name = key.toStdString();
    // The map stores whatever is returned here, so a refused write hands back the current value.
    if (!registry_.set(name, fromVariant(input))) return value(key);
    // Read back rather than echoing the input, so QML shows the value as the registry holds it.
    auto stored = registry_.value(name);
    return stored ? toVariant(*stored) : QVariant();
}

QVariant PropertyMapBridge::toVariant(const PropertyValue& value) {
    return std::visit(
        [](const auto& held) -> QVariant {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return {};
            } else if constexpr (std::is_same_v<T, std::string>) {
                return QString::fromStdString(held);
            } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
                QStringList list;
                for (const auto& text : held) list.append(QString::fromStdString(text));
                return list;
            } else if constexpr (std::is_same_v<T, nlohmann::json>) {
                return jsonToVariant(held);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                // std::int64_t is long on 64-bit Linux while qint64 is long long, so the type is
                // named to get a QVariant of the expected kind.
                return QVariant::fromValue<qint64>(held);
            } else {
                return QVariant::fromValue(held);
            }
        },
        value);
}

PropertyValue PropertyMapBridge::fromVariant(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return static_cast<std::int64_t>(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QString:
        return value.toString().toStdString();
    case QMetaType::QStringList: {
        std::vector<std::string> list;
        for (const QString& text : value.toStringList()) list.push_back(text.toStdString());
        return list;
    }
    default:
        break;
    }
    // Tested after the switch, so a null QString has already become empty text and not an absent
    // value.
    if (!value.isValid() || value.isNull()) return std::monostate{};
    const QJsonValue json = QJsonValue::fromVariant(value);
    const QByteArray text = QJsonDocument(QJsonArray{json}).toJson(QJsonDocument::Compact);
    // With exceptions off, a parse failure comes back as a discarded value, which the next line
    // turns into an absent one. A QVariantList of texts also takes this path and becomes a JSON
    // array, unlike a QStringList.
    auto parsed = nlohmann::json::parse(text.toStdString(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array() || parsed.empty()) return std::monostate{};
    return parsed[0];
}

}  // namespace tavrin
