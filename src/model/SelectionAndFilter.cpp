/*
 * Moves the selected row, switches the filter over the ranked local results and announces the
 * selection. The rows on show and the selected index are separate pieces of state, so
 * selectedResult() checks the index against the current rows on each read. A filter change
 * rebuilds the rows from the ranked list, then looks for the old selection by its id, because
 * positions shift when rows drop out.
 */
#include "model/SearchAppModel.h"

#include <algorithm>

namespace tavrin {

namespace {

std::string_view kindLabel(SearchResultKind kind) {
    switch (kind) {
    case SearchResultKind::application: return "应用";
    case SearchResultKind::systemSetting: return "系统设置";
    case SearchResultKind::browserBookmark: return "书签";
    case SearchResultKind::file: return "文件";
    case SearchResultKind::folder: return "文件夹";
    case SearchResultKind::webAction: return "网页";
    case SearchResultKind::action: return "动作";
    case SearchResultKind::information: return "提示";
    }
    return "提示";
}

}  // namespace

void SearchAppModel::moveSelection(std::int64_t step) {
    const auto& rows = state_.results.get();
    if (rows.empty()) return;
    const auto last = static_cast<std::int64_t>(rows.size()) - 1;
    // Saturating: a huge step from the panel must not overflow.
    const std::int64_t current = state_.selectedIndex.get();
    // With five rows last is 4. From index 1, a step of 10 exceeds 4 - 1 and lands on 4, a step of
    // -3 is below -1 and lands on 0, and a step of 2 gives 3.
    std::int64_t target = step > last - current ? last : (step < -current ? 0 : current + step);
    target = std::clamp<std::int64_t>(target, 0, last);
    state_.selectedIndex.set(target);
    state_.hasUserAdjustedSelection = true;
    // Read after the index is written, so the intent context gets the id of the row now selected.
    auto selected = selectedResult();
    state_.intentSessionContext.mutate([&](IntentSessionContextV2& context) {
        context.selectedResultID = selected ? std::optional<std::string>(selected->id) : std::nullopt;
    });
    announceSelectedResult();
}

void SearchAppModel::announceSelectedResult() {
    auto selected = selectedResult();
    if (!selected) return;
    postAccessibilityAnnouncement(selected->title + (localization().isEnglish() ? ", " : "，") +
                                  localization().localizedInContext("结果种类", kindLabel(selected->kind)));
}

void SearchAppModel::setLocalResultFilter(LocalResultFilter filter) {
    if (!state_.canFilterLocalResults.get() || filter == state_.localResultFilter.get()) return;
    // Taken before the rows are replaced; afterwards the index could point at a different row.
    auto selected = selectedResult();
    state_.localResultFilter.set(filter);
    applyLocalResultFilter(selected ? std::optional<std::string>(selected->id) : std::nullopt);
}

void SearchAppModel::applyLocalResultFilter(const std::optional<std::string>& selectionID) {
    state_.results.set(apply(state_.localResultFilter.get(), state_.rankedLocalResults.get(), resultFilterLimits));
    // The first row is the fallback when no id is given or the filter removed that row.
    std::int64_t index = 0;
    if (selectionID) {
        const auto& rows = state_.results.get();
        auto found = std::find_if(rows.begin(), rows.end(), [&](const SearchResultItem& row) { return row.id == *selectionID; });
        if (found != rows.end()) index = found - rows.begin();
    }
    state_.selectedIndex.set(index);
}

std::size_t SearchAppModel::localResultCount(LocalResultFilter filter) const {
    // Counts the ranked list, not the filtered rows, so the figure does not depend on the active
    // filter.
    const auto& rows = state_.rankedLocalResults.get();
    return static_cast<std::size_t>(
        std::count_if(rows.begin(), rows.end(), [&](const SearchResultItem& row) { return keepsKind(filter, row.kind); }));
}

std::optional<SearchResultItem> SearchAppModel::selectedResult() const {
    const auto& rows = state_.results.get();
    const std::int64_t index = state_.selectedIndex.get();
    if (index < 0 || index >= static_cast<std::int64_t>(rows.size())) return std::nullopt;
    return rows[static_cast<std::size_t>(index)];
}

}  // namespace tavrin
