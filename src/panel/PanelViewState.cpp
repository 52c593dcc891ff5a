/*
 * Answers the questions the views put to a state, and fills in two of its fields by comparing a
 * fresh state with the one last drawn. holdCompactLook and reserveLeavingNotice change only
 * `state` and read `shown`; both clear their field first, so an old value never survives an early
 * return.
 */
#include "panel/PanelViewState.h"

#include <algorithm>
#include <cstddef>

namespace tavrin {

namespace {

bool isTrimmedSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

bool PanelViewState::isPanelExpanded() const {
    if (holdsCompactLook) return false;
    return !query.empty() || notice.has_value() || mode != SearchMode::local;
}

bool PanelViewState::isActionSearch() const {
    if (mode != SearchMode::local) return false;
    // Only leading blanks are skipped: "  >dark" is an action search, "a>b" is not.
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

namespace {

bool isBlankQuery(const std::string& text) { return std::all_of(text.begin(), text.end(), isTrimmedSpace); }

// Same ids in the same order; a row whose other fields changed still counts as the same.
bool listsSameRows(const std::vector<SearchResultItem>& a, const std::vector<SearchResultItem>& b) {
    return std::ranges::equal(a, b, [](const SearchResultItem& x, const SearchResultItem& y) { return x.id == y.id; });
}

}  // namespace

void holdCompactLook(PanelViewState& state, const PanelViewState& shown) {
    state.holdsCompactLook = false;
    // isPanelExpanded is false for a held state too, so the hold can carry over from one typed key
    // to the next.
    if (shown.isPanelExpanded()) return;
    const bool awaitsFirstAnswer = state.mode == SearchMode::local && !isBlankQuery(state.query) &&
                                   (state.isSearchScheduled || state.isSearching) && !state.hasPresentedLocalResults &&
                                   state.results.empty() && !state.showsSlowLoading;
    const bool opensForMore = state.notice || state.localSearchFeedback || state.calculation ||
                              state.calculationError || state.diagnosticReport || state.pendingAIContext ||
                              state.fileDetails || state.intentPhase != IntentPhase::idle;
    state.holdsCompactLook = awaitsFirstAnswer && !opensForMore;
}

void reserveLeavingNotice(PanelViewState& state, const PanelViewState& shown) {
    state.reservedNotice.reset();
    if (state.notice) return;
    // A place already kept is passed on, so it outlasts several updates while the search goes on.
    const std::optional<std::string>& leaving = shown.notice ? shown.notice : shown.reservedNotice;
    if (!leaving || state.results.empty() || !listsSameRows(state.results, shown.results)) return;
    if (state.mode != shown.mode) return;
    if (!state.isSearchScheduled && !state.isSearching) return;
    state.reservedNotice = leaving;
}

}  // namespace tavrin
