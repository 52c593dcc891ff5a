/*
 * Builds the tabs of the result-type bar from a panel state, and decides whether that state shows
 * its own bar or the one held from before. holdResultTypeBar() may rewrite the state's filter,
 * counts and empty-state flag, so it has to run before resultTypeTabs() reads them. The held bar
 * lives with the caller between calls.
 */
#include "panel/ResultTypeTab.h"

#include <algorithm>
#include <cstddef>

namespace tavrin {

std::string resultTypeTitle(LocalResultFilter filter) {
    switch (filter) {
    case LocalResultFilter::all: return "全部";
    case LocalResultFilter::applications: return "应用";
    case LocalResultFilter::files: return "文件";
    case LocalResultFilter::folders: return "文件夹";
    case LocalResultFilter::bookmarks: return "书签";
    }
    return "全部";
}

std::vector<ResultTypeTab> resultTypeTabs(const PanelViewState& state) {
    std::vector<ResultTypeTab> tabs;
    for (std::size_t i = 0; i < allLocalResultFilters.size(); ++i) {
        const LocalResultFilter filter = allLocalResultFilters[i];
        ResultTypeTab tab;
        tab.filter = filter;
        tab.title = resultTypeTitle(filter);
        tab.shortcutNumber = static_cast<int>(i) + 1;
        tab.isSelected = filter == state.localResultFilter;
        // Only a tab without rows that is not selected ends up disabled: a files count of 0
        // disables that tab unless it is the current filter.
        tab.hasResults = filter == LocalResultFilter::all || state.localResultCount(filter) > 0;
        tab.isEnabled = tab.hasResults || tab.isSelected;
        tab.tooltipFormat = tab.hasResults ? "%@（Alt+%d）" : "这次结果里没有%@";
        tabs.push_back(tab);
    }
    return tabs;
}

void holdResultTypeBar(PanelViewState& state, std::optional<HeldResultTypeBar>& held) {
    // Dereferences held, so it may run only after held was found set, and needs rowIDs sorted for
    // the binary search.
    const auto heldRow = [&](const SearchResultItem& row) {
        return std::ranges::binary_search(held->rowIDs, row.id);
    };
    const bool local = state.mode == SearchMode::local;
    const bool searchAhead =
        state.isSearching || (state.isSearchScheduled && state.query.find_first_not_of(" \t\r\n") != std::string::npos);
    // The order matters: held is tested first because heldRow reads it. all_of is true for an
    // empty list, which is why searchAhead must vouch for that case.
    const bool listHeld =
        held && local && (!state.results.empty() || searchAhead) && std::ranges::all_of(state.results, heldRow);
    // Once the state can filter and has presented its rows, its own bar wins even if all the rows
    // are old ones.
    if (listHeld && (!state.canFilterLocalResults || !state.hasPresentedLocalResults)) {
        state.canFilterLocalResults = true;
        state.localResultFilter = held->filter;
        state.localResultCounts = held->counts;
        state.keepsEmptyState = held->showedEmptyState && state.results.empty();
        return;
    }
    // This query's first answer listed nothing while the search goes on: the
    // empty state that showed stays until rows come or the search ends.
    state.keepsEmptyState = held && held->showedEmptyState && local && state.isSearching && state.results.empty();
    if (!state.canFilterLocalResults) {
        held.reset();
        return;
    }
    HeldResultTypeBar now{.rowIDs = {},
                          .filter = state.localResultFilter,
                          .counts = state.localResultCounts,
                          .showedEmptyState = state.results.empty() && (!state.isSearching || state.keepsEmptyState)};
    now.rowIDs.reserve(state.results.size());
    for (const SearchResultItem& row : state.results) now.rowIDs.push_back(row.id);
    // Keeps the order that heldRow's binary search depends on.
    std::ranges::sort(now.rowIDs);
    held = std::move(now);
}

}  // namespace tavrin
