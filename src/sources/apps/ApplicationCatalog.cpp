/*
 * Keeps a list of the installed applications, filled by scanning in batches, and answers searches
 * and suggestions from it. Each query takes the catalog's own mutex first and then, through
 * currentLocked, the mutex of the lists it shares with the background scan; that order must hold
 * everywhere. With a scan executor a stale list is returned at once while a scan refreshes it;
 * without one the caller runs the whole scan. Published lists are immutable and replaced as a
 * whole, so caches can tell by the pointer or scan number whether they still fit.
 */
#include "sources/apps/ApplicationCatalog.h"

#include "core/async/Hop.h"
#include "core/async/Spawn.h"
#include "core/async/Task.h"
#include "core/stores/PersistenceKeys.h"
#include "sources/apps/ApplicationRegistrar_p.h"
#include "sources/apps/ApplicationSuggestionCatalog.h"

#include <algorithm>

namespace tavrin {
namespace {

// User aliases are few; the cache only guards against unbounded growth when
// aliases keep changing during a long session.
constexpr std::size_t maxCachedUserAliases = 4096;
// Added after a name match has won over a purpose match. A name match of 500 becomes 520 and so
// ranks above another application's purpose match of 510.
constexpr int nameWinBonus = 20;
// The score of a suggestion no hint matched; a hint score is added on top, so 300 gives 820.
constexpr int semanticBaseScore = 520;

// The row's score is `value`, which may include a bonus or base; only the reason and confidence
// are read from `score`. A missing folder gives an empty subtitle.
SearchResultItem applicationRow(const ApplicationItem& item, const MatchScore& score, std::int64_t value) {
    SearchResultItem row;
    row.id = item.indexedItem.id;
    row.title = item.indexedItem.title;
    row.subtitle = item.folder ? *item.folder : std::string();
    row.kind = SearchResultKind::application;
    row.reason = score.reason;
    row.url = item.indexedItem.url;
    row.score = value;
    row.confidence = score.confidence;
    return row;
}

// A matching application before it becomes a row. Rows are ordered by score,
// then title in natural order (the titles' collation keys, made at scan time,
// so no collator runs here, then their bytes), then list order: the order a
// stable sort by score and localizedStandardCompare gives.
struct RankedApplication {
    std::int64_t value;
    std::size_t index;
    // Points into the scanned list, so the list must be held until the rows are built.
    const ApplicationItem* item;
    MatchScore score;
};

// The position as last key leaves no two entries equal. std::partial_sort is not stable, so
// without it equal applications could change places between searches.
bool rankedOrder(const RankedApplication& a, const RankedApplication& b) {
    if (a.value != b.value) return a.value > b.value;
    if (const int keys = a.item->titleSortKey.compare(b.item->titleSortKey); keys != 0) return keys < 0;
    if (const int bytes = a.item->indexedItem.title.compare(b.item->indexedItem.title); bytes != 0) return bytes < 0;
    return a.index < b.index;
}

// The `limit` best in result order; only those become rows.
std::vector<SearchResultItem> bestRows(std::vector<RankedApplication> ranked, std::size_t limit) {
    // A limit above the number of matches keeps them all, and a limit of 0 gives no rows.
    const std::size_t kept = std::min(limit, ranked.size());
    std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(kept), ranked.end(), rankedOrder);
    std::vector<SearchResultItem> rows;
    rows.reserve(kept);
    for (std::size_t i = 0; i < kept; ++i) rows.push_back(applicationRow(*ranked[i].item, ranked[i].score, ranked[i].value));
    return rows;
}

// A tie goes to the name: 500 against 500 returns the name match, 500 against 510 the purpose
// match. `nameWon` tells the caller whether the bonus is due; it is false when neither matched.
std::optional<MatchScore> choose(std::optional<MatchScore> name, std::optional<MatchScore> purpose, bool& nameWon) {
    nameWon = name && (!purpose || name->value >= purpose->value);
    if (nameWon) return name;
    return purpose;
}

// The built-in profile match of every identifier for one capability phrase,
// as capabilityMatch would give it, computed once per query: each identifier
// keeps the first matching capability in table order.
std::unordered_map<std::string, MatchScore> capabilityMatchesByProfileKey(const std::optional<std::string>& phrase) {
    std::unordered_map<std::string, MatchScore> matches;
    if (!phrase) return matches;
    for (const auto& [key, profiles] : ApplicationSuggestionCatalog::profilesByBundleIdentifier()) {
        if (auto score = ApplicationSuggestionCatalog::capabilityMatch(phrase, key)) matches.emplace(key, std::move(*score));
    }
    return matches;
}

}  // namespace

// What a background scan shares with the catalog. `mutex` guards the rest;
// the scan holds it only to publish.
struct detail::ApplicationCatalogLists {
    using Options = ApplicationCatalog::Options;
    using ItemList = ApplicationCatalog::ItemList;

    // The options are const from here on, which is why they can be read without the mutex.
    explicit ApplicationCatalogLists(Options options) : options(std::move(options)) {}

    const Options options;
    std::mutex mutex;
    ItemList list = std::make_shared<const ApplicationList>();
    bool complete = false;  // `list` is a finished scan's
    std::optional<std::chrono::system_clock::time_point> cachedAt;
    std::uint64_t generation = 0;  // moved on by invalidateCache: a running scan starts over
    // Raised for each new pass, so that list positions remembered from one scan are not applied to
    // the list of another.
    std::uint64_t lastScanNumber = 0;
    // Set when a background scan is spawned and cleared when it finishes, so that only one runs at
    // a time. A restart after an invalidation leaves it set.
    bool scanning = false;
    // Set by the catalog's destructor; the scan reads it each time it takes the mutex and then
    // ends.
    bool closed = false;
    std::function<void()> onPublication;

    // Needs `mutex` held. A partial list is never fresh. A stamp later than now, as after the
    // clock was set back, counts as fresh; otherwise the age must be below the lifetime, so an age
    // equal to it is already stale.
    bool freshLocked() const {
        if (!complete || !cachedAt) return false;
        const auto now = options.now();
        return *cachedAt > now || now - *cachedAt < options.cacheLifetime;
    }
};

namespace {

// Compares in list order, so the same applications in another order count as a change. Only id,
// title, url and alias texts are looked at; a difference elsewhere is still published, but not
// announced.
bool sameApplications(const ApplicationList& a, const ApplicationList& b) {
    if (a.size() != b.size()) return false;
    auto other = b.begin();
    for (const ApplicationItem& item : a) {
        const ApplicationItem& that = *other++;
        if (item.indexedItem.id != that.indexedItem.id || item.indexedItem.title != that.indexedItem.title ||
            item.indexedItem.url != that.indexedItem.url || item.nameAliasProfiles.size() != that.nameAliasProfiles.size()) {
            return false;
        }
        for (std::size_t i = 0; i < item.nameAliasProfiles.size(); ++i) {
            if (item.nameAliasProfiles[i].text != that.nameAliasProfiles[i].text) return false;
        }
    }
    return true;
}

// One pass of the locator: each step registers one batch and publishes it.
class CatalogScanRun {
public:
    // Without a locator there is no scan object: the first step then finds no candidates and ends
    // the pass with an empty list. The generation is the one current at the start and is later
    // compared to notice an invalidation.
    CatalogScanRun(const std::shared_ptr<platform::ApplicationLocating>& locator,
                   const std::function<std::string(std::string_view)>& persistenceKey, std::uint64_t generation,
                   std::uint64_t scanNumber)
        : scan_(locator ? locator->beginScan() : nullptr), registrar_(persistenceKey), generation_(generation),
          scanNumber_(scanNumber) {}

    std::uint64_t generation() const { return generation_; }

    // Registers the next batch; true when the pass is over.
    bool step(std::size_t batchSize) {
        ++steps_;
        const auto candidates = scan_ ? scan_->next(batchSize) : std::vector<platform::ApplicationCandidate>{};
        for (const auto& candidate : candidates) registrar_.add(candidate);
        // The registrar may return no items for candidates it was given. Such a step adds no
        // batch, yet the pass goes on: its end is judged by the candidates alone.
        auto items = registrar_.takeBatch();
        if (!items.empty()) batches_.push_back(std::make_shared<const std::vector<ApplicationItem>>(std::move(items)));
        return candidates.empty();
    }

    // Copies only the pointers to the batches, so successive partial lists share their items, and
    // a list already handed out does not change when a later batch is added.
    std::shared_ptr<const ApplicationList> list() const { return std::make_shared<const ApplicationList>(scanNumber_, batches_); }
    std::size_t batchCount() const { return batches_.size(); }
    std::size_t stepCount() const { return steps_; }

private:
    std::unique_ptr<platform::ApplicationScan> scan_;
    ApplicationRegistrar registrar_;
    std::uint64_t generation_;
    std::uint64_t scanNumber_;
    std::vector<ApplicationList::Batch> batches_;
    std::size_t steps_ = 0;
};

// Publishes a step's outcome; true when the owner should hear of it. The
// first scan publishes every batch and is announced after its first batch,
// whenever it has doubled since the last announcement, and at its end; a
// rescan is published whole at its end, and announced when it changed.
bool publishStep(ApplicationCatalog::ItemList& list, bool& complete, const CatalogScanRun& run, bool done, bool grew,
                 std::size_t& announcedSize) {
    // On a first scan the end is announced only if the size differs from the last announced one,
    // so a pass that found nothing stays silent. `complete` must be read before it is set here, as
    // it tells a first scan from a rescan.
    if (done) {
        auto finished = run.list();
        const bool announce = complete ? !sameApplications(*list, *finished) : finished->size() != announcedSize;
        list = std::move(finished);
        complete = true;
        return announce;
    }
    if (complete || !grew) return false;
    list = run.list();
    // With batches of 10, sizes 10 and 20 are announced, 30 is published silently, and 40 is
    // announced. This keeps the number of announcements low while the list grows.
    if (announcedSize != 0 && list->size() < 2 * announcedSize) return false;
    announcedSize = list->size();
    return true;
}

}  // namespace

ApplicationCatalog::ApplicationCatalog(Options options) {
    // Defaults are filled in before the options become const in the shared lists; the code there
    // calls `now` and `persistenceKey` without checking them.
    if (!options.now) options.now = [] { return std::chrono::system_clock::now(); };
    if (!options.persistenceKey) options.persistenceKey = [](std::string_view id) { return hashedPersistenceKey(id); };
    // A size of 0 could bring back no candidates, and an empty batch is taken as the end of the
    // pass.
    options.batchSize = std::max<std::size_t>(options.batchSize, 1);
    options.firstBatchSize = std::max<std::size_t>(options.firstBatchSize, 1);
    lists_ = std::make_shared<detail::ApplicationCatalogLists>(std::move(options));
}

// Does not wait for a running scan. The scan holds its own reference to the shared lists, so they
// outlive the catalog until the scan sees `closed`.
ApplicationCatalog::~ApplicationCatalog() {
    std::lock_guard lock(lists_->mutex);
    lists_->closed = true;
    lists_->onPublication = nullptr;
}

void ApplicationCatalog::setPublicationHandler(std::function<void()> handler) {
    std::lock_guard lock(lists_->mutex);
    lists_->onPublication = std::move(handler);
}

ApplicationCatalog::ItemList ApplicationCatalog::scanApplications() {
    std::lock_guard lock(mutex_);
    return currentLocked();
}

// Takes only the lists' mutex, so it need not wait for a search or an in-place scan. Clearing the
// stamp makes the next call scan; moving the generation on keeps a pass already running from
// marking its older result as fresh. The old list stays and answers until a new one is published.
void ApplicationCatalog::invalidateCache() {
    std::lock_guard lock(lists_->mutex);
    lists_->cachedAt.reset();
    ++lists_->generation;
}

namespace {

// The background scan: one batch per job on the scan executor, so a catalog
// operation never waits for the disk; starts over when the cache is
// invalidated meanwhile, and ends when the catalog is gone.
Task<void> scanInBackground(std::shared_ptr<detail::ApplicationCatalogLists> lists);

}  // namespace

// The caller must hold `mutex_`, which also keeps two in-place scans from running at once. The
// result is never null, but may be empty or partial while the first background scan runs.
ApplicationCatalog::ItemList ApplicationCatalog::currentLocked() {
    detail::ApplicationCatalogLists& lists = *lists_;
    std::unique_lock lock(lists.mutex);
    if (lists.freshLocked()) return lists.list;
    if (lists.options.scanExecutor) {
        // While a scan is under way, further calls only take the list as it stands: the previous
        // one during a rescan, or the batches published so far during the first.
        if (!lists.scanning) {
            lists.scanning = true;
            spawn(*lists.options.scanExecutor, scanInBackground(lists_));
        }
        return lists.list;
    }
    // In place: the whole pass under the operations' lock.
    CatalogScanRun run(lists.options.locator, lists.options.persistenceKey, lists.generation, ++lists.lastScanNumber);
    // The lists' mutex is released during the disk work so that invalidateCache can get through;
    // the generation check below then notices it.
    lock.unlock();
    while (!run.step(lists.options.batchSize)) {
    }
    lock.lock();
    lists.list = run.list();
    lists.complete = true;
    // Invalidated meanwhile: this list answers, and the next call scans again.
    if (run.generation() == lists.generation) lists.cachedAt = lists.options.now();
    return lists.list;
}

namespace {

// Takes the shared pointer by value, so the coroutine keeps the lists alive across its
// suspensions, even after the catalog is destroyed.
Task<void> scanInBackground(std::shared_ptr<detail::ApplicationCatalogLists> shared) {
    detail::ApplicationCatalogLists& lists = *shared;
    Executor& executor = *lists.options.scanExecutor;
    std::optional<CatalogScanRun> run;
    std::size_t announcedSize = 0;
    for (;;) {
        {
            std::lock_guard lock(lists.mutex);
            if (lists.closed) co_return;
            // Starts the first pass, or a new one after an invalidation. The announced size goes
            // back to 0 because the new pass counts its items from the beginning.
            if (!run || run->generation() != lists.generation) {
                run.emplace(lists.options.locator, lists.options.persistenceKey, lists.generation, ++lists.lastScanNumber);
                announcedSize = 0;
            }
        }
        const std::size_t batchesBefore = run->batchCount();
        const bool first = run->stepCount() == 0;
        // The first step of a pass uses the smaller of the two sizes, so the first results can
        // appear early: with 20 and 100 it asks for 20, then 100 at a time. A first size above the
        // batch size has no effect.
        const bool done = run->step(first ? std::min(lists.options.firstBatchSize, lists.options.batchSize) : lists.options.batchSize);
        std::function<void()> announce;
        bool finished = false;
        {
            std::lock_guard lock(lists.mutex);
            if (lists.closed) co_return;
            // A pass that was invalidated meanwhile publishes nothing and
            // starts over at the next job.
            if (run->generation() == lists.generation) {
                if (publishStep(lists.list, lists.complete, *run, done, run->batchCount() > batchesBefore, announcedSize)) {
                    // Copied under the mutex, as setPublicationHandler may replace the handler at
                    // any time.
                    announce = lists.onPublication;
                }
                if (done) {
                    lists.cachedAt = lists.options.now();
                    lists.scanning = false;
                    finished = true;
                }
            }
        }
        // Called with the mutex released, since a handler that calls back into the catalog would
        // otherwise block on it.
        if (announce) announce();
        if (finished) co_return;
        // Each batch is a job of its own: other work runs between them.
        co_await hop(executor);
    }
}

}  // namespace

// Looks under the application's id first and under its persistence key only when the id has no
// entry; the two are not merged. The pointer leads into `aliases` and lasts no longer than that
// entry.
const std::vector<std::string>* ApplicationCatalog::userAliasesOf(const ApplicationItem& item,
                                                                  const ApplicationAliasDictionary& aliases) const {
    if (aliases.empty()) return nullptr;
    if (const auto found = aliases.find(item.indexedItem.id); found != aliases.end()) return &found->second;
    if (const auto found = aliases.find(item.indexedItem.persistenceKey); found != aliases.end()) return &found->second;
    return nullptr;
}

std::vector<std::string> ApplicationCatalog::userAliasCopy(const ApplicationItem& item,
                                                           const ApplicationAliasDictionary& aliases) const {
    const auto* found = userAliasesOf(item, aliases);
    return found ? *found : std::vector<std::string>{};
}

// Fills `profiles` with the item's own aliases, then the user's. `index` is the item's position in
// the list and must lie within resolvedUserAliases_, which search resizes beforehand. The pointers
// stay valid only while the list and the profile cache do.
void ApplicationCatalog::aliasProfilesLocked(std::size_t index, const ApplicationItem& item,
                                             const std::vector<std::string>* userAliases,
                                             std::vector<const AliasProfile*>& profiles) {
    profiles.clear();
    for (const AliasProfile& alias : item.nameAliasProfiles) profiles.push_back(&alias);
    if (userAliases == nullptr) return;
    ResolvedUserAliases& resolved = resolvedUserAliases_[index];
    // Profiles are looked up again only when this application's alias texts have changed since the
    // last search.
    if (resolved.texts != *userAliases) {
        resolved.texts = *userAliases;
        resolved.profiles.clear();
        for (const std::string& alias : *userAliases) {
            // One profile is made per distinct text and shared by the applications that use it.
            // Held through unique_ptr, it keeps its address when the cache grows.
            auto& slot = userAliasProfiles_[alias];
            if (!slot) slot = std::make_unique<AliasProfile>(AliasProfile::make(alias));
            resolved.profiles.push_back(slot.get());
        }
    }
    profiles.insert(profiles.end(), resolved.profiles.begin(), resolved.profiles.end());
}

std::vector<std::pair<std::string, std::string>> ApplicationCatalog::installedApplications() {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& item : *currentLocked()) out.emplace_back(item.indexedItem.id, item.indexedItem.title);
    return out;
}

ApplicationCatalog::KeySet ApplicationCatalog::applicationPersistenceKeys() {
    std::lock_guard lock(mutex_);
    const ItemList items = currentLocked();
    // The set is reused as long as the list is the same object. keysOf_ holds a reference to that
    // list, so its address cannot be taken by a newer one.
    if (keys_ && keysOf_ == items) return keys_;
    auto keys = std::make_shared<std::unordered_set<std::string>>();
    keys->reserve(items->size());
    for (const auto& item : *items) keys->insert(item.indexedItem.persistenceKey);
    keysOf_ = items;
    keys_ = std::move(keys);
    return keys_;
}

std::shared_ptr<const DesktopEntryRows> ApplicationCatalog::desktopEntryRows() {
    std::lock_guard lock(mutex_);
    const ItemList items = currentLocked();
    if (entries_ && entriesOf_ == items) return entries_;
    bool complete = false;
    {
        std::lock_guard listLock(lists_->mutex);
        // The rows count as complete only if this very list is still the published one and comes
        // from a finished scan. A finished scan publishes a new list object, so rows cached for a
        // partial list are not reused for the whole one.
        complete = lists_->complete && lists_->list == items;
    }
    const auto& locator = lists_->options.locator;
    entriesOf_ = items;
    entries_ = std::make_shared<const DesktopEntryRows>(locator ? locator->applicationFolders() : std::vector<std::string>{},
                                                        items, complete);
    return entries_;
}

std::vector<SearchResultItem> ApplicationCatalog::search(std::string_view query, const ApplicationAliasDictionary& aliases,
                                                         const PurposeMatches& purposeMatches, std::size_t limit) {
    std::lock_guard lock(mutex_);
    const ItemList items = currentLocked();
    // The size is checked only here, before any profile is used, because clearing the cache during
    // the loop would leave dangling pointers. For the same reason the resolved lists are cleared
    // along with it.
    if (userAliasProfiles_.size() > maxCachedUserAliases || resolvedScanNumber_ != items->scanNumber()) {
        // The resolved lists point into the profile cache and follow the scan.
        if (userAliasProfiles_.size() > maxCachedUserAliases) userAliasProfiles_.clear();
        resolvedScanNumber_ = items->scanNumber();
        resolvedUserAliases_.clear();
    }
    // Later batches of the same scan are appended, so earlier positions keep their meaning and the
    // table only has to grow.
    resolvedUserAliases_.resize(std::max(resolvedUserAliases_.size(), items->size()));
    const PreparedSearchQuery prepared = PreparedSearchQuery::make(query);
    const TypoQuery typoQuery = TypoQuery::make(prepared);
    std::optional<std::string> phrase = ApplicationSuggestionCatalog::capabilityQuery(query);
    // A phrase the catalog does not list is dropped, which leaves the capability map empty and
    // spares going through the profiles.
    if (phrase && !ApplicationSuggestionCatalog::allPhraseKeys().contains(*phrase)) phrase.reset();

    const auto capabilities = capabilityMatchesByProfileKey(phrase);

    std::vector<RankedApplication> ranked;
    std::vector<const AliasProfile*> profiles;
    std::size_t index = 0;
    for (const ApplicationItem& item : *items) {
        const std::string& id = item.indexedItem.id;
        const std::size_t position = index++;
        aliasProfilesLocked(position, item, userAliasesOf(item, aliases), profiles);
        std::optional<MatchScore> name = nameMatchScore(prepared, typoQuery, item.titleProfile, profiles);
        std::optional<MatchScore> purpose;
        if (const auto found = capabilities.find(item.profileKey); found != capabilities.end()) purpose = found->second;
        // The caller's purpose matches are used only where the built-in profile gave none, even if
        // they would score higher. An id containing a slash is looked up by its persistence key,
        // other ids as they are.
        if (!purpose && !purposeMatches.empty()) {
            const std::string& key = id.find('/') != std::string::npos ? item.indexedItem.persistenceKey : id;
            if (const auto found = purposeMatches.find(key); found != purposeMatches.end()) purpose = found->second;
        }
        bool nameWon = false;
        auto winner = choose(std::move(name), std::move(purpose), nameWon);
        if (!winner) continue;
        const std::int64_t value = winner->value + (nameWon ? nameWinBonus : 0);
        ranked.push_back({value, position, &item, std::move(*winner)});
    }
    return bestRows(std::move(ranked), limit);
}

// Matches both ways and keeps the best: the hint as query against the title and names, then the
// title and each name as query against the hint. No match in either direction gives 0, and the
// result is never negative.
int ApplicationCatalog::hintScore(std::string_view hint, std::string_view title, const std::vector<std::string>& names) {
    const SearchTextProfile titleProfile = SearchTextProfile::forName(title);
    const auto forward = nameMatchScore(PreparedSearchQuery::make(hint), titleProfile, names);
    int best = forward ? std::max(forward->value, 0) : 0;
    const SearchTextProfile hintProfile = SearchTextProfile::forName(hint);
    const std::vector<std::string> none;
    auto reverse = [&](std::string_view text) {
        const auto score = nameMatchScore(PreparedSearchQuery::make(text), hintProfile, none);
        if (score) best = std::max(best, score->value);
    };
    reverse(title);
    for (const std::string& name : names) reverse(name);
    return best;
}

std::vector<SearchResultItem> ApplicationCatalog::semanticSuggestions(CloudApplicationCategory category,
                                                                      const std::vector<std::string>& hints,
                                                                      const ApplicationAliasDictionary& aliases, int limit) {
    std::lock_guard lock(mutex_);
    // Must come before the casts to size_t below, where a negative limit would turn into a huge
    // one.
    if (limit < 1) return {};
    const ItemList items = currentLocked();
    struct Entry {
        const ApplicationItem* item;
        int hintScore;
    };
    std::vector<Entry> entries;
    for (const ApplicationItem& item : *items) {
        if (!item.categories.contains(category)) continue;
        std::vector<std::string> names = item.nameAliases();
        // Works on a copy, so moving the strings out leaves the caller's dictionary intact.
        for (std::string& alias : userAliasCopy(item, aliases)) names.push_back(std::move(alias));
        for (std::string& phrase : ApplicationSuggestionCatalog::capabilityPhrases(item.profileKey)) names.push_back(std::move(phrase));
        int best = 0;
        for (const std::string& hint : hints) best = std::max(best, hintScore(hint, item.indexedItem.title, names));
        // An application of the category is kept even when no hint matches it; its 0 only places
        // it after those with a match.
        entries.push_back({&item, best});
    }
    // Stable, so equal hint scores keep the order of the list.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.hintScore > b.hintScore; });
    if (entries.size() > static_cast<std::size_t>(limit)) entries.resize(static_cast<std::size_t>(limit));

    std::string reason = "联网增强：" + std::string(displayName(category)) + "类应用";
    // Only the first hint is named in the reason, though all of them count for the score.
    if (!hints.empty()) reason += "，名称提示：" + hints.front();
    std::vector<SearchResultItem> rows;
    for (const Entry& entry : entries) {
        // The 0 never reaches the row, whose score is passed separately.
        const MatchScore score{0, reason, SearchMatchConfidence::suggestion};
        rows.push_back(applicationRow(*entry.item, score, entry.hintScore + semanticBaseScore));
    }
    return rows;
}

// Puts the user's aliases after the item's own and passes both into the semantic description, so a
// name the user gave an application becomes part of what describes it.
std::vector<OnDeviceApplicationCandidate> ApplicationCatalog::onDeviceCandidates(const ApplicationAliasDictionary& aliases) {
    std::lock_guard lock(mutex_);
    std::vector<OnDeviceApplicationCandidate> candidates;
    for (const ApplicationItem& item : *currentLocked()) {
        std::vector<std::string> names = item.nameAliases();
        for (std::string& alias : userAliasCopy(item, aliases)) names.push_back(std::move(alias));
        const IndexedItem& indexed = item.indexedItem;
        candidates.push_back({indexed.id, indexed.title, indexed.url,
                              ApplicationSuggestionCatalog::semanticDescription(item.profileKey, indexed.title, names)});
    }
    return candidates;
}

}  // namespace tavrin
