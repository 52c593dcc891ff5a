// The general local search, the last step of the local source chain.
//
// Stages: the fast sources (applications on the catalog's executor, while
// the directory index, the settings panes and the bookmarks are looked up
// concurrently) are merged into a base list and published at once; then
// the on-device assistant and the file-name search start, and bookmarks and
// every file-name batch are merged in as they arrive. Each batch carries
// the provider's whole answer so far, so it replaces the previous batch's
// rows; the base list always comes first, bookmarks last, which decides
// which copy of a duplicate survives. A standard folder the query names
// ("下载", "documents") heads the base list when it can be offered; when it
// cannot, the feedback line says why it is missing.
//
// Tokens. `searchGeneration` belongs to the query, `localRetrievalGeneration`
// to one call (a second call for the same query takes a new one, so the
// first call's late lookups and batches stop writing). Every step after a
// suspension re-checks both tokens, the local mode and, inside the call,
// the task's cancellation before it touches any state.

#include "model/SearchAppModel.h"

#include "core/async/CurrentTask.h"
#include "core/results/ResultIdPrefix.h"
#include "core/stores/PersistenceKeys.h"
#include "core/stores/StandardResultOrder.h"
#include "model/BookmarkLookupMessages.h"
#include "model/LocalRetrievalLookups_p.h"
#include "model/ResultIdentity.h"
#include "model/RowPredicates_p.h"
#include "sources/files/NaturalLanguageLocalResolution.h"
#include "sources/files/StandardizedPath.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <unordered_set>
#include <utility>

namespace tavrin {

using model_detail::ChildLookup;
using model_detail::onExecutor;
using Rows = std::vector<SearchResultItem>;

namespace {

constexpr std::size_t applicationLimit = 30;
constexpr std::size_t settingsPaneLimit = 12;
constexpr std::size_t directoryIndexLimit = 40;
// Stored as is; the panel translates the feedback line when it shows it.
constexpr std::string_view unavailableStandardDirectory =
    "这个标准目录当前不可用，可能不在搜索范围内、已被排除、尚未创建或没有访问权限。";

ApplicationAliasDictionary applicationAliases(const SearchAppModel::AliasesByID& aliases) {
    return ApplicationAliasDictionary(aliases.begin(), aliases.end());
}

Rows concatenated(std::initializer_list<const Rows*> lists) {
    Rows rows;
    for (const Rows* list : lists) rows.insert(rows.end(), list->begin(), list->end());
    return rows;
}

}  // namespace

void SearchAppModel::keepChosenFolderReasons(Rows& indexRows) const {
    constexpr std::string_view suffix = DirectoryNameIndex::chosenFolderReasonSuffix;
    std::vector<std::string> chosen;
    for (const auto& url : services_.searchScopeStore->includedURLs()) {
        if (auto path = standardizedFilePath(url)) chosen.push_back(std::move(*path));
    }
    for (auto& row : indexRows) {
        if (!row.reason.ends_with(suffix)) continue;
        const auto path = row.url ? standardizedFilePath(*row.url) : std::nullopt;
        const bool inChosen = path && std::any_of(chosen.begin(), chosen.end(), [&](const std::string& folder) {
                                  return isPathWithin(*path, folder);
                              });
        if (!inChosen) row.reason.resize(row.reason.size() - suffix.size());
    }
}

bool SearchAppModel::isCurrentRetrieval(Uuid generation, Uuid retrievalGeneration) const {
    return state_.searchGeneration.get() == generation && state_.localRetrievalGeneration.get() == retrievalGeneration &&
           state_.mode.get() == SearchMode::local;
}

std::optional<NaturalLanguageLocalResolution> SearchAppModel::resolveStandardDirectory(std::string_view text) const {
    return NaturalLanguageLocalResolution::resolve(text, *services_.standardDirectoryProvider,
                                                   services_.searchScopeStore->includedURLs(),
                                                   services_.searchScopeStore->excludedPaths());
}

Task<void> SearchAppModel::performLocalSearch(std::string normalizedQuery, LocalNameSearchIntent intent, Uuid generation,
                                              bool allowsOnDeviceFileInterpretation, bool waitsForSpotlightFinal) {
    const CancellationToken token = co_await currentToken();
    if (state_.searchGeneration.get() != generation) co_return;
    if (state_.mode.get() != SearchMode::local || token.isCancelled()) co_return;
    const Uuid retrieval = Uuid::random();
    state_.localRetrievalGeneration.set(retrieval);
    auto checkpoint = [this, generation, retrieval, token] {
        return isCurrentRetrieval(generation, retrieval) && !token.isCancelled();
    };

    // Whether the on-device assistant reads this query as a file query.
    const bool hasFilter = intent.hasItemFilter();
    bool onDeviceFile = false;
    if (allowsOnDeviceFileInterpretation && !hasFilter && services_.onDeviceSearchAssistantStore->isEnabled() &&
        services_.onDeviceSearchAssistantStore->installedModelFiles()) {
        onDeviceFile = LocalNameSearchIntent::mentionedVideoExtension(normalizedQuery).has_value();
    }

    // A standard folder the query names, and its row when the folder can be
    // offered (in the search scope, not excluded, accessible).
    const bool forceOriginal = state_.forceOriginalLocalSearch.get();
    const bool namesFolder = NaturalLanguageLocalResolution::standardDirectory(normalizedQuery).has_value();
    std::optional<NaturalLanguageLocalResolution> resolution;
    if (!forceOriginal && !hasFilter) {
        resolution = resolveStandardDirectory(normalizedQuery);
    }

    // The lines above the list, and the sort the query asks for.
    std::optional<std::string> interpretation = intent.interpretation;
    if (!interpretation && resolution) interpretation = resolution->interpretation;
    state_.localSearchInterpretation.set(std::move(interpretation));
    state_.isLocalSearchBlocked.set(intent.blockingMessage.has_value());
    std::optional<std::string> feedback = intent.feedback ? intent.feedback : intent.blockingMessage;
    if (!feedback && namesFolder && !resolution && !forceOriginal) feedback = std::string(unavailableStandardDirectory);
    state_.localSearchFeedback.set(std::move(feedback));
    state_.canSearchOriginalLocalText.set((intent.offersOriginalSearch || resolution) && !forceOriginal);
    state_.localResultSort.set(intent.preferredResultSort());
    if (intent.blockingMessage) {
        state_.results.set({});
        state_.localDeterministicResults.set({});
        state_.localOnDeviceResults.set({});
        state_.selectedIndex.set(0);
        state_.isSearching.set(false);
        co_return;
    }
    state_.canFilterLocalResults.set(true);
    state_.isSearching.set(true);

    // The concurrent lookups.
    const AliasesByID aliases = services_.aliasStore->aliasesByID.get();
    auto weak = weakSelf();
    Executor& main = environment_.mainExecutor;
    auto index = ChildLookup::start(main, [weak, intent, aliases = hasFilter ? AliasesByID{} : aliases,
                                           terms = hasFilter ? intent.itemFilter->distinctNameTerms()
                                                             : std::vector<std::string>{}]() -> Task<Rows> {
        auto self = weak.lock();
        if (!self) co_return Rows{};
        const LocalItemFilter* filter = intent.itemFilter ? &*intent.itemFilter : nullptr;
        co_return co_await self->services_.directoryNameIndex->searchNames(intent.searchText, filter, aliases, terms,
                                                                           directoryIndexLimit);
    });
    auto panes = hasFilter ? ChildLookup::skipped()
                           : ChildLookup::start(main, [weak, text = intent.searchText]() -> Task<Rows> {
                                 auto self = weak.lock();
                                 if (!self) co_return Rows{};
                                 co_return co_await self->services_.systemSettingsCatalog->search(text, settingsPaneLimit);
                             });
    auto bookmarks = (hasFilter || onDeviceFile)
                         ? ChildLookup::skipped()
                         : ChildLookup::start(main, [weak, text = intent.searchText]() -> Task<Rows> {
                               auto self = weak.lock();
                               if (!self) co_return Rows{};
                               co_return co_await self->services_.browserBookmarkLibraryStore->search(text);
                           });

    // Applications, in this call while the lookups run.
    std::string applicationQuery = intent.keepsMatchingApplications ? normalizedQuery : intent.searchText;
    std::optional<std::string> openTarget;
    if (!hasFilter && !onDeviceFile && !forceOriginal && applicationQuery == normalizedQuery) {
        openTarget = LocalNameSearchIntent::openRequestTarget(normalizedQuery);
        if (openTarget) applicationQuery = *openTarget;
    }
    Rows applications;
    if (!onDeviceFile && (!hasFilter || intent.keepsMatchingApplications)) {
        ApplicationCatalog* catalog = services_.applicationCatalog.get();
        auto purposes = services_.userApplicationPurposeStore->matchingPurposes(applicationQuery);
        // Named before the await: g++ 12 mis-moves closures built inside a
        // co_await expression.
        auto inputs = std::make_shared<const std::pair<ApplicationAliasDictionary, PurposeMatches>>(
            applicationAliases(aliases), std::move(purposes));
        std::function<Rows()> search = [catalog, applicationQuery, inputs] {
            return catalog->search(applicationQuery, inputs->first, inputs->second, applicationLimit);
        };
        applications = co_await onExecutor<Rows>(*services_.applicationCatalogExecutor, std::move(search));
        if (openTarget && !applications.empty() && checkpoint()) {
            state_.localSearchInterpretation.set(
                localization().localizedComposite("已理解：打开「" + *openTarget + "」"));
        }
    }

    // Desktop entries among the file rows show as their applications.
    {
        ApplicationCatalog* catalog = services_.applicationCatalog.get();
        std::function<std::shared_ptr<const DesktopEntryRows>()> entries = [catalog] { return catalog->desktopEntryRows(); };
        desktopEntryRows_ = co_await onExecutor<std::shared_ptr<const DesktopEntryRows>>(
            *services_.applicationCatalogExecutor, std::move(entries));
    }
    Rows indexRows = co_await index.answer();
    desktopEntryRows_->apply(indexRows);
    keepChosenFolderReasons(indexRows);
    Rows paneRows = co_await panes.answer();
    if (!checkpoint()) {
        bookmarks.cancel();
        co_await bookmarks.answer();
        co_return;
    }
    const Rows folderRows = resolution ? Rows{resolution->result} : Rows{};
    Rows base = deduplicatedByIdentity(concatenated({&folderRows, &paneRows, &applications, &indexRows}));

    // Aliases of applications and of rows already found are not matched
    // again against file names.
    AliasesByID aliasSubset;
    if (!hasFilter) {
        ApplicationCatalog* catalog = services_.applicationCatalog.get();
        std::function<ApplicationCatalog::KeySet()> keys = [catalog] { return catalog->applicationPersistenceKeys(); };
        const auto installed =
            co_await onExecutor<ApplicationCatalog::KeySet>(*services_.applicationCatalogExecutor, std::move(keys));
        std::unordered_set<std::string> found;
        for (const Rows* list : {&applications, &indexRows}) {
            for (const auto& row : *list) found.insert(hashedPersistenceKey(row.id));
        }
        for (const auto& [key, names] : aliases) {
            if (!found.contains(key) && !installed->contains(key)) aliasSubset.emplace(key, names);
        }
        if (!checkpoint()) {
            bookmarks.cancel();
            co_await bookmarks.answer();
            co_return;
        }
    }

    state_.localDeterministicResults.set(base);
    state_.localOnDeviceResults.set({});
    co_await presentLocalResults(generation);
    if (!checkpoint()) {
        bookmarks.cancel();
        co_await bookmarks.answer();
        co_return;
    }

    // The on-device assistant, then the file-name search.
    if (onDeviceFile) {
        startOnDeviceFileInterpretation(normalizedQuery, intent, generation);
    } else if (!hasFilter && !resolution) {
        const bool directPane = std::any_of(base.begin(), base.end(), [](const SearchResultItem& row) {
            return row.id.starts_with(ResultIdPrefix::systemSetting) && row.confidence == SearchMatchConfidence::direct;
        });
        if (!directPane) startOnDeviceAppSuggestions(intent.searchText, generation, base);
    }
    if (waitsForSpotlightFinal) {
        co_await awaitSpotlightFinal(intent, aliasSubset, generation, retrieval, base);
    } else {
        startSpotlightNameSearch(intent, aliasSubset, generation, retrieval, base);
    }

    Rows bookmarkRows = co_await bookmarks.answer();
    if (checkpoint() && !bookmarkRows.empty()) {
        state_.localDeterministicResults.set(
            deduplicatedByIdentity(concatenated({&state_.localDeterministicResults.get(), &bookmarkRows})));
        co_await presentLocalResults(generation);
    } else if (checkpoint() && !hasFilter && !onDeviceFile && !state_.localSearchFeedback.get()) {
        // Bookmarks that could not be read may be what the user looks for.
        presentBookmarkReadFeedback();
    }
}

void SearchAppModel::startSpotlightNameSearch(const LocalNameSearchIntent& intent, const AliasesByID& aliases,
                                              Uuid generation, Uuid retrievalGeneration, Rows baseResults) {
    const auto nameTerms = intent.itemFilter ? intent.itemFilter->distinctNameTerms() : std::vector<std::string>{};
    auto weak = weakSelf();
    auto completion = [weak, generation, retrievalGeneration, intent,
                       base = std::make_shared<const Rows>(std::move(baseResults))](std::vector<IndexedItem> items,
                                                                                    bool isFinal) {
        if (auto self = weak.lock()) {
            self->handleSpotlightBatch(std::move(items), isFinal, generation, retrievalGeneration, intent, *base);
        }
    };
    services_.spotlight->search(intent.searchText, services_.searchScopeStore->includedURLs(),
                                services_.searchScopeStore->excludedPaths(),
                                intent.itemFilter ? &*intent.itemFilter : nullptr, aliases, nameTerms,
                                std::move(completion));
}

Task<void> SearchAppModel::awaitSpotlightFinal(const LocalNameSearchIntent& intent, const AliasesByID& aliases,
                                               Uuid generation, Uuid retrievalGeneration, Rows baseResults) {
    auto [continuation, waiter] = makeOneShot<void>();
    // One slot: an earlier waiter is released, never left suspended.
    if (auto previous = state_.spotlightFinalContinuation.get()) previous->resume();
    state_.spotlightFinalContinuation.set(std::move(continuation));
    startSpotlightNameSearch(intent, aliases, generation, retrievalGeneration, std::move(baseResults));
    // Ends with the final batch, the time-out or this task's cancellation,
    // whichever comes first; the others then find the wait over.
    co_await waiter.wait(environment_.clock, spotlightFinalWait);
    auto held = state_.spotlightFinalContinuation.get();
    if (held && held->isCompleted()) state_.spotlightFinalContinuation.set(std::nullopt);
}

void SearchAppModel::resumeSpotlightFinalContinuation() {
    auto held = state_.spotlightFinalContinuation.get();
    if (!held) return;
    state_.spotlightFinalContinuation.set(std::nullopt);
    held->resume();
}

void SearchAppModel::handleSpotlightBatch(std::vector<IndexedItem> items, bool isFinal, Uuid generation,
                                          Uuid retrievalGeneration, const LocalNameSearchIntent& intent,
                                          const Rows& baseResults) {
    if (!isCurrentRetrieval(generation, retrievalGeneration)) {
        if (isFinal) resumeSpotlightFinalContinuation();
        return;
    }
    Rows spotlightRows;
    spotlightRows.reserve(items.size());
    for (const auto& item : items) {
        if (auto row = spotlightResult(item, intent)) spotlightRows.push_back(std::move(*row));
    }
    if (desktopEntryRows_) desktopEntryRows_->apply(spotlightRows);
    Rows bookmarkRows;
    for (const auto& row : state_.localDeterministicResults.get()) {
        if (model_detail::isBookmarkRow(row)) bookmarkRows.push_back(row);
    }
    state_.localDeterministicResults.set(deduplicatedByIdentity(concatenated({&baseResults, &spotlightRows, &bookmarkRows})));
    if (!isFinal) presentProvisionalLocalResults(generation);

    auto weak = weakSelf();
    spawn(environment_.mainExecutor, [weak, generation, retrievalGeneration, isFinal, intent]() -> Task<> {
        auto self = weak.lock();
        if (!self) co_return;
        co_await self->presentLocalResults(generation, {}, {}, true);
        if (!isFinal) co_return;
        if (self->isCurrentRetrieval(generation, retrievalGeneration)) {
            self->state_.isSearching.set(false);
            self->startRelaxedSuggestionLookup(intent, generation, retrievalGeneration);
        }
        self->resumeSpotlightFinalContinuation();
    });
}

std::optional<SearchResultItem> SearchAppModel::spotlightResult(const IndexedItem& item,
                                                                const LocalNameSearchIntent& intent) const {
    auto score = intent.matchScore(item);
    if (!score && !intent.hasItemFilter()) score = services_.aliasStore->aliasMatch(item.id, intent.searchText);
    if (!score) return std::nullopt;
    SearchResultItem row;
    row.id = item.id;
    row.title = item.title;
    row.subtitle = parentFolderPath(item.url);
    row.kind = item.kind;
    row.reason = std::move(score->reason);
    row.url = item.url;
    row.score = score->value;
    row.confidence = score->confidence;
    row.contentModificationDate = item.contentModificationDate;
    row.lastUsedDate = item.lastUsedDate;
    return row;
}

}  // namespace tavrin
