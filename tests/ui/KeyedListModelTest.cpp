/*
 * Checks that a list model given a complete new set of rows works out the difference by key and
 * signals only that, without a reset. The tests fill a model through setRows and then compare its
 * ids, its signals or both. Where signals are counted, the spies are attached after the first
 * fill, so that only the second setRows shows in their counts.
 */
#include "ui/bridge/KeyedListModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <initializer_list>

namespace tavrin {
namespace {

std::vector<KeyedListModel::Row> rows(std::initializer_list<std::pair<const char*, const char*>> items) {
    std::vector<KeyedListModel::Row> result;
    // The inner braces hold one value per row, matching the single "title" role the models here
    // are built with.
    for (auto [id, title] : items) result.push_back({id, {QString(title)}});
    return result;
}

QStringList ids(const KeyedListModel& model) {
    QStringList list;
    // Role numbers are looked up by name, so the helper does not depend on their values.
    for (int i = 0; i < model.rowCount(); ++i) list << model.data(model.index(i), model.roleNames().key("id")).toString();
    return list;
}

struct Spies {
    explicit Spies(KeyedListModel& model)
        : inserted(&model, &QAbstractItemModel::rowsInserted),
          removed(&model, &QAbstractItemModel::rowsRemoved),
          moved(&model, &QAbstractItemModel::rowsMoved),
          changed(&model, &QAbstractItemModel::dataChanged),
          reset(&model, &QAbstractItemModel::modelReset) {}
    QSignalSpy inserted, removed, moved, changed, reset;
};

TEST(KeyedListModelTest, RefreshWithTheSameRowsSignalsNothing) {
    KeyedListModel model({"title"});
    // Attached while the model is still empty, so the first fill is checked too; Fatal aborts the
    // program on an inconsistency.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setRows(rows({{"app:a", "A"}, {"file:b", "B"}}));
    Spies spies(model);
    model.setRows(rows({{"app:a", "A"}, {"file:b", "B"}}));
    EXPECT_EQ(spies.inserted.count() + spies.removed.count() + spies.moved.count() + spies.changed.count(), 0);
}

TEST(KeyedListModelTest, MinimalChangesKeepRowIdentity) {
    KeyedListModel model({"title"});
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setRows(rows({{"a", "A"}, {"b", "B"}, {"c", "C"}, {"d", "D"}}));
    // A plain index would stay at row 2; a persistent one is updated by the model as rows move.
    QPersistentModelIndex c(model.index(2));
    Spies spies(model);

    // b vanishes, c moves to the front, d changes its title, e is new.
    model.setRows(rows({{"c", "C"}, {"a", "A"}, {"d", "D2"}, {"e", "E"}}));
    EXPECT_EQ(ids(model), (QStringList{"c", "a", "d", "e"}));
    // Without b the rows are a, c, d; one move gives c, a, d, and e is inserted at row 3.
    EXPECT_EQ(spies.removed.count(), 1);
    EXPECT_EQ(spies.moved.count(), 1);
    EXPECT_EQ(spies.inserted.count(), 1);
    EXPECT_EQ(spies.changed.count(), 1);
    EXPECT_EQ(spies.reset.count(), 0);
    EXPECT_EQ(c.row(), 0);  // the persistent index followed its row
    EXPECT_EQ(model.data(model.index(2), model.roleNames().key("title")).toString(), "D2");
}

TEST(KeyedListModelTest, DuplicateKeysKeepTheFirstRow) {
    KeyedListModel model({"title"});
    model.setRows(rows({{"a", "first"}, {"a", "second"}, {"b", "B"}}));
    EXPECT_EQ(ids(model), (QStringList{"a", "b"}));
    // Row 1, not 2: the dropped duplicate takes up no position.
    EXPECT_EQ(model.indexOf("b"), 1);
    model.setRows({});
    EXPECT_EQ(model.count(), 0);
}

}  // namespace
}  // namespace tavrin
