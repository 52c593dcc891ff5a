/*
 * Checks that values held in a C++ store can be read, followed and written from QML through the
 * bridge. A Store registers its observables and two computed values in a PropertyRegistry, a
 * PropertyMapBridge wraps that registry, and QML sees the bridge as the context property `store`.
 * One test follows changes from C++ into a QML binding, the other sends writes from QML back
 * towards the observables.
 */
#include "core/observation/PropertyRegistry.h"
#include "ui/bridge/PropertyMapBridge.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

// Members are destroyed in reverse order, so the registry goes before the observables bound to it.
struct Store {
    Observable<std::string> query{""};
    Observable<std::optional<std::string>> notice;
    Observable<std::int64_t> selectedIndex{0};
    Observable<bool> isSearching{false};
    PropertyRegistry registry;
    Store() {
        // The one property bound as writable, so the one QML may assign to.
        registry.bindWritable("query", query);
        registry.bind("notice", notice);
        registry.bind("selectedIndex", selectedIndex);
        registry.bind("isSearching", isSearching);
        registry.add("tags", [] { return toPropertyValue(std::vector<std::string>{"a", "b"}); });
        registry.add("record", [] { return toPropertyValue(nlohmann::json{{"count", 2}, {"name", "x"}}); });
    }
};

TEST(PropertyMapBridgeTest, ValuesAndChangesReachQml) {
    Store store;
    PropertyMapBridge bridge(store.registry);
    QQmlEngine engine;
    engine.rootContext()->setContextProperty("store", &bridge);
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQml
        QtObject {
            property string summary: store.query + "|" + (store.notice === undefined ? "none" : store.notice)
                                     + "|" + store.selectedIndex + "|" + store.isSearching
                                     + "|" + store.tags.join(",") + "|" + store.record.count + store.record.name
        })", QUrl());
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    // The unset notice reaches QML as undefined and so reads "none"; the empty query leaves
    // nothing before the first bar.
    EXPECT_EQ(object->property("summary").toString(), "|none|0|false|a,b|2x");

    store.query.set("wei");
    store.notice.set("保存好了");
    store.selectedIndex.set(3);
    // No event loop runs after the set calls, so the binding must have been updated before they
    // returned.
    EXPECT_EQ(object->property("summary").toString(), "wei|保存好了|3|false|a,b|2x");
}

TEST(PropertyMapBridgeTest, QmlWritesGoThroughTheRegistryAndRefusalsKeepTheValue) {
    Store store;
    PropertyMapBridge bridge(store.registry);
    QQmlEngine engine;
    engine.rootContext()->setContextProperty("store", &bridge);
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQml
        QtObject {
            function typeText() { store.query = "微信" }
            function writeReadOnly() { store.isSearching = true }
        })", QUrl());
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();

    QMetaObject::invokeMethod(object.get(), "typeText");
    EXPECT_EQ(store.query.get(), "微信");
    QMetaObject::invokeMethod(object.get(), "writeReadOnly");
    EXPECT_FALSE(store.isSearching.get());
    // The bridge's value is checked too, since QML reads that one and not the observable.
    EXPECT_EQ(bridge.value("isSearching").toBool(), false);
}

}  // namespace
}  // namespace tavrin

int main(int argc, char** argv) {
    // A QQmlEngine needs an application object, so this one spans the whole test run.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
