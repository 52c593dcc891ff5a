#pragma once
// The program's own in-memory name index of the folders the user chose:
// every file and folder below them, minus the excluded folders, the
// skipped names (".git", "node_modules", "Caches", ".Trash", this user's
// ".Trash-<uid>") and the program's permanent exclusions (caches, the
// desktop trash, its own data folders). Names and basic attributes only;
// contents are never read.
//
// A scan makes names searchable as soon as the folders are listed: the
// walk reads no attributes (the listing's entry types tell folders from
// files, its inode numbers give each entry's identity), and the list is
// installed then. Sizes, dates and tags are read after, in the background,
// folder by folder, and a list with them replaces the names-only one; only
// a search that needs them (a size, date or tag condition, or an order by
// date) waits for them.
//
// One scan per configuration: configureRoots() with the lists already held
// (after normalisation) keeps the installed list; a changed configuration
// cancels the running scan and empties the list, and the next
// prepareIfNeeded() scans again. invalidate() (the folders changed) cancels
// the running scan too but keeps the installed list, now stale, until the
// next scan replaces it: searches keep answering while it runs. Two
// preparations join one scan; a scan result is installed only while that
// scan is still the current one. applyChanges() patches the installed list
// from the paths the watcher reports, reading only those entries (and the
// contents of a folder that appeared), so a change is searchable without a
// scan of everything.
// Searches read whatever list is installed and never wait for a scan.
//
// Memory: one compact entry of 50 bytes and an 8-byte sketch per name (see
// OwnDirectoryNameIndexSnapshot_p.h), the folder table, and one pool of the name
// bytes and the prepared profile bytes (the folded title kept once when it
// is the name itself); the installed list is shared immutably with running
// searches.
//
// An actor: every operation hops onto the index's own serial executor; the
// scan runs on a queue of its own, its walk on `scanThreads` workers, the
// reading of attributes on another. A search of a large list is split into ranges matched at once on
// `searchThreads` threads; the ranges' best rows are merged by the same
// total order, so the answer is the one a single pass gives.

#include "core/async/SerialExecutor.h"
#include "core/async/ThreadPool.h"
#include "core/results/IndexedItem.h"
#include "platform/files/DirectoryTreeWalk.h"
#include "sources/files/DirectoryNameIndex.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

class CancellationToken;

// One scanned entry, as the scan hands it to the index.
struct DirectoryScanEntry {
    std::string_view path;  // absolute, bytes
    std::string_view name;  // last component of `path`
    bool isDirectory = false;
    // Size, date and tags read. Without them, `device` and `inode` are still
    // the entry's when `hasIdentity` (its listing gives them).
    bool hasAttributes = false;
    bool hasIdentity = false;
    std::int64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::string_view tags;  // raw tag attribute: names separated by ","
};

struct DirectoryScanRequest {
    std::vector<std::string> roots;
    std::vector<std::string> excludedPaths;
    std::set<std::string, std::less<>> skippedNames;
    std::size_t limit = DirectoryNameIndex::itemLimit;
    std::size_t threads = 4;
    std::string collationLocale;
    // Names only: the walk tells folders from files by the listing's entry
    // types and reads no attributes (fillScanAttributes reads them after).
    bool namesOnly = false;
};

// Reads the attributes of some entries of one folder, as
// platform::inspectFolderEntries does (tags included). Blocking.
using FolderAttributeReader = std::function<void(
    const std::string& folder, const std::vector<std::string_view>& names,
    const std::function<void(std::size_t, const std::optional<platform::InspectedEntry>&)>& each)>;

// Walks the roots; `prune(path, name)` drops an entry with its subtree,
// `visit(worker, entry)` records one and answers whether a folder is
// entered. Blocking; returns when done or cancelled.
using DirectoryScanOperation = std::function<void(
    const DirectoryScanRequest& request, const std::function<bool(std::string_view, std::string_view)>& prune,
    const std::function<bool(std::size_t, const DirectoryScanEntry&)>& visit, const CancellationToken& token)>;

class OwnDirectoryNameIndex final : public DirectoryNameIndex {
public:
    struct Options {
        // The walk; required (the composition root passes the file system's).
        DirectoryScanOperation scan;
        // Reads the sizes, dates and tags after a names-only walk; empty:
        // the file system's.
        FolderAttributeReader readAttributes;
        // Excluded in every configuration, besides the user's exclusions.
        std::vector<std::string> permanentExclusions;
        // Skipped names besides ".git", "node_modules", "Caches", ".Trash".
        std::vector<std::string> extraSkippedNames;
        std::size_t limit = itemLimit;
        // Walk workers (and ranges of the merge); 0: one per processor the
        // process may run on, at least 4.
        std::size_t scanThreads = 0;
        // Threads a search of a large list is split over (the index's own
        // thread among them); 0: one per hardware thread, at most 8.
        std::size_t searchThreads = 0;
        // A list at least this long is searched on several threads.
        std::size_t parallelSearchMinimum = 16384;
        // The locale of the natural title order (an ICU name); empty: the
        // process's default locale.
        std::string collationLocale;
        // Called on the index's executor after a scan result is installed
        // (tests and benchmarks wait on it).
        std::function<void(std::size_t items)> onInstalled;
        // Called on the index's executor once a list with the attributes
        // read replaced the names-only one.
        std::function<void()> onAttributesRead;
    };

    explicit OwnDirectoryNameIndex(Options options);
    ~OwnDirectoryNameIndex() override;
    OwnDirectoryNameIndex(const OwnDirectoryNameIndex&) = delete;
    OwnDirectoryNameIndex& operator=(const OwnDirectoryNameIndex&) = delete;

    Task<void> invalidate() override;
    Task<void> configureRoots(std::vector<Url> roots, std::vector<std::string> excludedPaths) override;
    Task<void> prepareIfNeeded() override;
    Task<bool> scanWasTruncated() override;
    Task<bool> applyChanges(std::vector<std::string> changedPaths) override;
    Task<std::vector<SearchResultItem>> searchNames(std::string query, const LocalItemFilter* filter,
                                                    AliasesByID aliases, std::vector<std::string> nameTerms,
                                                    std::size_t limit) override;

    // Returns once the installed list's sizes, dates and tags are read (or
    // their reading was given up: a new configuration, an invalidation).
    Task<void> attributesRead();
    // The installed items, in title order, with their attributes (tests,
    // benchmarks).
    Task<std::vector<IndexedItem>> installedItems();
    // Bytes held by the installed list beyond its pool of name and profile
    // bytes; and the pool's bytes.
    Task<std::size_t> overheadBytes();
    Task<std::size_t> poolBytes();

    struct Snapshot;
    struct ScanJob;

private:
    std::shared_ptr<ScanJob> scheduleScan();
    // Reads the attributes the installed list lacks, unless a reading runs.
    void scheduleAttributeFill();
    // Waits while the installed list lacks attributes that are being read;
    // false when the caller gave up.
    Task<bool> waitForAttributes();
    DirectoryScanRequest currentRequest() const;

    Options options_;
    std::set<std::string, std::less<>> skippedNames_;
    std::vector<std::string> roots_;
    std::vector<std::string> excludedPaths_;
    std::shared_ptr<const Snapshot> installed_;
    bool isPrepared_ = false;
    bool truncated_ = false;
    std::shared_ptr<ScanJob> scan_;
    std::shared_ptr<ScanJob> fill_;  // the attributes of installed_ being read
    SerialExecutor scanQueue_{"tavrin-dir-scan"};
    // Attributes are read on a queue of their own: a rescan need not wait for them.
    SerialExecutor fillQueue_{"tavrin-dir-attrs"};
    SerialExecutor executor_{"tavrin-dir-index"};
    // Helpers of a search split over several threads (none with one thread).
    std::unique_ptr<ThreadPool> searchPool_;
};

// The file system's walk (bounded, parallel, no symbolic links, one device
// per root) with the desktop's tag attribute.
DirectoryScanOperation fileSystemDirectoryScan();
// The file system's attribute reader, with the desktop's tag attribute.
FolderAttributeReader fileSystemAttributeReader();

}  // namespace tavrin
