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

}  // namespace

Task<bool> SearchAppModel::presentLocalResults(Uuid generation, std::optional<Rows> cloudSemanticResults,
                                               std::function<bool()> isCurrent) {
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
    publishRankedLocalResults(std::move(ranked));
    co_return true;
}

void SearchAppModel::presentProvisionalLocalResults(Uuid generation) {
    if (state_.searchGeneration.get() != generation || state_.mode.get() != SearchMode::local) return;
    Rows rows = mergedLocalLists(state_.localDeterministicResults.get(), state_.localOnDeviceResults.get(),
                                 state_.localCloudSemanticResults.get());
    publishRankedLocalResults(sortByScoreKindAndTitle(std::move(rows)));
}

void SearchAppModel::publishRankedLocalResults(Rows rows) {
    std::optional<std::string> keptSelection;
    if (state_.hasPresentedLocalResults.get()) {
        if (auto selected = selectedResult()) keptSelection = selected->id;
    }
    // Both callers hand over the rows in the standard result order, so the
    // pins need not sort them again.
    rows = services_.pinnedResultStore->applyPinsToOrderedRows(std::move(rows));
    sortLocalResults(rows, state_.localResultSort.get());
    state_.rankedLocalResults.set(std::move(rows));
    state_.hasPresentedLocalResults.set(true);
    applyLocalResultFilter(keptSelection);
}

std::chrono::system_clock::time_point SearchAppModel::localSortDate(const SearchResultItem& row) const {
    return tavrin::localSortDate(row, state_.localResultSort.get());
}

}  // namespace tavrin
