// Publishing local results. Every producer (the retrieval, the on-device
// assistant, the suggestions, the AI paths) writes only its own list and
// then asks for a presentation, which merges the lists, removes rows that
// denote the same thing, adds the usage bonus on the usage store's executor,
// marks and raises pins, sorts as the query asked and publishes through the
// result filter, keeping the row the user had selected.
//
// Of several full presentations that overlap (each leaves the main thread
// once, for the usage store), only the one started last publishes: each
// takes a fresh `localPresentationGeneration` and re-checks it, with the
// query's generation and the local mode, after the hop. A partial batch of
// the file-name search is published at once, in the standard order without
// the usage bonus; the full presentation that follows replaces it.

#include "model/SearchAppModel.h"

#include "core/stores/StandardResultOrder.h"
#include "model/LocalResultOrdering.h"
#include "model/ResultIdentity.h"

#include <string_view>
#include <unordered_map>
#include <utility>

namespace tavrin {

namespace {

using Rows = std::vector<SearchResultItem>;

// The three lists in this order, without repeated identities. The model
// keeps its lists, so only the rows that survive are copied.
Rows mergedLocalLists(const Rows& deterministic, const Rows& onDevice, const Rows& cloud) {
    const Rows* const lists[] = {&deterministic, &onDevice, &cloud};
    return deduplicatedByIdentity(lists);
}

// `ranked` with the rows of `shown` first, in their shown order (each
// taking its new content), then the rest in their ranked order.
Rows shownRowsFirst(Rows ranked, const Rows& shown) {
    if (shown.empty()) return ranked;
    std::unordered_map<std::string_view, std::size_t> position;
    for (std::size_t i = 0; i < ranked.size(); ++i) position.emplace(ranked[i].id, i);
    std::vector<bool> taken(ranked.size(), false);
    Rows rows;
    rows.reserve(ranked.size());
    for (const auto& row : shown) {
        const auto it = position.find(row.id);
        if (it == position.end() || taken[it->second]) continue;
        taken[it->second] = true;
        rows.push_back(std::move(ranked[it->second]));
    }
    for (std::size_t i = 0; i < ranked.size(); ++i) {
        if (!taken[i]) rows.push_back(std::move(ranked[i]));
    }
    return rows;
}

}  // namespace

Task<bool> SearchAppModel::presentLocalResults(Uuid generation, std::optional<Rows> cloudSemanticResults,
                                               std::function<bool()> isCurrent, bool addsBelowShownRows) {
    auto stillWanted = [&] {
        return state_.searchGeneration.get() == generation && state_.mode.get() == SearchMode::local &&
               (!isCurrent || isCurrent());
    };
    if (!stillWanted()) co_return false;
    const Uuid presentation = Uuid::random();
    state_.localPresentationGeneration.set(presentation);
    Rows merged = mergedLocalLists(state_.localDeterministicResults.get(), state_.localOnDeviceResults.get(),
                                   cloudSemanticResults ? *cloudSemanticResults : state_.localCloudSemanticResults.get());
    // The model outlives this await: every caller holds it strongly.
    Rows ranked = co_await services_.usageStore->applyUsage(std::move(merged), std::chrono::system_clock::now());
    if (state_.localPresentationGeneration.get() != presentation || !stillWanted()) co_return false;
    if (cloudSemanticResults) state_.localCloudSemanticResults.set(std::move(*cloudSemanticResults));
    publishRankedLocalResults(std::move(ranked), addsBelowShownRows);
    co_return true;
}

void SearchAppModel::presentProvisionalLocalResults(Uuid generation) {
    if (state_.searchGeneration.get() != generation || state_.mode.get() != SearchMode::local) return;
    Rows rows = mergedLocalLists(state_.localDeterministicResults.get(), state_.localOnDeviceResults.get(),
                                 state_.localCloudSemanticResults.get());
    publishRankedLocalResults(sortByScoreKindAndTitle(std::move(rows)), true);
}

void SearchAppModel::publishRankedLocalResults(Rows rows, bool addsBelowShownRows) {
    std::optional<std::string> keptSelection;
    if (state_.hasPresentedLocalResults.get()) {
        if (auto selected = selectedResult()) keptSelection = selected->id;
    }
    // Both callers hand over the rows in the standard result order, so the
    // pins need not sort them again.
    rows = services_.pinnedResultStore->applyPinsToOrderedRows(std::move(rows));
    sortLocalResults(rows, state_.localResultSort.get());
    if (addsBelowShownRows && state_.hasPresentedLocalResults.get() &&
        state_.localResultSort.get() == LocalResultSort::relevance) {
        rows = shownRowsFirst(std::move(rows), state_.rankedLocalResults.get());
    }
    state_.rankedLocalResults.set(std::move(rows));
    state_.hasPresentedLocalResults.set(true);
    applyLocalResultFilter(keptSelection);
}

std::chrono::system_clock::time_point SearchAppModel::localSortDate(const SearchResultItem& row) const {
    return tavrin::localSortDate(row, state_.localResultSort.get());
}

}  // namespace tavrin
