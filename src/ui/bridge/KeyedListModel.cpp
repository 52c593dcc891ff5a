/*
 * Turns a new list of keyed rows into the remove, insert, move and change notifications a Qt view
 * needs. setRows() drops duplicate keys, lets removeVanished() delete rows that are gone, then
 * calls placeRow() for each position from the top. rows_ is altered only between the matching
 * begin and end calls, so views stay in step with it.
 */
#include "ui/bridge/KeyedListModel.h"

#include <QSet>

namespace tavrin {

namespace {
constexpr int kIdRole = Qt::UserRole + 1;
}

KeyedListModel::KeyedListModel(QVector<QByteArray> roleNames, QObject* parent)
    : QAbstractListModel(parent), roleNames_(std::move(roleNames)) {}

// The list is flat: a valid parent is a row, and rows have no children.
int KeyedListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant KeyedListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    if (role == kIdRole) return row.id;
    // Undoes the numbering of roleNames(): the first value has role kIdRole + 1 and gives 0. A row
    // with fewer values than roles yields an invalid QVariant for the rest.
    const int value = role - kIdRole - 1;
    if (value < 0 || value >= row.values.size()) return {};
    return row.values[value];
}

QHash<int, QByteArray> KeyedListModel::roleNames() const {
    QHash<int, QByteArray> names{{kIdRole, "id"}};
    for (int i = 0; i < roleNames_.size(); ++i) names.insert(kIdRole + 1 + i, roleNames_[i]);
    return names;
}

int KeyedListModel::indexOf(const QString& id) const {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].id == id) return static_cast<int>(i);
    }
    return -1;
}

void KeyedListModel::setRows(std::vector<Row> rows) {
    const int before = count();
    QSet<QString> seen;
    std::erase_if(rows, [&seen](const Row& row) {
        if (seen.contains(row.id)) return true;
        seen.insert(row.id);
        return false;
    });
    // Must run first: placeRow() then finds only rows that belong in the new list, and none are
    // left over behind the last one placed.
    removeVanished(rows);
    for (std::size_t i = 0; i < rows.size(); ++i) placeRow(static_cast<int>(i), std::move(rows[i]));
    // Swapping one row for another leaves the count equal, so no signal is sent.
    if (count() != before) Q_EMIT countChanged();
}

void KeyedListModel::removeVanished(const std::vector<Row>& target) {
    QSet<QString> kept;
    for (const Row& row : target) kept.insert(row.id);
    // Walk from the end so indexes stay valid; remove contiguous runs at once.
    int end = count() - 1;
    while (end >= 0) {
        if (kept.contains(rows_[static_cast<std::size_t>(end)].id)) {
            --end;
            continue;
        }
        int start = end;
        while (start > 0 && !kept.contains(rows_[static_cast<std::size_t>(start - 1)].id)) --start;
        // With a, b, c, d and only a and d kept, this removes rows 1 to 2 in one step.
        beginRemoveRows({}, start, end);
        rows_.erase(rows_.begin() + start, rows_.begin() + end + 1);
        endRemoveRows();
        end = start - 1;
    }
}

void KeyedListModel::placeRow(int index, Row row) {
    const int current = [&] {
        // Rows before index are already in their final place, so the search starts there.
        for (int i = index; i < count(); ++i) {
            if (rows_[static_cast<std::size_t>(i)].id == row.id) return i;
        }
        return -1;
    }();
    if (current < 0) {
        beginInsertRows({}, index, index);
        rows_.insert(rows_.begin() + index, std::move(row));
        endInsertRows();
        return;
    }
    if (current != index) {
        // current is greater than index here, so the move goes upwards and Qt's destination row is
        // index itself, with no adjustment for the removed row.
        beginMoveRows({}, current, current, {}, index);
        auto moved = std::move(rows_[static_cast<std::size_t>(current)]);
        rows_.erase(rows_.begin() + current);
        rows_.insert(rows_.begin() + index, std::move(moved));
        endMoveRows();
    }
    Row& placed = rows_[static_cast<std::size_t>(index)];
    if (placed.values != row.values) {
        placed.values = std::move(row.values);
        Q_EMIT dataChanged(this->index(index), this->index(index));
    }
}

}  // namespace tavrin
