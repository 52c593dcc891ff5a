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
// Measured on bench/sources/apps, 1,000 applications with 5 aliases each,
// one core of a machine at load ~35: worst query 2.7-2.9 ms before (typo
// "edtior"), at most ~0.75 ms after (the typo pre-check of
// ApplicationNameMatch.cpp did most of it; alias resolution ~10% more).
//
// semanticSuggestions ranks the applications of one category against name
// hints (score = best hint score + 520, confidence suggestion);
// onDeviceCandidates, installedApplications and applicationPersistenceKeys
// list every scanned application.
//
// Threading: every operation takes the catalog's lock, so calls are
// serialised and a caller that arrives during a scan waits for it and then
// shares its result. Operations block on the disk only when they scan.
// Call them off the main thread (the catalog's serial executor).

#include "core/results/SearchResultItem.h"
#include "platform/apps/ApplicationLocating.h"
#include "sources/apps/ApplicationItem.h"
#include "sources/apps/CloudApplicationCategory.h"
#include "sources/apps/OnDeviceApplicationCandidate.h"
#include "sources/apps/PurposeMatches.h"

#include <chrono>
#include <cstddef>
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

class ApplicationCatalog {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    using PersistenceKeyFunction = std::function<std::string(std::string_view)>;
    using ItemList = std::shared_ptr<const std::vector<ApplicationItem>>;

    struct Options {
        std::shared_ptr<platform::ApplicationLocating> locator;
        Clock now;                              // default: the system clock
        PersistenceKeyFunction persistenceKey;  // default: hashedPersistenceKey
        std::chrono::duration<double> cacheLifetime = std::chrono::seconds(60);
    };

    explicit ApplicationCatalog(Options options);

    ItemList scanApplications();
    void invalidateCache();

    std::vector<std::pair<std::string, std::string>> installedApplications();
    std::unordered_set<std::string> applicationPersistenceKeys();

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
    ItemList scanLocked();
    void aliasProfilesLocked(std::size_t index, const ApplicationItem& item,
                             const std::vector<std::string>* userAliases, std::vector<const AliasProfile*>& profiles);
    const std::vector<std::string>* userAliasesOf(const ApplicationItem& item, const ApplicationAliasDictionary& aliases) const;
    std::vector<std::string> userAliasCopy(const ApplicationItem& item, const ApplicationAliasDictionary& aliases) const;

    Options options_;
    std::mutex mutex_;
    ItemList cachedItems_;
    std::optional<std::chrono::system_clock::time_point> cachedAt_;
    std::unordered_map<std::string, std::unique_ptr<AliasProfile>> userAliasProfiles_;
    // Per application of `userAliasesOf_`'s list: the user's alias texts last
    // seen and their cached profiles, so that a search with unchanged aliases
    // compares texts instead of hashing each one into the cache.
    struct ResolvedUserAliases {
        std::vector<std::string> texts;
        std::vector<const AliasProfile*> profiles;
    };
    ItemList userAliasesOf_;
    std::vector<ResolvedUserAliases> resolvedUserAliases_;
};

}  // namespace tavrin
