/*
 * Posts a metadata query to a worker and relays its batches, orders gathered hits by a chosen key,
 * and tests a file extension for plain lower-case ASCII. The three functions share no state: a run
 * gives its hits away through callbacks, and sorting works in place on a list the caller owns.
 */
#include "sources/files/MetadataSearchRun_p.h"

#include "core/text/NaturalOrder.h"

#include <algorithm>
#include <chrono>

namespace tavrin {

using platform::FileMetadataHit;
using platform::FileMetadataSort;

void startMetadataRun(std::shared_ptr<platform::FileMetadataIndex> engine, Executor& work,
                      platform::FileMetadataQuery query, CancellationToken token,
                      std::function<void(std::vector<FileMetadataHit>)> append, std::function<void()> onBatch,
                      std::function<void(bool)> onEnd) {
    // The task owns the engine pointer, query, token and callbacks, so the run needs nothing from
    // the caller's frame after this returns.
    work.post([engine = std::move(engine), query = std::move(query), token, append = std::move(append),
               onBatch = std::move(onBatch), onEnd = std::move(onEnd)] {
        const platform::FileMetadataIndex::Gathered gathered = [&](std::vector<FileMetadataHit> batch) {
            // The batch is handed over before the notice, so onBatch can rely on it having reached
            // append.
            append(std::move(batch));
            onBatch();
        };
        const auto outcome = engine->run(query, token, gathered);
        // Called after the run returns, even when no batch came. Only success or failure is passed
        // on, not the error.
        onEnd(outcome.has_value());
    });
}

void sortHits(std::vector<FileMetadataHit>& hits, FileMetadataSort sort) {
    using SystemTime = std::chrono::system_clock::time_point;
    // A known date goes before an unknown one, and two unknown dates compare equal, so the stable
    // sort leaves them in their gathered order.
    const auto newerFirst = [](const std::optional<SystemTime>& a, const std::optional<SystemTime>& b) {
        if (a && b) return *a > *b;
        return a.has_value() && !b.has_value();
    };
    const auto name = [](const FileMetadataHit& hit) -> std::string_view {
        if (hit.name) return *hit.name;
        const auto slash = hit.path.rfind('/');
        // "/a/b.txt" gives "b.txt"; a path without a slash is used whole.
        return std::string_view(hit.path).substr(slash == std::string::npos ? 0 : slash + 1);
    };
    switch (sort) {
    case FileMetadataSort::none: return;
    case FileMetadataSort::lastUsedDescending:
        std::stable_sort(hits.begin(), hits.end(),
                         [&](const auto& a, const auto& b) { return newerFirst(a.lastUsed, b.lastUsed); });
        return;
    case FileMetadataSort::modifiedDescending:
        std::stable_sort(hits.begin(), hits.end(),
                         [&](const auto& a, const auto& b) { return newerFirst(a.modified, b.modified); });
        return;
    case FileMetadataSort::nameAscending:
        std::stable_sort(hits.begin(), hits.end(), [&](const auto& a, const auto& b) {
            return localizedStandardCompare(name(a), name(b)) < 0;
        });
        return;
    }
}

// "mp4" passes; "PDF", "tar.gz" and an extension with its leading dot do not.
bool isPlainFileExtension(std::string_view extension) {
    if (extension.empty() || extension.size() > 16) return false;
    return std::all_of(extension.begin(), extension.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

}  // namespace tavrin
