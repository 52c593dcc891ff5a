#pragma once
// The palette's result rows for the QML list, keyed by result id. Each row
// carries what the row view draws, already decided and localised: texts
// (plain; the view never interprets markup), the kind label, the icon
// source, the selection, the suggestion head and the accessible texts.
//
// update() keeps the list's places: each place whose row, selection or
// suggestion head changed is announced as changed (a selection move
// touches two rows), places beyond the new count are removed and new ones
// inserted at the end; the model never resets, so the list view keeps its
// row items and redraws only what changed, with no empty list between two
// queries' rows. Row views are built on demand in data(), once per row until
// the row changes (a row view asks for each of its twelve roles), so a
// list of 10,000 rows costs only the rows the list view shows.
//
// Main thread only.

#include "core/results/SearchResultItem.h"

#include <QAbstractListModel>
#include <QString>

#include <optional>
#include <vector>

namespace tavrin {

class AppLocalization;

struct ResultRowView {
    QString id;
    QString title;
    QString subtitle;
    QString kindLabel;
    QString reason;
    QString iconSource;  // image provider address
    bool showsFileIcon = false;
    bool isPinned = false;
    bool isSelected = false;
    bool startsSuggestionSection = false;
    QString accessibleName;
    QString accessibleHint;

    bool operator==(const ResultRowView&) const = default;
};

class ResultRowsModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TitleRole,
        SubtitleRole,
        KindLabelRole,
        ReasonRole,
        IconSourceRole,
        ShowsFileIconRole,
        PinnedRole,
        SelectedRole,
        SectionHeadRole,
        AccessibleNameRole,
        AccessibleHintRole,
    };

    // `localization` must outlive the model.
    explicit ResultRowsModel(const AppLocalization& localization, QObject* parent = nullptr);

    // The view of row `index`; `accentName` is the current mode's tint ("#rrggbb").
    static ResultRowView present(const std::vector<SearchResultItem>& results, int index, int selectedIndex,
                                 const AppLocalization& localization, const QString& accentName);
    void update(const std::vector<SearchResultItem>& results, int selectedIndex, const QString& accentName);
    // Every row again (the interface language changed).
    void refreshAll();

    int count() const { return static_cast<int>(results_.size()); }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    const ResultRowView& presented(int index) const;

    const AppLocalization& localization_;
    std::vector<SearchResultItem> results_;
    mutable std::vector<std::optional<ResultRowView>> presented_;  // by row, built on demand
    int selectedIndex_ = 0;
    QString accentName_;
};

}  // namespace tavrin
