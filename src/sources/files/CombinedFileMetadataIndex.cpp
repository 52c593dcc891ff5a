/*
 * Runs one query on two engines, the walk on the calling thread and the indexer on a second one,
 * and passes the hits of both through one MergedHits. run() takes the connection from indexer()
 * and excludes from the walk what foldersLeftToIndexer() returns. The walk alone decides the
 * result; an indexer failure leads to forget() and, where folders were left out, a second walk.
 * mutex_ guards the connection state, not the runs.
 */
#include "sources/files/CombinedFileMetadataIndex.h"

#include "core/async/CancellationSource.h"
#include "sources/files/StandardizedPath.h"

#include <algorithm>
#include <thread>
#include <unordered_set>
#include <utility>

namespace tavrin {

namespace {

using platform::FileMetadataHit;
using platform::FileMetadataQuery;

// Both engines' batches, each path handed over once, one batch at a time.
class MergedHits {
public:
    // Keeps only a reference, so the callback must outlive this object.
    explicit MergedHits(const platform::FileMetadataIndex::Gathered& gathered) : gathered_(gathered) {}

    void add(std::vector<FileMetadataHit> batch) {
        // Held during the callback too, which keeps batches from overlapping. The callback must
        // therefore not call back into add().
        std::lock_guard lock(mutex_);
        // insert() reports false for a path already seen, so the hit that arrived first is the one
        // kept.
        std::erase_if(batch, [&](const FileMetadataHit& hit) { return !seen_.insert(hit.path).second; });
        if (!batch.empty()) gathered_(std::move(batch));
    }
    platform::FileMetadataIndex::Gathered sink() {
        // Captures `this`: the object has to outlive any run that uses the sink.
        return [this](std::vector<FileMetadataHit> batch) { add(std::move(batch)); };
    }

private:
    const platform::FileMetadataIndex::Gathered& gathered_;
    std::mutex mutex_;
    std::unordered_set<std::string> seen_;
};

std::vector<std::string> standardizedPaths(const std::vector<std::string>& paths) {
    std::vector<std::string> out;
    for (const auto& path : paths) {
        // Paths that are not absolute are dropped.
        if (path.starts_with('/')) out.push_back(standardizedPath(path));
    }
    return out;
}

bool pathsOverlap(std::string_view a, std::string_view b) { return isPathWithin(a, b) || isPathWithin(b, a); }

}  // namespace

std::vector<std::string> CombinedFileMetadataIndex::foldersLeftToIndexer(const FileMetadataQuery& query,
                                                                         const platform::FileMetadataCoverage& coverage) {
    const auto locations = standardizedPaths(query.locations);
    const auto hiddenShown = standardizedPaths(query.hiddenEntryLocations);
    std::vector<std::string> left;
    for (const auto& folder : standardizedPaths(coverage.recursive)) {
        const auto inFolder = [&](const std::string& location) { return isPathWithin(folder, location); };
        const auto holdsLocation = [&](const std::string& location) {
            // A location equal to the folder does not count against it. With locations /u and
            // /u/Docs/x, the indexed folder /u/Docs is walked because it holds /u/Docs/x, while
            // /u/Music is left to the indexer.
            return location != folder && isPathWithin(location, folder);
        };
        const auto meets = [&](const std::string& shown) { return pathsOverlap(folder, shown); };
        if (std::none_of(locations.begin(), locations.end(), inFolder)) continue;
        if (std::any_of(locations.begin(), locations.end(), holdsLocation)) continue;
        if (std::any_of(hiddenShown.begin(), hiddenShown.end(), meets)) continue;
        if (std::find(left.begin(), left.end(), folder) == left.end()) left.push_back(folder);
    }
    return left;
}

std::expected<void, platform::FileMetadataError> CombinedFileMetadataIndex::run(const FileMetadataQuery& query,
                                                                              CancellationToken token,
                                                                              const Gathered& gathered) {
    const auto engine = indexer();
    if (!engine) return walk_->run(query, token, gathered);

    MergedHits merged(gathered);
    const bool textQuery = query.textContains.has_value();
    FileMetadataQuery walked = query;
    std::vector<std::string> leftToIndexer;
    // Without known coverage, or for a text or shallow query, nothing is excluded and the walk
    // covers the full query.
    if (const auto coverage = engine->coverage(); coverage && !textQuery && !query.shallow) {
        leftToIndexer = foldersLeftToIndexer(query, *coverage);
        walked.excludedPaths.insert(walked.excludedPaths.end(), leftToIndexer.begin(), leftToIndexer.end());
    }

    // The indexer runs beside the walk, on its own cancellation (the
    // caller's reaches it too).
    CancellationSource indexerCancellation;
    // Declared after indexerCancellation, so it is destroyed before the source its callback refers
    // to.
    const auto forwarded = token.onCancel([&] { indexerCancellation.cancel(); });
    std::expected<void, platform::FileMetadataError> indexed;
    bool indexerStopped = false;  // cancelled before its run returned
    std::thread indexerRun([&, sink = merged.sink()] {
        indexed = engine->run(query, indexerCancellation.token(), sink);
        // Sampled as soon as the run returns. Asking after the join would mistake a real failure
        // for a stop whenever the text query's cancel came later.
        indexerStopped = indexerCancellation.isCancelled();
    });
    auto outcome = walk_->run(walked, token, merged.sink());
    // A text query's walk read every location: the indexer can only repeat it.
    if (textQuery) indexerCancellation.cancel();
    // The thread writes `indexed` and `indexerStopped` and uses `merged`, all locals here, so it
    // must end before they are read or destroyed.
    indexerRun.join();

    if (!indexed && !indexerStopped) {
        forget(engine);
        // If the first walk failed, its error is returned and no second walk starts.
        if (!leftToIndexer.empty() && outcome) {
            FileMetadataQuery rest = query;
            rest.locations = leftToIndexer;
            // Uses the same `merged`, so paths the indexer delivered before failing are not handed
            // over twice.
            outcome = walk_->run(rest, token, merged.sink());
        }
    }
    return outcome;
}

std::shared_ptr<platform::FileMetadataIndex> CombinedFileMetadataIndex::indexer() {
    // Held while connecting, so simultaneous callers wait and share one connection.
    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    // With the default interval, after a failure at 0 s a call at 59 s gets null and one at 60 s
    // tries again.
    if (!indexer_ && (!tried_ || now - lastAttempt_ >= retryAfter_)) {
        tried_ = true;
        lastAttempt_ = now;
        indexer_ = connect_();
    }
    return indexer_;
}

void CombinedFileMetadataIndex::forget(const std::shared_ptr<platform::FileMetadataIndex>& engine) {
    std::lock_guard lock(mutex_);
    // Another run may already have replaced the connection; only the one that failed is dropped.
    if (indexer_ == engine) indexer_.reset();
    // Lifts the retry wait, so the next call may connect at once.
    tried_ = false;
}

}  // namespace tavrin
