// The library store's machinery: operations and their generation, loading,
// the entry list and its change step, the search entry points. The
// import, refresh and management operations are in
// BrowserBookmarkLibraryImport.cpp.

#include "sources/bookmarks/BrowserBookmarkLibraryStore.h"

#include "core/async/CurrentTask.h"
#include "core/async/Hop.h"
#include "core/async/Spawn.h"
#include "core/text/WhitespaceTrimming.h"
#include "sources/bookmarks/SharedCompletion_p.h"

#include <algorithm>

namespace tavrin {

namespace {

// Status text loadBody sets with the error flag when at least one entry came back without a
// snapshot; the readable sources are listed and searched all the same.
constexpr const char* kPartiallyLoaded = "部分来源尚未加载，请查看下方提示后重试；原索引未删除。";
// Entry message for an id the vault lists but for which loadSnapshot succeeded with nothing in it,
// as opposed to returning an error.
constexpr const char* kUnfinishedImport = "导入尚未完成，请撤销此来源后重新导入。";

}  // namespace

// One started operation. The store and the operation's own coroutine share it, so whoever waits on
// done is still answered after operation_ has been reset or points at a newer slot.
struct BrowserBookmarkLibraryStore::OperationSlot {
    TaskHandle handle;
    detail::SharedCompletion<std::monostate> done;
};

// One index build, shared by the searches that arrive while it runs: the first spawns it, the
// others wait on the same done.
struct BrowserBookmarkLibraryStore::IndexBuild {
    TaskHandle handle;
    detail::SharedCompletion<IndexOutcome> done;
};

BrowserBookmarkLibraryStore::BrowserBookmarkLibraryStore(Services services) : services_(std::move(services)) {}

BrowserBookmarkLibraryStore::~BrowserBookmarkLibraryStore() {
    // First, because loadBody, searchWith and the ranking task hold a weak pointer to life_ and
    // test it after their waits, before they touch members. Once it has expired they return
    // without using this.
    life_.reset();
    if (operation_) operation_->handle.cancel();
    if (indexTask_) indexTask_->handle.cancel();
    rankingTask_.cancel();
}

std::string BrowserBookmarkLibraryStore::errorMessage(const BrowserBookmarkFailure& failure) {
    if (std::holds_alternative<BrowserBookmarkCancelled>(failure)) return "已取消，现有索引没有更新。";
    return describe(failure);
}

// Reading and verifying may be replaced by a new operation, while loading, saving and clearing may
// not. Before the first successful load nothing can begin.
bool BrowserBookmarkLibraryStore::canBeginOperation() const {
    const Phase now = phase.get();
    return hasLoaded.get() && (now == Phase::idle || now == Phase::reading || now == Phase::verifying);
}

// Saving and clearing have to run to their end. In the idle phase there is something to cancel
// only while pending holds a value.
bool BrowserBookmarkLibraryStore::canCancel() const {
    const Phase now = phase.get();
    if (now == Phase::saving || now == Phase::clearing) return false;
    return now != Phase::idle || pending.get().has_value();
}

std::vector<BrowserBookmarkCandidate> BrowserBookmarkLibraryStore::selectableCandidates() const {
    std::vector<BrowserBookmarkCandidate> result;
    for (const auto& candidate : discoveredCandidates.get()) {
        if (candidate.isSelectable()) result.push_back(candidate);
    }
    return result;
}

// Filters the selectable candidates instead of looking up the selected ids, so an id that is no
// longer discovered or selectable drops out, and the result keeps discovery order.
std::vector<BrowserBookmarkCandidate> BrowserBookmarkLibraryStore::selectedCandidates() const {
    std::vector<BrowserBookmarkCandidate> result;
    for (const auto& candidate : selectableCandidates()) {
        if (selectedCandidateIDs.get().contains(candidate.id)) result.push_back(candidate);
    }
    return result;
}

// --- Operations

void BrowserBookmarkLibraryStore::startOperation(Phase newPhase, Body body) {
    // Makes the previous body stale even if it does not notice its cancellation. With operation 4
    // running, this one becomes 5; when body 4 later calls finishOperation(4, ...), isCurrent is
    // false and the new phase is not set back to idle.
    ++generation_;
    if (operation_) operation_->handle.cancel();
    phase.set(newPhase);
    statusMessage.set(std::nullopt);
    hasError.set(false);
    auto slot = std::make_shared<OperationSlot>();
    operation_ = slot;
    const std::uint64_t generation = generation_;
    // The closure keeps its own slot, so a replaced operation still completes the done its waiters
    // hold, not that of its successor.
    slot->handle = spawn(services_.main, [body = std::move(body), generation, slot]() -> Task<> {
        co_await body(generation);
        slot->done.complete(std::monostate{});
    });
}

// Leaves the generation and the phase as they are. The cancelled body can no longer set the phase
// to idle through finishOperation, so that is left to the caller.
void BrowserBookmarkLibraryStore::cancelRunningOperation() {
    if (operation_) operation_->handle.cancel();
    operation_.reset();
}

// Both tests are needed: the generation detects a newer operation, the token detects
// cancelRunningOperation, which does not advance the generation.
bool BrowserBookmarkLibraryStore::isCurrent(std::uint64_t generation, const CancellationToken& token) const {
    return generation == generation_ && !token.isCancelled();
}

// Does nothing for a replaced or cancelled operation, so operation_ is reset only while it is
// still the caller's own slot.
void BrowserBookmarkLibraryStore::finishOperation(std::uint64_t generation, const CancellationToken& token,
                                                  std::optional<std::string> message, bool isError) {
    if (!isCurrent(generation, token)) return;
    phase.set(Phase::idle);
    statusMessage.set(std::move(message));
    hasError.set(isError);
    operation_.reset();
}

// Reads the token of the task that awaits it, so it belongs inside the operation's own body;
// awaited from another task it would test that task's cancellation.
Task<void> BrowserBookmarkLibraryStore::finish(std::uint64_t generation, std::optional<std::string> message,
                                               bool isError) {
    const CancellationToken token = co_await currentToken();
    finishOperation(generation, token, std::move(message), isError);
}

// The failure is read after an await, so the referenced object must live until this task has
// finished.
Task<void> BrowserBookmarkLibraryStore::fail(std::uint64_t generation, const BrowserBookmarkFailure& failure) {
    const CancellationToken token = co_await currentToken();
    finishOperation(generation, token, errorMessage(failure), true);
}

Task<void> BrowserBookmarkLibraryStore::waitForOperation() {
    // A copy of the pointer, because finishOperation resets operation_ before the slot's done is
    // completed. Only the operation running at this moment is waited for, not one that replaces
    // it.
    std::shared_ptr<OperationSlot> slot = operation_;
    if (!slot) co_return;
    co_await slot->done.wait();
}

// --- Entries

void BrowserBookmarkLibraryStore::setEntries(std::vector<BrowserBookmarkLibraryEntry> list) {
    entries.setAlways(std::move(list));
    // Before the callback, so that a search started from it cannot use the index of the old list.
    invalidateSearchIndex();
    // The first load calls this before hasLoaded is set, so it does not count as a change; later
    // reloads do.
    if (hasLoaded.get() && onCatalogChange_) onCatalogChange_();
}

void BrowserBookmarkLibraryStore::upsertEntry(BrowserBookmarkLibraryEntry entry) {
    std::vector<BrowserBookmarkLibraryEntry> list = entries.get();
    // Removing the old entry first keeps one entry per id. With A and C listed, adding B gives A,
    // B, C, and adding C again replaces C.
    std::erase_if(list, [&](const BrowserBookmarkLibraryEntry& existing) { return existing.id == entry.id; });
    list.push_back(std::move(entry));
    // Upper-case id text order: the order of the id's bytes.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    setEntries(std::move(list));
}

void BrowserBookmarkLibraryStore::invalidateSearchIndex() {
    // A search suspended in searchWith compares this with the revision it noted and gives up its
    // rows if they differ, even when a newer index has been built by then.
    searchRevision_ = Uuid::random();
    searchIndex_.reset();
    if (indexTask_) indexTask_->handle.cancel();
    indexTask_.reset();
    rankingTask_.cancel();
    rankingTask_ = TaskHandle();
}

// Replaces the index by one that ranks titles, in the background; until then searches use the
// unranked one. searchRevision_ stays the same, so searches already running keep their rows.
void BrowserBookmarkLibraryStore::startTitleRanking() {
    if (!searchIndex_ || searchIndex_->ranksTitles() || !rankingTask_.isDone()) return;
    std::weak_ptr<int> life = life_;
    Executor& main = services_.main;
    Executor& executor = services_.rankingExecutor ? *services_.rankingExecutor : services_.searchExecutor;
    // Works on a copy of the index, off the main executor. Members are touched only after the hop
    // back and the life test.
    auto body = [this, life, &main, index = *searchIndex_](CancellationToken own) -> Task<> {
        auto ranked = index.rankingTitles(own);
        co_await hop(main);
        if (life.expired() || !ranked || own.isCancelled()) co_return;
        // Still the index it was made from: nothing changed meanwhile.
        if (!searchIndex_ || searchIndex_->revision() != index.revision() || searchIndex_->ranksTitles()) co_return;
        searchIndex_ = std::move(*ranked);
    };
    rankingTask_ = spawn(executor, std::move(body));
}

// Yields one entry per stored id, in the vault's order. With three ids and the second unreadable,
// the list has three entries, the second carrying a message instead of a snapshot. The whole call
// fails only when the ids cannot be read or the task was cancelled.
Task<std::expected<std::vector<BrowserBookmarkLibraryEntry>, BrowserBookmarkFailure>>
BrowserBookmarkLibraryStore::reloadEntries(bool prompt) {
    std::weak_ptr<int> life = life_;
    auto vault = services_.vault;
    auto ids = co_await vault->storedSourceIDs();
    if (!ids) co_return std::unexpected(BrowserBookmarkVaultError::unreadable);
    std::vector<BrowserBookmarkLibraryEntry> list;
    for (const Uuid& id : *ids) {
        const CancellationToken token = co_await currentToken();
        // Tested before each source. A half-read list is dropped, since it would look like a
        // library with fewer sources.
        if (token.isCancelled() || life.expired()) co_return std::unexpected(BrowserBookmarkCancelled{});
        auto loaded = co_await vault->loadSnapshot(id, prompt);
        if (!loaded) {
            list.push_back({id, std::nullopt, errorMessage(loaded.error())});
        } else if (!*loaded) {
            list.push_back({id, std::nullopt, std::string(kUnfinishedImport)});
        } else {
            list.push_back({id, std::move(**loaded), std::nullopt});
        }
    }
    co_return list;
}

// True only when this call started the load. False also covers a load already running, which
// searchWith recognises by the phase.
bool BrowserBookmarkLibraryStore::loadIfNeeded() {
    if (hasLoaded.get() || phase.get() != Phase::idle) return false;
    readingDeferred_ = false;
    startOperation(Phase::loading, [this](std::uint64_t generation) { return loadBody(generation); });
    return true;
}

Task<void> BrowserBookmarkLibraryStore::loadBody(std::uint64_t generation) {
    std::weak_ptr<int> life = life_;
    // While the palette has the keyboard, keys are read only where no
    // unlock prompt is needed: a locked keyring's prompt would take the
    // typing. The sources it holds back are read again when the palette
    // hides.
    const bool prompt = keyringPromptsAllowed_;
    auto list = co_await reloadEntries(prompt);
    const CancellationToken token = co_await currentToken();
    if (life.expired() || !isCurrent(generation, token)) co_return;
    // Entries and hasLoaded stay untouched: a failed reread keeps the old list, and after a failed
    // first load the next search tries again.
    if (!list) {
        loadFailure_ = list.error();
        finishOperation(generation, token, errorMessage(list.error()), true);
        co_return;
    }
    loadFailure_.reset();
    // Worked out before the list is moved away in the next step.
    const bool partial = std::any_of(list->begin(), list->end(), [](const auto& entry) { return !entry.snapshot; });
    setEntries(std::move(*list));
    // Set even when some sources failed, so loadIfNeeded will not retry those; readAgain or a
    // deferred reread does.
    hasLoaded.set(true);
    // Uses the value this load ran with, as keyringPromptsAllowed_ may have changed during the
    // await.
    if (!prompt && hasKeyFailures()) readingDeferred_ = true;
    finishOperation(generation, token, partial ? std::optional<std::string>(kPartiallyLoaded) : std::nullopt, partial);
}

// --- What could not be read

bool BrowserBookmarkLibraryStore::hasKeyFailures() const {
    // Entries keep only the text of a failure, so its kind is recognised by comparing texts. This
    // relies on errorMessage passing everything but a cancellation through describe unchanged.
    const std::string unavailable = describe(BrowserBookmarkVaultError::keyUnavailable);
    const std::string pending = describe(BrowserBookmarkVaultError::keyAccessPending);
    return std::any_of(entries.get().begin(), entries.get().end(), [&](const BrowserBookmarkLibraryEntry& entry) {
        return !entry.snapshot && (entry.errorMessage == unavailable || entry.errorMessage == pending);
    });
}

// The first entry that could not be read decides: with a damaged source ahead of one lacking its
// key, the answer is damaged.
std::optional<BrowserBookmarkReadProblem> BrowserBookmarkLibraryStore::readProblem() const {
    using Kind = BrowserBookmarkReadProblem::Kind;
    // Any text other than the two key messages counts as damaged, an unfinished import included.
    const auto ofVault = [](const std::string& message) {
        const bool key = message == describe(BrowserBookmarkVaultError::keyUnavailable) ||
                         message == describe(BrowserBookmarkVaultError::keyAccessPending);
        return BrowserBookmarkReadProblem{key ? Kind::keyUnavailable : Kind::damaged, message};
    };
    if (!hasLoaded.get()) {
        if (phase.get() == Phase::loading) return std::nullopt;
        if (readingDeferred_) return BrowserBookmarkReadProblem{Kind::awaitingKeyring, ""};
        if (loadFailure_) return ofVault(errorMessage(*loadFailure_));
        return std::nullopt;
    }
    const std::string pending = describe(BrowserBookmarkVaultError::keyAccessPending);
    for (const BrowserBookmarkLibraryEntry& entry : entries.get()) {
        if (entry.snapshot || !entry.errorMessage) continue;
        // Held back from a locked keyring while the palette is shown.
        if (readingDeferred_ && *entry.errorMessage == pending) return BrowserBookmarkReadProblem{Kind::awaitingKeyring, ""};
        return ofVault(*entry.errorMessage);
    }
    return std::nullopt;
}

void BrowserBookmarkLibraryStore::setKeyringPromptsAllowed(bool allowed) {
    keyringPromptsAllowed_ = allowed;
    // The flag is stored even when an operation is running, but that load keeps the value it
    // started with. A deferred reading stays marked, so a later call in the idle phase can still
    // act on it.
    if (!allowed || phase.get() != Phase::idle) return;
    // A library never read is read now, so that the next search finds it
    // read; one that failed is read again only when a search wanted it.
    if (!hasLoaded.get() && (readingDeferred_ || !loadFailure_)) {
        loadIfNeeded();
        return;
    }
    if (!readingDeferred_) return;
    readingDeferred_ = false;
    if (hasKeyFailures()) {
        // Every source read again from the vault, as at the first load.
        startOperation(Phase::loading, [this](std::uint64_t generation) { return loadBody(generation); });
    }
}

// Unlike loadIfNeeded, rereads a library that is already loaded. While something runs or pending
// holds a value it starts nothing and only waits for the running operation, if there is one.
Task<void> BrowserBookmarkLibraryStore::readAgain() {
    if (phase.get() == Phase::idle && !pending.get()) {
        readingDeferred_ = false;
        startOperation(Phase::loading, [this](std::uint64_t generation) { return loadBody(generation); });
    }
    co_await waitForOperation();
}

// --- Search entry points

std::optional<Url> BrowserBookmarkLibraryStore::currentURL(const SearchResultItem& row) const {
    if (!searchIndex_) return std::nullopt;
    return searchIndex_->currentURL(row);
}

// Loads the library if needed, builds the index or joins a running build, then runs the search off
// the main executor. trimmedText only decides whether the request is blank; run carries the text
// that is searched.
Task<BrowserBookmarkLibraryStore::Rows> BrowserBookmarkLibraryStore::searchWith(std::string trimmedText, SearchRun run) {
    if (trimmedText.empty()) co_return Rows{};
    std::weak_ptr<int> life = life_;
    // Sources whose key could not be read are read again once a keyring
    // prompt cannot take the typing; the first load waits for that itself.
    if (!keyringPromptsAllowed_ && hasLoaded.get() && hasKeyFailures()) readingDeferred_ = true;
    if (!hasLoaded.get()) {
        // Waits for a load, whether started here or earlier. Any other operation is not waited
        // for, and the search then ends without rows.
        if (loadIfNeeded() || (phase.get() == Phase::loading && operation_)) co_await waitForOperation();
    }
    CancellationToken token = co_await currentToken();
    if (life.expired() || !hasLoaded.get() || token.isCancelled()) co_return Rows{};
    // Taken after the load, because setEntries renews the revision; noted earlier, the first
    // search would discard its own rows.
    const Uuid revision = searchRevision_;

    if (!searchIndex_) {
        if (!indexTask_) {
            // Copies, so the build does not read entries from another executor. Sources without a
            // snapshot are left out of the index.
            std::vector<BrowserBookmarkSnapshot> snapshots;
            for (const auto& entry : entries.get()) {
                if (entry.snapshot) snapshots.push_back(*entry.snapshot);
            }
            auto build = std::make_shared<IndexBuild>();
            Executor& main = services_.main;
            build->handle = spawn(services_.searchExecutor,
                                  [build, &main, snapshots = std::move(snapshots), revision](CancellationToken own) -> Task<> {
                                      IndexOutcome outcome = BrowserBookmarkSearchIndex::build(snapshots, revision, own);
                                      co_await hop(main);
                                      build->done.complete(std::move(outcome));
                                  });
            indexTask_ = build;
        }
        // Held locally, since invalidateSearchIndex may reset indexTask_ during the wait.
        std::shared_ptr<IndexBuild> build = indexTask_;
        std::optional<IndexOutcome> outcome = co_await build->done.wait();
        token = co_await currentToken();
        if (life.expired() || searchRevision_ != revision || token.isCancelled()) co_return Rows{};
        if (!outcome || !*outcome) {
            // Clears a failed build so that the next search starts a new one, but leaves a build
            // that has already taken its place.
            if (indexTask_ == build) indexTask_.reset();
            co_return Rows{};
        }
        searchIndex_ = std::move(**outcome);
        indexTask_.reset();
        startTitleRanking();
    }

    auto answer = std::make_shared<detail::SharedCompletion<BrowserBookmarkSearchIndex::Searched>>();
    Executor& main = services_.main;
    // The search gets its own copy of the index, so title ranking or an invalidation can replace
    // searchIndex_ meanwhile.
    TaskHandle searching = spawn(services_.searchExecutor, [answer, &main, index = *searchIndex_,
                                                            run = std::move(run)](CancellationToken own) -> Task<> {
        auto rows = run(index, own);
        co_await hop(main);
        answer->complete(std::move(rows));
    });
    std::optional<BrowserBookmarkSearchIndex::Searched> rows;
    {
        // The search runs as a task of its own, so the caller's cancellation is passed on to it
        // here. The registration ends with this block, once the answer has arrived.
        auto registration = token.onCancel([searching] { searching.cancel(); });
        rows = co_await answer->wait();
    }
    token = co_await currentToken();
    // An invalidation does not stop the running search; the changed revision is what discards its
    // rows.
    if (life.expired() || searchRevision_ != revision || token.isCancelled() || !rows || !*rows) co_return Rows{};
    co_return std::move(**rows);
}

Task<std::vector<SearchResultItem>> BrowserBookmarkLibraryStore::search(std::string query) {
    std::string trimmed(trimmingWhitespaceAndNewlines(query));
    // Named before the await: g++ 12 mis-moves closures built inside a
    // co_await expression.
    SearchRun run = [query](const BrowserBookmarkSearchIndex& index, const CancellationToken& token) {
        return index.search(std::string_view(query), token);
    };
    co_return co_await searchWith(std::move(trimmed), std::move(run));
}

Task<std::vector<SearchResultItem>> BrowserBookmarkLibraryStore::search(BrowserBookmarkSearchPlan plan) {
    // The literal query alone decides whether a plan is blank, whatever else the plan holds.
    std::string trimmed(trimmingWhitespaceAndNewlines(plan.literalQuery));
    SearchRun run = [plan](const BrowserBookmarkSearchIndex& index, const CancellationToken& token) {
        return index.search(plan, token);
    };
    co_return co_await searchWith(std::move(trimmed), std::move(run));
}

Task<std::vector<SearchResultItem>> BrowserBookmarkLibraryStore::searchCloudUnderstood(std::string text) {
    std::string trimmed(trimmingWhitespaceAndNewlines(text));
    SearchRun run = [text](const BrowserBookmarkSearchIndex& index, const CancellationToken& token) {
        return index.searchCloudUnderstood(text, token);
    };
    co_return co_await searchWith(std::move(trimmed), std::move(run));
}

}  // namespace tavrin
