#pragma once
// The library of imported browser bookmarks and its import workflow: the
// one object through which the palette searches bookmarks and the settings
// page imports, refreshes, pauses and removes sources.
//
// Operations. At most one runs at a time; starting one cancels the one
// before it. Each carries the `generation` it started with and changes the
// published state only while that is still the store's generation and its
// task was not cancelled, so a superseded operation's late results are
// dropped. A refused call changes nothing and returns false. Outcomes are
// reported in `statusMessage` (simplified Chinese, localised when shown)
// with `hasError`; nothing is thrown.
//
//   loadIfNeeded             every stored source read from the vault
//   discoverSources          look for browsers' bookmark files (reads none)
//   previewSelectedCandidates / commitBatch   several sources at once
//   previewFile / refreshSource / commitPending   one source; nothing is
//                            stored until the confirmation has read the
//                            file again and found it unchanged
//   reloadSource             one failed source again, from the vault only
//   setReadingEnabled / revokeSource / clearAll / cancel
//
// Every change of `entries` takes a new search revision, drops the search
// index (and a build or a ranking in progress) and, once the library has
// loaded, calls the catalog-change callback. The search entry points wait
// for the load, build the index at most once per revision in a background
// task that concurrent searches share, search on `searchExecutor` and
// answer nothing when the library changed meanwhile or the caller was
// cancelled. Once built, the index has its titles ranked in the background
// and the ranked index (same answers, cheaper ties) takes its place.
//
// Main thread only (`main` is the main executor). File work runs through
// `access` off the main thread, vault work on the vault's executor.

#include "core/async/Executor.h"
#include "core/async/TaskHandle.h"
#include "core/observation/Observable.h"
#include "sources/bookmarks/BrowserBookmarkAccessing.h"
#include "sources/bookmarks/BrowserBookmarkCandidate.h"
#include "sources/bookmarks/BrowserBookmarkDiscovery.h"
#include "sources/bookmarks/BrowserBookmarkImportMarker.h"
#include "sources/bookmarks/BrowserBookmarkLibraryEntry.h"
#include "sources/bookmarks/BrowserBookmarkLibrarySearching.h"
#include "sources/bookmarks/BrowserBookmarkReadStatus.h"
#include "sources/bookmarks/BrowserBookmarkSearchIndex.h"
#include "sources/bookmarks/BrowserBookmarkVault.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tavrin {

namespace detail {
template <class T>
class SharedCompletion;
}

class BrowserBookmarkLibraryStore final : public BrowserBookmarkLibrarySearching, public BrowserBookmarkReadStatus {
public:
    using Phase = BrowserBookmarkLibraryPhase;

    struct Services {
        std::shared_ptr<BrowserBookmarkVault> vault;
        std::shared_ptr<BrowserBookmarkAccessing> access;
        Executor& main;
        Executor& searchExecutor;     // index builds and searches
        Executor& discoveryExecutor;  // directory listings
        BrowserBookmarkDiscovery discovery;
        // Where each new index has its titles ranked (see
        // BrowserBookmarkSearchIndex::rankingTitles) while searches go on
        // with the unranked one; the search executor when none.
        Executor* rankingExecutor = nullptr;
        // Marks a confirmed import while it is being stored (see
        // BrowserBookmarkImportMarker); none keeps no mark.
        std::shared_ptr<BrowserBookmarkImportMarker> importMarker = nullptr;
    };

    explicit BrowserBookmarkLibraryStore(Services services);
    ~BrowserBookmarkLibraryStore() override;
    BrowserBookmarkLibraryStore(const BrowserBookmarkLibraryStore&) = delete;
    BrowserBookmarkLibraryStore& operator=(const BrowserBookmarkLibraryStore&) = delete;

    // Published state; write it only through the operations.
    Observable<std::vector<BrowserBookmarkLibraryEntry>> entries;  // ascending by upper-case id text
    Observable<std::optional<BrowserBookmarkPreparation>> pending;
    Observable<Phase> phase{Phase::idle};
    Observable<std::optional<std::string>> statusMessage;
    Observable<bool> hasError{false};
    Observable<bool> hasLoaded{false};
    Observable<std::vector<BrowserBookmarkCandidate>> discoveredCandidates;
    Observable<std::set<Uuid>> selectedCandidateIDs;
    Observable<std::vector<BrowserBookmarkBatchPreview>> batchPreviews;
    Observable<std::map<Uuid, std::string>> candidateMessages;

    bool canBeginOperation() const;
    bool canCancel() const;
    std::vector<BrowserBookmarkCandidate> selectableCandidates() const;
    std::vector<BrowserBookmarkCandidate> selectedCandidates() const;

    // Starts the load unless the library loaded already or something runs.
    bool loadIfNeeded();
    // Ends when the running operation (if any) has ended.
    Task<void> waitForOperation();
    // Whether a confirmed import (commitBatch, commitPending) is still
    // being stored: the quit waits for it, bounded, before the program ends.
    bool isCommitting() const { return commitsRunning_ > 0; }

    bool discoverSources();
    bool setSelected(bool ticked, const Uuid& candidateID);
    bool selectAllCandidates();
    bool deselectAllCandidates();
    bool previewSelectedCandidates();
    bool commitBatch();

    // Without a format, the file's content decides it (see prepareFile).
    bool previewFile(Url fileURL, std::string browserName, std::string profileName,
                     std::optional<BrowserBookmarkSourceFormat> format, std::optional<Uuid> candidateID = std::nullopt,
                     std::optional<Uuid> replacingSourceID = std::nullopt);
    bool refreshSource(const Uuid& sourceID);
    bool commitPending();
    bool reloadSource(const Uuid& sourceID);

    bool cancel();
    bool setReadingEnabled(bool enabled, const Uuid& sourceID);
    bool revokeSource(const Uuid& sourceID);
    bool clearAll();

    // The search entry points.
    Task<std::vector<SearchResultItem>> search(std::string query) override;
    Task<std::vector<SearchResultItem>> search(BrowserBookmarkSearchPlan plan) override;
    Task<std::vector<SearchResultItem>> searchCloudUnderstood(std::string text) override;
    std::optional<Url> currentURL(const SearchResultItem& row) const override;
    void setOnCatalogChange(std::function<void()> callback) override { onCatalogChange_ = std::move(callback); }
    std::optional<BrowserBookmarkReadProblem> readProblem() const override;
    void setKeyringPromptsAllowed(bool allowed) override;
    Task<void> readAgain() override;

    // The user text for any failure of the library.
    static std::string errorMessage(const BrowserBookmarkFailure& failure);
    const std::optional<BrowserBookmarkSearchIndex>& searchIndex() const override { return searchIndex_; }
    const Uuid& searchRevision() const { return searchRevision_; }

private:
    using Rows = std::vector<SearchResultItem>;
    using IndexOutcome = std::expected<BrowserBookmarkSearchIndex, BrowserBookmarkFailure>;
    struct OperationSlot;
    struct IndexBuild;

    using Body = std::function<Task<void>(std::uint64_t generation)>;
    void startOperation(Phase phase, Body body);
    void cancelRunningOperation();
    bool isCurrent(std::uint64_t generation, const CancellationToken& token) const;
    void finishOperation(std::uint64_t generation, const CancellationToken& token, std::optional<std::string> message,
                         bool isError);
    Task<void> finish(std::uint64_t generation, std::optional<std::string> message, bool isError);
    Task<void> fail(std::uint64_t generation, const BrowserBookmarkFailure& failure);

    void setEntries(std::vector<BrowserBookmarkLibraryEntry> list);
    void upsertEntry(BrowserBookmarkLibraryEntry entry);
    void invalidateSearchIndex();
    void startTitleRanking();
    Task<std::expected<std::vector<BrowserBookmarkLibraryEntry>, BrowserBookmarkFailure>> reloadEntries(bool prompt = true);
    Task<BrowserBookmarkPrepared> prepareCandidate(Url url, Uuid id, std::string browserName, std::string profileName,
                                                   std::optional<BrowserBookmarkSourceFormat> format);

    using SearchRun =
        std::function<BrowserBookmarkSearchIndex::Searched(const BrowserBookmarkSearchIndex&, const CancellationToken&)>;
    Task<Rows> searchWith(std::string trimmedText, SearchRun run);

    Task<void> loadBody(std::uint64_t generation);
    Task<void> discoverBody(std::uint64_t generation);
    Task<void> batchPreviewBody(std::uint64_t generation, std::vector<BrowserBookmarkCandidate> candidates);
    // A commit's body between the import marker's start and end; a commit
    // the store's end cuts short leaves the marker.
    Task<void> committing(Task<void> body);
    Task<void> batchCommitBody(std::uint64_t generation, std::vector<BrowserBookmarkBatchPreview> previews);
    Task<void> previewFileBody(std::uint64_t generation, Url url, Uuid id, std::string browserName,
                               std::string profileName, std::optional<BrowserBookmarkSourceFormat> format);
    Task<void> refreshBody(std::uint64_t generation, BrowserBookmarkSource source);
    Task<void> commitBody(std::uint64_t generation, BrowserBookmarkPreparation previewed);
    Task<void> reloadSourceBody(std::uint64_t generation, Uuid id);
    Task<void> readingBody(std::uint64_t generation, bool enabled, Uuid id);
    Task<void> revokeBody(std::uint64_t generation, Uuid id);
    Task<void> clearBody(std::uint64_t generation);

    // Whether some entry failed because its key could not be read.
    bool hasKeyFailures() const;

    Services services_;
    bool keyringPromptsAllowed_ = true;
    bool readingDeferred_ = false;  // a search wanted what could not be read without a prompt
    std::optional<BrowserBookmarkFailure> loadFailure_;  // of the last load, until one succeeds
    std::uint64_t generation_ = 0;
    int commitsRunning_ = 0;
    std::shared_ptr<OperationSlot> operation_;
    std::map<Uuid, BrowserBookmarkPreparation> batchPreparations_;
    std::function<void()> onCatalogChange_;
    Uuid searchRevision_ = Uuid::random();
    std::optional<BrowserBookmarkSearchIndex> searchIndex_;
    std::shared_ptr<IndexBuild> indexTask_;
    TaskHandle rankingTask_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace tavrin
