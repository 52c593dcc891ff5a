/*
 * Turns the panel state into a list of strips and one main region. AI mode is answered at once;
 * otherwise the strips are tested independently of each other, while the main region is the first
 * match in an ordered chain of checks.
 */
#include "panel/ContentLayout.h"

namespace tavrin {

namespace {

bool hasNoLocalQuery(const PanelViewState& state) {
    // An empty query has no such character either, so it counts as blank too.
    return state.mode == SearchMode::local &&
           state.query.find_first_not_of(" \t\n\r\v\f") == std::string::npos;
}

MainRegion mainRegion(const PanelViewState& state) {
    if (state.calculation) return MainRegion::calculation;
    if (state.calculationError) return MainRegion::calculationError;
    if (state.diagnosticReport) return MainRegion::diagnosticReport;
    // Nothing was asked (the palette is open only for a notice): no
    // "nothing found" under it.
    if (hasNoLocalQuery(state) && state.results.empty()) return MainRegion::blank;
    // Rows win over a running search: 3 rows while searching stay listed, and 0 rows give the
    // empty state once the search has stopped.
    if (!state.isSearching || !state.results.empty()) {
        return state.results.empty() ? MainRegion::emptyState : MainRegion::results;
    }
    if (state.showsSlowLoading) return MainRegion::searchingStatus;
    // Reached while a search runs with no rows and is not yet marked slow.
    return state.keepsEmptyState ? MainRegion::emptyState : MainRegion::blank;
}

}  // namespace

ContentLayout contentLayout(const PanelViewState& state) {
    if (state.mode == SearchMode::ai) return {{}, MainRegion::conversation};
    ContentLayout layout;
    // The calls below append in display order, so moving one moves its strip on screen.
    auto add = [&](bool shown, ContentStrip strip) {
        if (shown) layout.strips.push_back(strip);
    };
    add(state.mode == SearchMode::web, ContentStrip::webEngine);
    add(state.canFilterLocalResults, ContentStrip::resultTypeBar);
    add(state.localSearchInterpretation.has_value(), ContentStrip::interpretation);
    add(state.localSearchFeedback.has_value(), ContentStrip::feedback);
    add(state.notice || state.reservedNotice, ContentStrip::notice);
    add(state.intentPhase != IntentPhase::idle, ContentStrip::intentPlan);
    add(state.isCloudSemanticEnhancementEligible, ContentStrip::cloudUnderstanding);
    layout.main = mainRegion(state);
    return layout;
}

}  // namespace tavrin
