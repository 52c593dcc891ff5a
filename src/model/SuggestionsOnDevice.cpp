// The on-device assistant's share of a local search: application
// suggestions when few direct matches were found, the reading of a query
// that names a video format as a file query, and the warm-up. Each runs as
// a task on the main executor that holds the model weakly; the catalog and
// the assistant do their work on their own executors, and every answer is
// written only while its query and the local mode are current. An
// assistant error never stops a search: the rows stay and the store shows
// a downgrade notice.

#include "model/SearchAppModel.h"

#include "ai/ondevice/OnDeviceQueryGate.h"
#include "core/async/CurrentTask.h"
#include "core/async/Spawn.h"
#include "model/LocalRetrievalLookups_p.h"
#include "sources/files/StandardizedPath.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <utility>

namespace tavrin {

using Rows = std::vector<SearchResultItem>;

namespace {

constexpr std::size_t suggestionLimit = 3;
constexpr std::size_t directRowsWithoutSuggestions = 8;
constexpr std::string_view suggestionReason = "本机 AI 建议：用途描述相近";

SearchResultItem suggestionRow(const OnDeviceSearchSuggestion& suggestion) {
    SearchResultItem row;
    row.id = suggestion.candidate.id;
    row.title = suggestion.candidate.title;
    row.url = suggestion.candidate.url;
    row.subtitle = row.url ? parentFolderPath(*row.url) : std::string();
    row.kind = SearchResultKind::application;
    row.reason = std::string(suggestionReason);
    // Computed in single precision: 0.86 gives 450 and 1.0 gives 589.
    const float offset = (static_cast<float>(suggestion.similarity) - 0.8f) * 1000.0f;
    // trunc() rounds toward zero and the offset may be negative, so 390 is the score at similarity
    // 0.8 and weaker matches fall below it: 0.75 gives an offset of about -50 and a score of 340.
    row.score = 390 + static_cast<std::int64_t>(std::trunc(offset));
    row.confidence = SearchMatchConfidence::suggestion;
    return row;
}

// The catalog's candidates, built on its executor. The closure is named
// before the await: g++ 12 mis-moves closures built inside a co_await.
Task<std::vector<OnDeviceApplicationCandidate>> applicationCandidates(Executor& executor, ApplicationCatalog* catalog,
                                                                     const SearchAppModel::AliasesByID& aliases) {
    // The closure may run on another executor after this function has returned, so it must not
    // refer to aliases. It owns a shared copy, which also lets std::function be copied without
    // copying the dictionary. The catalog stays a bare pointer and has to outlive the work.
    auto dictionary = std::make_shared<const ApplicationAliasDictionary>(aliases.begin(), aliases.end());
    std::function<std::vector<OnDeviceApplicationCandidate>()> work = [catalog, dictionary] {
        return catalog->onDeviceCandidates(*dictionary);
    };
    return model_detail::onExecutor<std::vector<OnDeviceApplicationCandidate>>(executor, std::move(work));
}

}  // namespace

// Changes no state until the tests have passed. An assistant that is off, missing model files,
// enough direct rows or an unsuitable query each end the attempt silently and leave the search as
// it was.
void SearchAppModel::startOnDeviceAppSuggestions(std::string query, Uuid generation, const Rows& deterministicResults) {
    auto* store = services_.onDeviceSearchAssistantStore.get();
    if (!store->isEnabled()) return;
    auto files = store->installedModelFiles();
    if (!files) return;
    const auto direct = std::count_if(deterministicResults.begin(), deterministicResults.end(), [](const auto& row) {
        return row.confidence == SearchMatchConfidence::direct;
    });
    // Seven direct rows still let the assistant run; eight end the attempt before a task is
    // spawned.
    if (static_cast<std::size_t>(direct) >= directRowsWithoutSuggestions) return;
    if (!isEligibleOnDeviceQuery(query)) return;
    AliasesByID aliases = services_.aliasStore->aliasesByID.get();
    // Raised only after the last early return, because none of those returns would lower it again;
    // the task does that once its answer is presented or has failed.
    state_.isOnDeviceAssistantSearching.set(true);
    auto weak = weakSelf();
    // The closure owns its query, aliases and model files and locks the model only when it starts.
    // From then on self keeps the model alive across the awaits.
    state_.onDeviceSearchTask.set(spawn(environment_.mainExecutor, [weak, aliases = std::move(aliases),
                                                                    query = std::move(query), files = *files,
                                                                    generation]() -> Task<> {
        auto self = weak.lock();
        if (!self) co_return;
        co_await self->runOnDeviceApplicationSuggestions(aliases, query, files, generation);
    }));
}

Task<void> SearchAppModel::runOnDeviceApplicationSuggestions(AliasesByID aliases, std::string query,
                                                             OnDeviceSearchModelFiles files, Uuid generation) {
    const CancellationToken token = co_await currentToken();
    ApplicationCatalog* catalog = services_.applicationCatalog.get();
    auto candidates = co_await applicationCandidates(*services_.applicationCatalogExecutor, catalog, aliases);
    auto answer = co_await services_.onDeviceSearchAssistant->suggestApplications(query, std::move(candidates), files,
                                                                                  suggestionLimit);
    // Read after both awaits, since the user may have typed or changed mode during either. Leaving
    // at the next line keeps the flag and the handle as they are, because they may already belong
    // to a newer search's task.
    const bool current = state_.searchGeneration.get() == generation && state_.mode.get() == SearchMode::local;
    if (token.isCancelled() || !current) co_return;
    if (!answer) {
        state_.isOnDeviceAssistantSearching.set(false);
        state_.onDeviceSearchTask.set(TaskHandle());
        services_.onDeviceSearchAssistantStore->reportAutomaticDowngrade(answer.error());
        co_return;
    }
    // An answer with no suggestions still stores an empty list, so rows from an earlier answer do
    // not linger there.
    Rows rows;
    for (const auto& suggestion : *answer) rows.push_back(suggestionRow(suggestion));
    state_.localOnDeviceResults.set(std::move(rows));
    co_await presentLocalResults(generation);
    // presentLocalResults() is a suspension point too, so the query is tested again before the
    // shared flag and handle are cleared; without this, an outdated task could wipe those of its
    // successor.
    if (state_.searchGeneration.get() == generation && state_.mode.get() == SearchMode::local) {
        state_.isOnDeviceAssistantSearching.set(false);
        state_.onDeviceSearchTask.set(TaskHandle());
    }
}

// Shares the searching flag and task handle with the application suggestions, but tests neither
// row count nor query: the caller decides that the query suits. The intent travels along as the
// fallback for an answer that brings none.
void SearchAppModel::startOnDeviceFileInterpretation(std::string normalizedQuery, LocalNameSearchIntent intent,
                                                     Uuid generation) {
    auto* store = services_.onDeviceSearchAssistantStore.get();
    if (!store->isEnabled()) return;
    auto files = store->installedModelFiles();
    if (!files) return;
    state_.isOnDeviceAssistantSearching.set(true);
    auto weak = weakSelf();
    state_.onDeviceSearchTask.set(spawn(environment_.mainExecutor, [weak, query = std::move(normalizedQuery),
                                                                    files = *files, generation,
                                                                    intent = std::move(intent)]() -> Task<> {
        auto self = weak.lock();
        if (!self) co_return;
        co_await self->runOnDeviceFileInterpretation(query, files, generation, intent);
    }));
}

Task<void> SearchAppModel::runOnDeviceFileInterpretation(std::string query, OnDeviceSearchModelFiles files,
                                                         Uuid generation, LocalNameSearchIntent intent) {
    const CancellationToken token = co_await currentToken();
    auto answer = co_await services_.onDeviceSearchAssistant->interpretFileQuery(query, files);
    const bool current = state_.searchGeneration.get() == generation && state_.mode.get() == SearchMode::local;
    if (token.isCancelled() || !current) co_return;
    // Cleared before the search is awaited, with no suspension since the check above. Done
    // afterwards, it could overwrite what a newer task had stored in the same two fields.
    state_.isOnDeviceAssistantSearching.set(false);
    state_.onDeviceSearchTask.set(TaskHandle());
    if (!answer) services_.onDeviceSearchAssistantStore->reportAutomaticDowngrade(answer.error());
    // Three outcomes meet here. An interpretation supplies its own intent; an empty answer keeps
    // the caller's intent silently; an error keeps it as well, after the notice. The search below
    // runs in each case.
    LocalNameSearchIntent next = (answer && *answer) ? (*answer)->intent : std::move(intent);
    co_await performLocalSearch(std::move(query), std::move(next), generation, false, false);
}

// Replaces a running warm-up instead of adding a second. The cancel comes before the tests, so a
// call made after the assistant was switched off or its files were removed also stops the old run.
void SearchAppModel::startOnDeviceWarmUp() {
    state_.onDeviceWarmupTask.get().cancel();
    auto* store = services_.onDeviceSearchAssistantStore.get();
    if (!store->isEnabled()) return;
    auto files = store->installedModelFiles();
    if (!files) return;
    AliasesByID aliases = services_.aliasStore->aliasesByID.get();
    auto weak = weakSelf();
    state_.onDeviceWarmupTask.set(
        spawn(environment_.mainExecutor, [weak, aliases = std::move(aliases), files = *files]() -> Task<> {
            auto self = weak.lock();
            if (!self) co_return;
            co_await self->runOnDeviceWarmup(aliases, files);
        }));
}

Task<void> SearchAppModel::runOnDeviceWarmup(AliasesByID aliases, OnDeviceSearchModelFiles files) {
    const CancellationToken token = co_await currentToken();
    ApplicationCatalog* catalog = services_.applicationCatalog.get();
    auto candidates = co_await applicationCandidates(*services_.applicationCatalogExecutor, catalog, aliases);
    auto outcome = co_await services_.onDeviceSearchAssistant->warmUp(std::move(candidates), files);
    // A warm-up belongs to no query, so there is no generation to test. A cancelled run must leave
    // the handle alone, because startOnDeviceWarmUp() may have stored its replacement there, and
    // it reports no error either.
    if (token.isCancelled()) co_return;
    state_.onDeviceWarmupTask.set(TaskHandle());
    if (!outcome) services_.onDeviceSearchAssistantStore->reportAutomaticDowngrade(outcome.error());
}

}  // namespace tavrin
