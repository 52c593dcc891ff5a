// Guesses offered when a search found nothing useful.
//
// Relaxed suggestions (local mode): a file query with a type or a place
// condition may miss a file only because of that condition. After the final
// file-name batch is published and no shown file or folder matches
// directly, the directory index and the file-name search are asked again
// without those two conditions, and at most three items whose names match
// but whose type or place differs are added, with a reason that says what
// differs.
//
// Content fallback (content mode): when the full-text search finds nothing,
// up to three files or folders whose names contain the text are shown.
//
// Both wait at most 2.5 s for the file-name search's final batch through a
// one-shot (the final batch and the time-out race; the later one finds the
// wait over and does nothing), and drop their work when the user typed on.

#include "model/SearchAppModel.h"

#include "core/async/CurrentTask.h"
#include "core/async/OneShot.h"
#include "core/async/Spawn.h"
#include "core/query/QueryCleanup.h"
#include "core/text/Graphemes.h"
#include "core/text/Matcher.h"
#include "core/text/PreparedSearchQuery.h"
#include "sources/files/StandardizedPath.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace tavrin {

namespace {

using Rows = std::vector<SearchResultItem>;

constexpr std::size_t relaxedRowLimit = 3;
constexpr std::size_t contentFallbackRowLimit = 3;
constexpr std::int64_t suggestionScore = 260;
constexpr std::size_t relaxedIndexLimit = 20;
constexpr std::size_t shortestContentFallbackQuery = 2;
constexpr std::string_view relaxedReasonPrefix = "名称相同 · ";
constexpr std::string_view contentFallbackReason = "正文没有命中 · 文件名包含这句";

bool isFileOrFolder(SearchResultKind kind) {
    return kind == SearchResultKind::file || kind == SearchResultKind::folder;
}

bool showsDirectFileOrFolder(const Rows& rows) {
    return std::any_of(rows.begin(), rows.end(), [](const SearchResultItem& row) {
        return isFileOrFolder(row.kind) && row.confidence == SearchMatchConfidence::direct;
    });
}

// A suggestion row for an item found by name.
SearchResultItem suggestionRow(const IndexedItem& item, std::string reason) {
    SearchResultItem row;
    row.id = item.id;
    row.title = item.title;
    row.subtitle = parentFolderPath(item.url);
    row.kind = item.kind;
    row.url = item.url;
    row.reason = std::move(reason);
    row.score = suggestionScore;
    row.confidence = SearchMatchConfidence::suggestion;
    row.contentModificationDate = item.contentModificationDate;
    row.lastUsedDate = item.lastUsedDate;
    return row;
}

}  // namespace

Task<std::vector<IndexedItem>> SearchAppModel::spotlightFinalItems(std::string query,
                                                                   std::optional<LocalItemFilter> filter) {
    auto [continuation, waiter] = makeOneShot<std::vector<IndexedItem>>();
    services_.spotlight->search(query, services_.searchScopeStore->includedURLs(),
                                services_.searchScopeStore->excludedPaths(), filter ? &*filter : nullptr, {}, {},
                                [continuation](std::vector<IndexedItem> items, bool isFinal) {
                                    if (isFinal) continuation.resume(std::move(items));
                                });
    // The time-out is not shortened by the caller's cancellation: the wait
    // observes a token nobody cancels.
    auto outcome = co_await waiter.wait(environment_.clock, spotlightFinalWait, CancellationToken());
    co_return outcome ? std::move(*outcome) : std::vector<IndexedItem>{};
}

Task<std::vector<IndexedItem>> SearchAppModel::relaxedSuggestionCandidates(std::string query,
                                                                           std::optional<LocalItemFilter> filter) {
    if (state_.relaxedSuggestionLookup) {
        co_return co_await state_.relaxedSuggestionLookup(std::move(query), filter ? &*filter : nullptr);
    }
    co_return co_await spotlightFinalItems(std::move(query), std::move(filter));
}

void SearchAppModel::startRelaxedSuggestionLookup(LocalNameSearchIntent intent, Uuid generation,
                                                  Uuid retrievalGeneration) {
    if (!intent.itemFilter) return;
    const LocalItemFilter& filter = *intent.itemFilter;
    if (!filter.allowedFileExtensions && filter.scopeRoots.empty()) return;
    if (showsDirectFileOrFolder(state_.results.get())) return;
    LocalItemFilter relaxed = filter.relaxed();
    state_.isLookingUpRelaxedSuggestions = true;
    auto weak = weakSelf();
    spawn(environment_.mainExecutor, [weak, intent, generation, retrievalGeneration, relaxed = std::move(relaxed),
                                      filter]() -> Task<> {
        auto self = weak.lock();
        if (!self) co_return;
        co_await self->runRelaxedSuggestionLookup(intent, generation, retrievalGeneration, relaxed, filter);
    });
}

Task<void> SearchAppModel::runRelaxedSuggestionLookup(LocalNameSearchIntent intent, Uuid generation,
                                                      Uuid retrievalGeneration, LocalItemFilter relaxedFilter,
                                                      LocalItemFilter filter) {
    const CancellationToken token = co_await currentToken();
    Rows indexRows = co_await services_.directoryNameIndex->searchNames(intent.searchText, &relaxedFilter, {},
                                                                        filter.distinctNameTerms(), relaxedIndexLimit);
    auto items = co_await relaxedSuggestionCandidates(intent.searchText, relaxedFilter);
    const bool current = isCurrentRetrieval(generation, retrievalGeneration) && !token.isCancelled();
    if (!current || showsDirectFileOrFolder(state_.results.get())) {
        finishRelaxedSuggestionLookup(generation);
        co_return;
    }

    // Candidates: the index's rows, then the name search's items that
    // answer every name condition.
    Rows candidates = std::move(indexRows);
    const std::optional<std::string_view> searchText =
        intent.searchText.empty() ? std::nullopt : std::optional<std::string_view>(intent.searchText);
    for (const auto& item : items) {
        auto match = filter.matchNameTerms(item.searchProfile, searchText);
        if (!match || match->confidence != SearchMatchConfidence::direct) continue;
        SearchResultItem row = suggestionRow(item, match->reason);
        row.score = match->value;
        row.confidence = SearchMatchConfidence::direct;
        candidates.push_back(std::move(row));
    }
    if (desktopEntryRows_) desktopEntryRows_->apply(candidates);

    std::unordered_set<std::string> seen;
    for (const auto& row : state_.results.get()) {
        if (row.url) {
            if (auto path = standardizedFilePath(*row.url)) seen.insert(*path);
        }
    }
    Rows added;
    for (const auto& candidate : candidates) {
        if (added.size() == relaxedRowLimit) break;
        if (candidate.confidence != SearchMatchConfidence::direct || !candidate.url) continue;
        auto path = standardizedFilePath(*candidate.url);
        if (!path || !seen.insert(*path).second) continue;
        auto reasons = filter.mismatchReasons(candidate.kind, &*candidate.url);
        if (!reasons) continue;
        SearchResultItem row = candidate;
        row.reason = std::string(relaxedReasonPrefix) + *reasons;
        row.score = suggestionScore;
        row.confidence = SearchMatchConfidence::suggestion;
        row.isPinned = false;
        row.action.reset();
        row.actionSystemImage.reset();
        row.isActionExecutable = true;
        row.actionFailureReason.reset();
        added.push_back(std::move(row));
    }
    if (!added.empty()) {
        state_.localDeterministicResults.mutate([&](Rows& rows) { rows.insert(rows.end(), added.begin(), added.end()); });
        co_await presentLocalResults(generation);
    }
    finishRelaxedSuggestionLookup(generation);
}

void SearchAppModel::finishRelaxedSuggestionLookup(Uuid) { state_.isLookingUpRelaxedSuggestions = false; }

void SearchAppModel::startContentNameFallbackLookup(std::string query, Uuid generation) {
    std::string cleaned = trimmingTrailingPunctuation(query).cleaned;
    if (graphemeCount(cleaned) < shortestContentFallbackQuery) return;
    auto weak = weakSelf();
    spawn(environment_.mainExecutor, [weak, cleaned = std::move(cleaned), generation]() -> Task<> {
        auto self = weak.lock();
        if (!self) co_return;
        co_await self->runContentNameFallback(cleaned, generation);
    });
}

Task<void> SearchAppModel::runContentNameFallback(std::string query, Uuid generation) {
    const CancellationToken token = co_await currentToken();
    auto items = co_await relaxedSuggestionCandidates(query, std::nullopt);
    if (state_.searchGeneration.get() != generation || state_.mode.get() != SearchMode::content ||
        token.isCancelled() || !state_.results.get().empty()) {
        co_return;
    }
    const auto prepared = PreparedSearchQuery::make(query);
    std::unordered_set<std::string> seen;
    Rows rows;
    for (const auto& item : items) {
        if (rows.size() == contentFallbackRowLimit) break;
        if (!isFileOrFolder(item.kind)) continue;
        auto path = standardizedFilePath(item.url);
        if (!path || !seen.insert(*path).second) continue;
        if (!matchScore(prepared, item.searchProfile)) continue;
        rows.push_back(suggestionRow(item, std::string(contentFallbackReason)));
    }
    if (rows.empty()) co_return;
    state_.results.set(std::move(rows));
    state_.selectedIndex.set(0);
}

}  // namespace tavrin
