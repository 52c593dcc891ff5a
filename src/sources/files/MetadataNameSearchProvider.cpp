/*
 * Runs one name search at a time through the metadata engine and delivers an optional early batch
 * and one final batch. `search` turns the query, aliases, terms and filter into an engine query,
 * and results gather in the run's `hits` under its mutex. Timed attempts and engine notices call
 * `deliverPartial`; the end of the engine run calls `finish` and the deadline calls `expire`. Both
 * of these clear `active`, so whichever comes first ends the search and jobs still queued do
 * nothing. The static helpers build the query and touch no shared state.
 */
#include "sources/files/MetadataNameSearchProvider.h"

#include "core/async/CancellationSource.h"
#include "core/query/QueryCleanup.h"
#include "core/text/Graphemes.h"
#include "core/text/Matcher.h"
#include "core/text/PreparedSearchQuery.h"
#include "sources/files/LocalItemFilter.h"
#include "sources/files/MetadataSearchRun_p.h"
#include "sources/files/NameResultConversion.h"
#include "sources/files/SearchLocations.h"

#include <algorithm>
#include <mutex>

namespace tavrin {

namespace {

using platform::FileMetadataHit;
using platform::FileMetadataQuery;
using platform::FileMetadataSort;

constexpr std::size_t maxNameAlternatives = 32;
constexpr std::size_t partialLimit = 8;
constexpr std::size_t finalLimit = 250;
// Attempts are numbered from 0, so 17 allows 18 of them: nominally the first at 20 ms and the last
// at 20 + 17 * 10 = 190 ms.
constexpr int lastPartialAttempt = 17;
constexpr auto firstAttemptDelay = std::chrono::milliseconds(20);
constexpr auto attemptInterval = std::chrono::milliseconds(10);
constexpr auto finalDeadline = std::chrono::milliseconds(1800);
constexpr int aliasScoreFloor = 800;

bool aliasMatches(const PreparedSearchQuery& query, std::string_view alias) {
    const auto score = matchScore(query, SearchTextProfile::forName(alias));
    return score && score->value >= aliasScoreFloor;
}

}  // namespace

// One search. `conversion.filter` points into this object, so a run must stay where it was made;
// it lives behind a shared pointer and is not copied or moved.
struct MetadataNameSearchProvider::Run {
    FileMetadataQuery query;
    std::optional<LocalItemFilter> filter;
    NameResultConversion conversion;  // its filter points at `filter`
    Completion completion;
    CancellationSource cancellation;
    std::mutex mutex;
    std::vector<FileMetadataHit> hits;  // guarded by `mutex`
    bool partialDelivered = false;
    std::vector<IndexedItem> lastDelivered;
    Timer attempt;
    Timer deadline;

    // Hands out a copy, so sorting and converting happen without holding the lock that incoming
    // batches need.
    std::vector<FileMetadataHit> gatheredHits() {
        std::lock_guard lock(mutex);
        return hits;
    }
};

struct MetadataNameSearchProvider::State {
    Executor* mainExecutor = nullptr;
    Clock* clock = nullptr;
    std::shared_ptr<Run> active;

    // Does nothing when no run is active. Clearing `active` is what silences jobs already posted,
    // which cancelling the timers does not take back.
    void teardown() {
        if (!active) return;
        active->cancellation.cancel();
        active->attempt.cancel();
        active->deadline.cancel();
        active.reset();
    }

    // The early batch, once per search, when the conversion yields items.
    void deliverPartial(const std::shared_ptr<Run>& run) {
        if (active != run || run->partialDelivered) return;
        const auto hits = run->gatheredHits();
        if (hits.empty()) return;
        NameResultConversion conversion = run->conversion;
        conversion.limit = partialLimit;
        auto items = indexedItems(hits, conversion);
        // The conversion may drop every hit. The flag then stays unset, so a later attempt or
        // batch tries again with what has gathered by then.
        if (items.empty()) return;
        run->partialDelivered = true;
        // Kept for `expire`, which repeats this batch as the final answer if the engine is too
        // slow.
        run->lastDelivered = items;
        run->attempt.cancel();
        // The stored completion must stay in place, because `finish` or `expire` calls it again
        // for the final batch.
        const Completion completion = run->completion;
        completion(std::move(items), false);
    }

    void attempt(const std::shared_ptr<Run>& run, int number) {
        if (active != run) return;
        deliverPartial(run);
        // The completion called just above may have started another search; the delivered flag
        // then keeps this old run from scheduling more attempts.
        if (run->partialDelivered || number + 1 > lastPartialAttempt) return;
        scheduleAttempt(run, number + 1, attemptInterval);
    }

    void scheduleAttempt(const std::shared_ptr<Run>& run, int number, Clock::Duration delay) {
        run->attempt = clock->schedule(clock->now() + delay, onMain(run, [number](State& state, const auto& r) {
                                           state.attempt(r, number);
                                       }));
    }

    // A failed engine run ends with an empty final batch, even when an early batch was delivered.
    void finish(const std::shared_ptr<Run>& run, bool failed) {
        if (active != run) return;
        std::vector<IndexedItem> items;
        if (!failed) {
            auto hits = run->gatheredHits();
            // The early batch is converted in arrival order; only here are the hits put in the
            // query's order.
            sortHits(hits, run->query.sort);
            NameResultConversion conversion = run->conversion;
            conversion.limit = finalLimit;
            items = indexedItems(hits, conversion);
        }
        const Completion completion = run->completion;
        // Done before the completion, so a search started from inside it is not torn down here.
        teardown();
        completion(std::move(items), true);
    }

    // Hits gathered since the early batch are not converted; without an early batch the final
    // answer is empty.
    void expire(const std::shared_ptr<Run>& run) {
        if (active != run) return;
        auto items = std::move(run->lastDelivered);
        const Completion completion = run->completion;
        teardown();
        completion(std::move(items), true);
    }

    // A job that runs `step` on the main executor while this state and the
    // run still exist.
    template <class Step>
    std::function<void()> onMain(const std::shared_ptr<Run>& run, Step step) {
        // Weak pointers keep a queued job from prolonging the life of the state or the run; they
        // are locked on the main executor, just before the step.
        return [weakState = weakSelf, weakRun = std::weak_ptr<Run>(run), main = mainExecutor, step] {
            main->post([weakState, weakRun, step] {
                auto state = weakState.lock();
                auto held = weakRun.lock();
                if (state && held) step(*state, held);
            });
        };
    }

    std::weak_ptr<State> weakSelf;
};

MetadataNameSearchProvider::MetadataNameSearchProvider(Options options)
    : options_(std::move(options)), state_(std::make_shared<State>()) {
    state_->mainExecutor = options_.mainExecutor;
    state_->clock = options_.clock;
    state_->weakSelf = state_;
}

MetadataNameSearchProvider::~MetadataNameSearchProvider() { state_->teardown(); }

void MetadataNameSearchProvider::cancel() { state_->teardown(); }

// A one-character query can still match keys here, whereas `matchingAliasTexts` gives nothing for
// it.
std::set<std::string> MetadataNameSearchProvider::aliasMatchedKeys(std::string_view query,
                                                                   const AliasesByID& aliases) {
    std::set<std::string> keys;
    if (query.empty()) return keys;
    const PreparedSearchQuery prepared = PreparedSearchQuery::make(query);
    for (const auto& [key, list] : aliases) {
        if (std::any_of(list.begin(), list.end(), [&](const auto& alias) { return aliasMatches(prepared, alias); })) {
            keys.insert(key);
        }
    }
    return keys;
}

std::vector<std::string> MetadataNameSearchProvider::matchingAliasTexts(std::string_view query,
                                                                        const AliasesByID& aliases) {
    std::vector<std::string> texts;
    if (graphemeCount(query) < 2) return texts;
    const PreparedSearchQuery prepared = PreparedSearchQuery::make(query);
    for (const auto& [key, list] : aliases) {
        for (const auto& alias : list) {
            if (aliasMatches(prepared, alias)) texts.push_back(alias);
        }
    }
    return texts;
}

std::vector<std::string> MetadataNameSearchProvider::nameAlternatives(std::string_view query,
                                                                      const std::vector<std::string>& terms) {
    std::vector<std::string> list;
    if (!query.empty()) list.emplace_back(query);
    for (const auto& term : terms) {
        if (std::find(list.begin(), list.end(), term) == list.end()) list.push_back(term);
    }
    if (list.size() > maxNameAlternatives) list.resize(maxNameAlternatives);
    std::vector<std::string> names;
    for (auto& entry : list) {
        std::erase_if(entry, [](char c) { return c == '*' || c == '?'; });
        if (!entry.empty()) names.push_back(std::move(entry));
    }
    return names;
}

std::optional<FileMetadataQuery> MetadataNameSearchProvider::metadataQuery(std::string_view cleanedQuery,
                                                                          const std::vector<std::string>& nameTexts,
                                                                          const LocalItemFilter* filter) {
    FileMetadataQuery query;
    bool conditions = false;
    if (!cleanedQuery.empty() || !nameTexts.empty()) {
        query.nameContains = nameAlternatives(cleanedQuery, nameTexts);
        // The flag tells a name condition that nothing can meet, as from the query "**", apart
        // from having no name condition.
        query.nameMatchesNothing = query.nameContains.empty();
        conditions = true;
    }
    if (!filter) return conditions ? std::optional(std::move(query)) : std::nullopt;
    // Only a filter for exactly folders narrows the engine query; any other set of kinds adds no
    // condition here.
    if (filter->allowedKinds == std::set<SearchResultKind>{SearchResultKind::folder}) {
        query.foldersOnly = conditions = true;
    }
    if (filter->allowedFileExtensions && !filter->allowedFileExtensions->empty()) {
        for (const auto& extension : *filter->allowedFileExtensions) {
            if (isPlainFileExtension(extension)) query.extensions.push_back(extension);
        }
        // Without the flag, a filter whose extensions were all rejected would lose its extension
        // condition altogether.
        if (query.extensions.empty()) query.nameMatchesNothing = true;
        conditions = true;
    }
    if (filter->minimumFileSizeExclusive) query.minimumSizeExclusive = filter->minimumFileSizeExclusive;
    if (filter->maximumFileSizeExclusive) query.maximumSizeExclusive = filter->maximumFileSizeExclusive;
    if (filter->modifiedDateRange) {
        query.modifiedFrom = filter->modifiedDateRange->start;
        query.modifiedBefore = filter->modifiedDateRange->end;
    }
    query.requiredTags.assign(filter->requiredFinderTags.begin(), filter->requiredFinderTags.end());
    query.requiresLastUsed = filter->requiresLastUsedDate;
    conditions = conditions || query.minimumSizeExclusive || query.maximumSizeExclusive || query.modifiedFrom ||
                 !query.requiredTags.empty() || query.requiresLastUsed;
    // With no text to look for, a filter that holds only location roots, or kinds other than
    // folders alone, ends here without a query.
    if (!conditions) return std::nullopt;
    // Date orders apply only without a typed query, and last use wins over modification when both
    // could apply.
    if (cleanedQuery.empty()) {
        if (filter->requiresLastUsedDate) query.sort = FileMetadataSort::lastUsedDescending;
        else if (filter->hasAttributeConstraint()) query.sort = FileMetadataSort::modifiedDescending;
    }
    return query;
}

void MetadataNameSearchProvider::search(std::string_view query, const std::vector<Url>& scopes,
                                        const std::vector<std::string>& excludedPaths, const LocalItemFilter* filter,
                                        const AliasesByID& aliases, const std::vector<std::string>& nameTerms,
                                        Completion completion) {
    cancel();
    const std::string cleaned = trimmingTrailingPunctuation(query).cleaned;
    if (cleaned.empty() && nameTerms.empty() && !filter) {
        completion({}, true);
        return;
    }
    std::vector<std::string> terms;
    for (const auto& term : nameTerms) {
        if (!term.empty()) terms.push_back(term);
    }
    std::set<std::string> aliasKeys;
    std::vector<std::string> nameTexts;
    // Aliases count only in a search without a filter; name terms count in both.
    if (!filter) {
        aliasKeys = aliasMatchedKeys(cleaned, aliases);
        nameTexts = matchingAliasTexts(cleaned, aliases);
    }
    nameTexts.insert(nameTexts.end(), terms.begin(), terms.end());
    auto metadata = metadataQuery(cleaned, nameTexts, filter);
    if (!metadata) {
        completion({}, true);
        return;
    }

    auto run = std::make_shared<Run>();
    // Copied because the jobs started below outlive this call and the caller's filter may not.
    if (filter) run->filter = *filter;
    std::vector<Url> locations;
    // Location roots replace the default locations and `scopes` as places to search, but `scopes`
    // still feed the hidden-entry list and the conversion below.
    if (filter && !filter->scopeRoots.empty()) {
        for (const auto& root : filter->scopeRoots) locations.push_back(root.url);
    } else {
        locations = options_.defaultLocations;
        locations.insert(locations.end(), scopes.begin(), scopes.end());
        locations = uniqueStandardizedURLs(locations);
    }
    for (const auto& location : locations) {
        if (location.isFileURL()) metadata->locations.push_back(location.path());
    }
    metadata->excludedPaths = excludedPaths;
    for (const auto& scope : scopes) {
        if (scope.isFileURL()) metadata->hiddenEntryLocations.push_back(scope.path());
    }
    run->query = std::move(*metadata);
    // The filter pointer goes to the run's own copy, so `run->filter` must be set before this and
    // not be reset afterwards.
    run->conversion = NameResultConversion{.defaultLocations = options_.defaultLocations,
                                           .scopes = scopes,
                                           .excludedPaths = excludedPaths,
                                           .filter = run->filter ? &*run->filter : nullptr,
                                           .query = cleaned,
                                           .aliasMatchedKeys = std::move(aliasKeys),
                                           .nameTerms = terms};
    run->completion = std::move(completion);
    // Set before the engine starts, since each step returns at once for a run that is not
    // `active`.
    state_->active = run;

    State& state = *state_;
    // The engine gets a copy of the query, because `finish` still reads the sort order from the
    // run.
    startMetadataRun(options_.engine, *options_.workExecutor, run->query, run->cancellation.token(),
                     [run](std::vector<FileMetadataHit> batch) {
                         std::lock_guard lock(run->mutex);
                         for (auto& hit : batch) run->hits.push_back(std::move(hit));
                     },
                     state.onMain(run, [](State& s, const auto& r) { s.deliverPartial(r); }),
                     [finished = state.onMain(run, [](State& s, const auto& r) { s.finish(r, false); }),
                      failed = state.onMain(run, [](State& s, const auto& r) { s.finish(r, true); })](bool ok) {
                         ok ? finished() : failed();
                     });
    state.scheduleAttempt(run, 0, firstAttemptDelay);
    run->deadline = options_.clock->schedule(options_.clock->now() + finalDeadline,
                                             state.onMain(run, [](State& s, const auto& r) { s.expire(r); }));
}

}  // namespace tavrin
