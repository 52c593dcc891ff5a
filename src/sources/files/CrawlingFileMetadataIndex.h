#pragma once
// Our own answer to a file metadata query, for desktops without an indexer
// (and wherever it does not answer): it walks the queried folders with the
// bounded parallel tree walk and tests every entry itself.
//
// The walk skips hidden entries, the folders no search shows (".Trash",
// "Caches", ".git", "node_modules") and the query's excluded folders, never
// follows a symbolic link and stays on each folder's device. An entry is a
// hit when it passes every condition, cheapest first: kind, extension,
// size, date, last use (from the desktop's list of recently used files: a
// query that requires it looks at the listed files only, and without the
// list finds nothing), name (folded containment), tags, then, for a text query, the
// file's text (TextFileContent: size cap, binary files skipped, UTF-8,
// UTF-16 with a byte-order mark, GB18030). A text hit carries the text
// around its first occurrence, not the whole file.
//
// Hits go to the caller in batches: the first at once, then at most every
// 15 ms, the rest when the walk ends. Cancellation is checked before every
// entry and so between files. Thread-safe; run() blocks its caller.

#include "platform/files/FileMetadataIndex.h"
#include "platform/files/RecentlyUsedFiles.h"
#include "sources/files/TextFileContent.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tavrin {

class CrawlingFileMetadataIndex final : public platform::FileMetadataIndex {
public:
    // Two walk workers per processor this program may run on, 8 to 16.
    static std::size_t defaultThreads();

    struct Options {
        // Walk workers (a cold walk waits on the disk, so more requests in
        // flight finish sooner; a warm one only takes turns on the
        // processors).
        std::size_t threads = defaultThreads();
        std::size_t contentReadLimit = tavrin::contentReadLimit;
        // Hits of a name search that carry their attributes (size, date,
        // tags) when nothing in the query needs them; later ones carry the
        // name and kind only.
        std::size_t attributedHits = 1000;
        // Entries visited per run, all folders together.
        std::size_t walkLimit = 2'000'000;
        // Bytes of text kept on each side of a text hit.
        std::size_t textRadius = 2048;
        std::chrono::milliseconds batchInterval{15};
        // Folders never walked, besides the query's excluded ones (the
        // caches, the trash, the program's own data).
        std::vector<std::string> permanentExclusions;
        // The desktop's recently used files, for last-use dates; none: no
        // file has one.
        std::shared_ptr<platform::RecentlyUsedFiles> recentlyUsed;
    };

    CrawlingFileMetadataIndex() : CrawlingFileMetadataIndex(Options{}) {}
    explicit CrawlingFileMetadataIndex(Options options) : options_(options) {}

    std::expected<void, platform::FileMetadataError> run(const platform::FileMetadataQuery& query,
                                                         CancellationToken token, const Gathered& gathered) override;

private:
    // The text around the first hit in the file (TextFileHit::text holds
    // only that much), read through the worker's `buffer`, relative to the
    // open `folder` when it is one.
    std::optional<TextFileHit> findText(const std::string& path, std::string_view name, const TextFinder& finder,
                                        std::string& buffer, int folder) const;

    Options options_;
};

}  // namespace tavrin
