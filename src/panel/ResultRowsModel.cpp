/*
 * Turns search results into the strings and flags a list row shows, and tells the attached view
 * which places changed. update() compares the incoming rows with the stored ones, stores the new
 * state, drops the built row views and emits the matching model signals. data() then asks
 * presented() for a row, which builds it through presentRow() on first use and keeps it. A kept
 * view depends on the rows, the selection, the accent name and the language, so whatever changes
 * one of these must also clear presented_; for the language that is refreshAll().
 */
#include "panel/ResultRowsModel.h"

#include "core/i18n/AppLocalization.h"
#include "core/i18n/PlaceholderFormat.h"
#include "core/text/DisplayName.h"
#include "panel/FileIconImageProvider.h"
#include "panel/IconImageProvider.h"
#include "panel/ResultRowPresentation.h"

#include <algorithm>

namespace tavrin {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

// The format is looked up while its placeholders are still in it, so the key must be the exact
// Chinese format. The arguments go in as given and have to be localised by the caller.
std::string fill(const AppLocalization& l10n, const char* format, std::initializer_list<std::string> arguments) {
    std::vector<std::string> args(arguments);
    return formatPlaceholders(l10n.localized(format), args);
}

ResultRowView presentRow(const std::vector<SearchResultItem>& results, int index, int selectedIndex,
                         const AppLocalization& l10n, const QString& accentName) {
    // The index is not checked: it must lie in 0 to results.size() - 1. data() tests this for the
    // model's own calls; a direct caller of present() has to do so itself.
    const SearchResultItem& result = results[static_cast<std::size_t>(index)];
    const bool programText = isLocalisableKind(result.kind);
    ResultRowView row;
    row.id = q(result.id);
    // Names of real things come from other people's files: drawn on one
    // line, without control characters, in a direction of their own.
    const bool ownTitle = localisesTitle(result);
    const bool ownSubtitle = localisesSubtitle(result);
    // These two strings feed the accessible name, so names of real things go through spokenName()
    // here. The drawn title and subtitle below start again from the raw text with displayName().
    const std::string title = ownTitle ? l10n.localizedComposite(result.title) : spokenName(result.title);
    const std::string subtitle = ownSubtitle ? l10n.localizedComposite(result.subtitle) : spokenName(result.subtitle);
    const std::string spokenSubtitle = programText ? l10n.localizedComposite(result.subtitle) : subtitle;
    const std::string kind = l10n.localizedInContext(kindLabelContext, kindLabel(result.kind));
    const std::string reason = l10n.localizedJoined(result.reason);
    row.title = q(ownTitle ? title : displayName(result.title));
    row.subtitle = q(ownSubtitle ? subtitle : displayName(result.subtitle));
    row.kindLabel = q(kind);
    row.reason = q(reason);
    row.showsFileIcon = showsFileIcon(result);
    // The dereference of url relies on showsFileIcon() being true just for rows that have a file
    // URL. A symbol's address includes the accent name, which is why update() treats a new accent
    // as a change to every kept row.
    row.iconSource = row.showsFileIcon ? FileIconImageProvider::source(result.url->path(), result.kind == SearchResultKind::folder)
                                       : IconImageProvider::symbolSource(rowSymbol(result), accentName);
    row.isPinned = result.isPinned;
    // A selectedIndex that matches no row, such as -1, leaves every row unselected.
    row.isSelected = index == selectedIndex;
    row.startsSuggestionSection = startsSuggestionSection(results, index);
    row.accessibleName = q(fill(l10n, "%@，%@，%@，%@", {title, kind, spokenSubtitle, reason}));
    row.accessibleHint = q(fill(l10n, "按下以%@", {l10n.localized(primaryActionTitle(result))}));
    return row;
}

}  // namespace

ResultRowsModel::ResultRowsModel(const AppLocalization& localization, QObject* parent)
    : QAbstractListModel(parent), localization_(localization) {}

ResultRowView ResultRowsModel::present(const std::vector<SearchResultItem>& results, int index, int selectedIndex,
                                       const AppLocalization& localization, const QString& accentName) {
    return presentRow(results, index, selectedIndex, localization, accentName);
}

void ResultRowsModel::update(const std::vector<SearchResultItem>& results, int selectedIndex, const QString& accentName) {
    const int oldCount = count();
    const int newCount = static_cast<int>(results.size());
    // Places present both before and after the update. With 5 old rows and 3 new ones, places 0 to
    // 2 are compared and 3 to 4 are removed.
    const int kept = std::min(oldCount, newCount);
    const int previousSelection = selectedIndex_;
    const bool accentChanged = accentName != accentName_;
    // Which kept places show something new. A row's view also depends on
    // the row before it (the suggestion head), so a changed row touches
    // the next one too.
    std::vector<bool> changed(static_cast<std::size_t>(kept), false);
    bool previousChanged = false;
    for (int i = 0; i < kept; ++i) {
        const auto at = static_cast<std::size_t>(i);
        // The comparison has to run before results_ is overwritten below, or each row would equal
        // itself and no change would be announced.
        const bool rowChanged = !(results[at] == results_[at]);
        // True only where the selected state flips. When the selection moves from 1 to 3, rows 1
        // and 3 are touched; row 2 is unselected both times and is not.
        const bool selectionTouched = (i == previousSelection) != (i == selectedIndex);
        changed[at] = accentChanged || rowChanged || selectionTouched || previousChanged;
        previousChanged = rowChanged;
    }

    if (newCount < oldCount) {
        // The removed range is inclusive, 3 to 4 when 5 rows become 3. Both vectors shrink between
        // the begin and end calls, as Qt requires the row count to change there.
        beginRemoveRows({}, newCount, oldCount - 1);
        results_.resize(results.size());
        presented_.resize(results.size());
        endRemoveRows();
    }
    std::copy(results.begin(), results.begin() + kept, results_.begin());
    // Each built view is dropped, also for unchanged rows, and rebuilt from the new state when
    // next asked for. The selection and accent are stored before dataChanged is emitted, because a
    // view may call data() from within that signal.
    presented_.assign(results_.size(), std::nullopt);
    selectedIndex_ = selectedIndex;
    accentName_ = accentName;
    for (int i = 0; i < kept;) {
        if (!changed[static_cast<std::size_t>(i)]) {
            ++i;
            continue;
        }
        // Neighbouring changed places are merged into one signal: changes at 1, 2 and 4 are
        // announced as 1 to 2 and 4 to 4.
        int last = i;
        while (last + 1 < kept && changed[static_cast<std::size_t>(last + 1)]) ++last;
        Q_EMIT dataChanged(index(i), index(last));
        i = last + 1;
    }
    if (newCount > oldCount) {
        beginInsertRows({}, oldCount, newCount - 1);
        results_.insert(results_.end(), results.begin() + kept, results.end());
        // Adds empty slots for the new rows, keeping presented_ as long as results_; presented()
        // indexes it without a check.
        presented_.resize(results_.size());
        endInsertRows();
    }
    // Emitted last, so a binding that reads count finds the rows already in place.
    if (newCount != oldCount) Q_EMIT countChanged();
}

void ResultRowsModel::refreshAll() {
    presented_.assign(results_.size(), std::nullopt);
    // With no rows the last index would be -1, so nothing is emitted.
    if (count() > 0) Q_EMIT dataChanged(index(0), index(count() - 1));
}

const ResultRowView& ResultRowsModel::presented(int index) const {
    // The returned reference points into presented_ and holds only until update() or refreshAll()
    // changes that vector.
    auto& slot = presented_[static_cast<std::size_t>(index)];
    if (!slot) slot = presentRow(results_, index, selectedIndex_, localization_, accentName_);
    return *slot;
}

// A valid parent is itself a row, and rows of a flat list have no children.
int ResultRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant ResultRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
    const ResultRowView& row = presented(index.row());
    switch (role) {
    case IdRole: return row.id;
    case TitleRole: return row.title;
    case SubtitleRole: return row.subtitle;
    case KindLabelRole: return row.kindLabel;
    case ReasonRole: return row.reason;
    case IconSourceRole: return row.iconSource;
    case ShowsFileIconRole: return row.showsFileIcon;
    case PinnedRole: return row.isPinned;
    case SelectedRole: return row.isSelected;
    case SectionHeadRole: return row.startsSuggestionSection;
    case AccessibleNameRole: return row.accessibleName;
    case AccessibleHintRole: return row.accessibleHint;
    default: return {};
    }
}

QHash<int, QByteArray> ResultRowsModel::roleNames() const {
    return {{IdRole, "resultId"},         {TitleRole, "title"},
            {SubtitleRole, "subtitle"},   {KindLabelRole, "kindLabel"},
            {ReasonRole, "reason"},       {IconSourceRole, "iconSource"},
            {ShowsFileIconRole, "showsFileIcon"}, {PinnedRole, "pinned"},
            {SelectedRole, "selected"},   {SectionHeadRole, "sectionHead"},
            {AccessibleNameRole, "accessibleName"}, {AccessibleHintRole, "accessibleHint"}};
}

}  // namespace tavrin
