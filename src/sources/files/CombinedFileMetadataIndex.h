#pragma once
// The desktop's file index and our own walk, run together over every search
// location.
//
// The indexer (Tracker) answers only for the folders it was told to index,
// skips hidden entries and plain-text files it has no extractor for, and a
// common word can take it many seconds; the walk reads everything it is
// asked to but pays for it. So:
//   - a name query goes to both at once: the indexer over the query's
//     locations, the walk over them less the folders the indexer covers
//     completely (its recursive folders, unless an added folder lies in one
//     or overlaps one: the indexer skips hidden entries, the user's folders
//     show them);
//   - a text query goes to both at once over every location; the walk's
//     answer is complete, so when it ends the indexer's run is cancelled and
//     the hits it gave by then stay. The walk's first hits come within tens
//     of milliseconds, whatever the indexer does.
// Hits of both are merged as they come, each path once. An indexer run that
// fails (its service went away) is forgotten: a name query walks the
// folders left to it, and the next run connects afresh. The indexer is
// connected on the first run (on the worker, so the program's start never
// waits for it to be activated); a failed connection is tried again after a
// minute. Without an indexer every query is the walk's.
// Thread-safe; run() blocks its caller and uses one extra thread while the
// indexer runs.

#include "platform/files/FileMetadataIndex.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace tavrin {

class CombinedFileMetadataIndex final : public platform::FileMetadataIndex {
public:
    using Connect = std::function<std::shared_ptr<platform::FileMetadataIndex>()>;  // null: none answers

    CombinedFileMetadataIndex(Connect connectIndexer, std::shared_ptr<platform::FileMetadataIndex> walk,
                              std::chrono::steady_clock::duration retryAfter = std::chrono::minutes(1))
        : connect_(std::move(connectIndexer)), walk_(std::move(walk)), retryAfter_(retryAfter) {}

    std::expected<void, platform::FileMetadataError> run(const platform::FileMetadataQuery& query,
                                                         CancellationToken token, const Gathered& gathered) override;

    // Connects the indexer now (as the first run would), so that the first
    // search does not wait for it. Blocks; call it on a worker.
    void prepare() { indexer(); }

    // The folders of `query` a name walk leaves to an indexer with
    // `coverage`: its recursive folders that lie in a location, hold no
    // other location and meet no folder whose hidden entries are wanted.
    static std::vector<std::string> foldersLeftToIndexer(const platform::FileMetadataQuery& query,
                                                         const platform::FileMetadataCoverage& coverage);

private:
    std::shared_ptr<platform::FileMetadataIndex> indexer();
    void forget(const std::shared_ptr<platform::FileMetadataIndex>& engine);

    Connect connect_;
    std::shared_ptr<platform::FileMetadataIndex> walk_;
    std::chrono::steady_clock::duration retryAfter_;
    std::mutex mutex_;
    std::shared_ptr<platform::FileMetadataIndex> indexer_;
    bool tried_ = false;
    std::chrono::steady_clock::time_point lastAttempt_{};
};

}  // namespace tavrin
