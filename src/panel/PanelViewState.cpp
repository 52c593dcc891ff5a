#include "panel/PanelViewState.h"

#include <algorithm>
#include <cstddef>

namespace tavrin {

namespace {

bool isTrimmedSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

bool PanelViewState::isPanelExpanded() const {
    return !query.empty() || notice.has_value() || mode != SearchMode::local;
}

bool PanelViewState::isActionSearch() const {
    if (mode != SearchMode::local) return false;
    auto first = std::find_if_not(query.begin(), query.end(), isTrimmedSpace);
    return first != query.end() && *first == '>';
}

const SearchResultItem* PanelViewState::selectedResult() const {
    if (selectedIndex < 0 || static_cast<std::size_t>(selectedIndex) >= results.size()) return nullptr;
    return &results[static_cast<std::size_t>(selectedIndex)];
}

int PanelViewState::localResultCount(LocalResultFilter filter) const {
    return localResultCounts[static_cast<std::size_t>(filter)];
}

}  // namespace tavrin
