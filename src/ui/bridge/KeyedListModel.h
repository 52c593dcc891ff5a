#pragma once
// A list model for QML whose rows are identified by a stable key (a result
// id). `setRows` moves the view from the old list to the new one with the
// fewest useful notifications: rows whose key vanished are removed, rows that
// kept their key are moved when their place changed and get one dataChanged
// only when a value differs, new keys are inserted. A row that stays where it
// is with equal values causes no signal, so selection, scrolling and delegate
// state survive a refresh of the same results.
//
// Roles are fixed at construction: `id` (the key) plus the names given.
// Keys must be unique within one list; a later duplicate is dropped.
// Main thread only.

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVector>

#include <vector>

namespace tavrin {

class KeyedListModel final : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    struct Row {
        QString id;
        QVector<QVariant> values;  // one per role name, in order
        bool operator==(const Row&) const = default;
    };

    explicit KeyedListModel(QVector<QByteArray> roleNames, QObject* parent = nullptr);

    void setRows(std::vector<Row> rows);
    const std::vector<Row>& rows() const { return rows_; }
    int count() const { return static_cast<int>(rows_.size()); }
    // Row index of a key, or -1.
    Q_INVOKABLE int indexOf(const QString& id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    void removeVanished(const std::vector<Row>& target);
    void placeRow(int index, Row row);

    QVector<QByteArray> roleNames_;
    std::vector<Row> rows_;
};

}  // namespace tavrin
