#pragma once
// The list of installed applications and the searches over it.
//
// The list comes from an ApplicationLocating (desktop entries on Linux,
// application bundles in tests of the bundle rules) through the registration
// rules of ApplicationRegistrar_p.h. It lives only in memory: a scan is
// reused while it is younger than `cacheLifetime` (60 s; a scan time in the
// future counts as fresh) and dropped by `invalidateCache()`, which the
// composition root calls when applications are installed or removed (the
// inotify watcher of the applications folders), launched or quit, or a
// volume comes or goes.
//
// search(query, aliases, purposeMatches, limit), for every local query:
//   per application, the name score over the title and the other names
//   followed by the user's aliases (ApplicationNameMatch.h) competes with a
//   purpose score: the built-in profile match for the query's capability
//   phrase (only phrases the profiles know), else the user's purpose match.
//   The name wins ties and its rows get +20, so "名称" beats "功能" at equal
//   value: an exact title 1020, an exact alias 990, a purpose alone 440.
//   Rows are sorted by score, then title in natural order, and cut to limit.
// Cost: one pass over the list; profiles of the other names are built at
// scan time and those of user aliases are cached by alias text, and each
// application remembers which cached profiles its aliases resolved to, so a
// query with unchanged aliases compares alias texts instead of hashing them
// and otherwise only runs the matcher (well under a microsecond per name).
// Matching applications are ranked before any row is built, equal scores by
// the titles' collation keys made at scan time, and only the `limit` best
// become rows (a common word matched thousands of titles in a list of
// 50,000, each once a row and then collated against the others).
// Measured on bench/sources/apps, 1,000 applications with 5 aliases each,
// one core of a machine at load ~35: worst query 2.7-2.9 ms before (typo
// "edtior"), at most ~0.75 ms after (the typo pre-check of
// ApplicationNameMatch.cpp did most of it; alias resolution ~10% more).
//
// semanticSuggestions ranks the applications of one category against name
// hints (score = best hint score + 520, confidence suggestion);
// onDeviceCandidates, installedApplications and applicationPersistenceKeys
// list every scanned application; desktopEntryRows reads the file rows of
// the applications folders as the applications they list
// (DesktopEntryRows.h).
//
// Scanning: with a `scanExecutor`, scans run there in the background, a
// batch of `batchSize` candidates per job (registered, their match data
// prepared once), and operations never wait for one: an operation that finds
// the list stale or absent starts a scan and answers from the list it has.
// The first scan publishes each batch as it is ready, so a query typed while
// it runs is answered from what is scanned so far; a later scan replaces the
// list only when it is complete. After a publication the publication handler
// runs on the scan executor (after the first batch, whenever the list has
// doubled since, and at the end; a rescan only when the list changed), so
// the owner can ask the same query again and let the later batches join.
// invalidateCache() makes the list stale and makes a running scan start
// over. Without a scan executor an operation that finds the list stale scans
// in place and waits for it (tests, tools).
//
// Measured with bench/sources/apps/ApplicationFirstResultBench.cpp (release,
// 6 shared cores at load ~10, a key 50 ms after launch): the first result
// with 50,000 entries came 2.9 s after the key when the key waited for the
// scan, 0.12 s (median) in the background; with the key 200 ms after launch,
// 1.6 ms. A search over the whole 50,000 takes 40-60 ms.
//
// Threading: every operation takes the catalog's lock, so calls are
// serialised; the scan takes only the list's own lock, briefly, to publish.
// Call operations off the main thread (the catalog's serial executor).

#include "core/results/SearchResultItem.h"
#include "core/async/Executor.h"
#include "platform/apps/ApplicationLocating.h"
#include "sources/apps/ApplicationItem.h"
#include "sources/apps/ApplicationList.h"
#include "sources/apps/CloudApplicationCategory.h"
#include "sources/apps/DesktopEntryRows.h"
#include "sources/apps/OnDeviceApplicationCandidate.h"
#include "sources/apps/PurposeMatches.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tavrin {

namespace detail {
struct ApplicationCatalogLists;  // the published list and the scan's state, shared with a background scan
}

class ApplicationCatalog {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    using PersistenceKeyFunction = std::function<std::string(std::string_view)>;
    using ItemList = std::shared_ptr<const ApplicationList>;
    using KeySet = std::shared_ptr<const std::unordered_set<std::string>>;

    struct Options {
        std::shared_ptr<platform::ApplicationLocating> locator;
        Clock now;                              // default: the system clock
        PersistenceKeyFunction persistenceKey;  // default: hashedPersistenceKey
        std::chrono::duration<double> cacheLifetime = std::chrono::seconds(60);
        // Where scans run in the background (must outlive the scan); none:
        // operations scan in place.
        Executor* scanExecutor = nullptr;
        std::size_t batchSize = 256;
        // The first batch of a pass (at most `batchSize`): small, so that the
        // first publication follows the folder listing closely.
        std::size_t firstBatchSize = 32;
    };

    explicit ApplicationCatalog(Options options);
    // A background scan still queued ends at its next batch.
    ~ApplicationCatalog();
    ApplicationCatalog(const ApplicationCatalog&) = delete;
    ApplicationCatalog& operator=(const ApplicationCatalog&) = delete;

    // The current list; starts a scan when it is stale (in place without a
    // scan executor). With a scan executor the list may be partial or empty
    // while the first scan runs.
    ItemList scanApplications();
    void invalidateCache();
    // Runs on the scan executor after a publication (see above). Set it
    // before the first scan.
    void setPublicationHandler(std::function<void()> handler);

    std::vector<std::pair<std::string, std::string>> installedApplications();
    // The persistence keys of the current list, built once per list.
    KeySet applicationPersistenceKeys();
    // The current list's rows by desktop entry, for reading the file rows of
    // the applications folders as applications; built once per list.
    std::shared_ptr<const DesktopEntryRows> desktopEntryRows();

    std::vector<SearchResultItem> search(std::string_view query, const ApplicationAliasDictionary& aliases,
                                         const PurposeMatches& purposeMatches, std::size_t limit);
    std::vector<SearchResultItem> semanticSuggestions(CloudApplicationCategory category,
                                                      const std::vector<std::string>& hints,
                                                      const ApplicationAliasDictionary& aliases, int limit);
    std::vector<OnDeviceApplicationCandidate> onDeviceCandidates(const ApplicationAliasDictionary& aliases);

    // The larger of the forward score (hint as query against the title and
    // `names`) and the reverse score (title and each name as query against
    // the hint); 0 when nothing matches.
    static int hintScore(std::string_view hint, std::string_view title, const std::vector<std::string>& names);

private:
    ItemList currentLocked();
    void aliasProfilesLocked(std::size_t index, const ApplicationItem& item,
                             const std::vector<std::string>* userAliases, std::vector<const AliasProfile*>& profiles);
    const std::vector<std::string>* userAliasesOf(const ApplicationItem& item, const ApplicationAliasDictionary& aliases) const;
    std::vector<std::string> userAliasCopy(const ApplicationItem& item, const ApplicationAliasDictionary& aliases) const;

    std::shared_ptr<detail::ApplicationCatalogLists> lists_;
    std::mutex mutex_;  // the operations' lock: one at a time, and the caches below
    std::unordered_map<std::string, std::unique_ptr<AliasProfile>> userAliasProfiles_;
    // Per application of the scan `resolvedScanNumber_`: the user's alias
    // texts last seen and their cached profiles, so that a search with
    // unchanged aliases compares texts instead of hashing each one into the
    // cache. Indexes are stable within a scan, so the table grows with it.
    struct ResolvedUserAliases {
        std::vector<std::string> texts;
        std::vector<const AliasProfile*> profiles;
    };
    std::uint64_t resolvedScanNumber_ = 0;
    std::vector<ResolvedUserAliases> resolvedUserAliases_;
    ItemList keysOf_;
    KeySet keys_;
    ItemList entriesOf_;
    std::shared_ptr<const DesktopEntryRows> entries_;
};

}  // namespace tavrin
