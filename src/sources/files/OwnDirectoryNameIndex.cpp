// The own name index: scanning into a compact list, installing it, and
// searching it.
//
// An entry keeps, besides the prepared name profile, only fixed-size
// fields: the listed folder as an index into the folder table, the name as
// an offset into one byte pool, size, modification time, device and inode
// (the item's identity), the first 64 bits of its persistence key (aliases
// are found by that tag and then confirmed with the full key), a tag-set
// index and the kind. The row of an item (its URL, its id, its parent
// path) is built only for the few items a search returns.
//
// A scan builds one buffer per walk worker (entries, names, folders, the
// natural-order sort key of each name), sorts each buffer on its own thread
// and merges them: the installed list is in natural title order, and an
// entry's position is its title order for ties in the search.

#include "sources/files/OwnDirectoryNameIndex.h"

#include "core/async/CancellationSource.h"
#include "core/async/CurrentTask.h"
#include "core/async/Hop.h"
#include "core/async/OneShot.h"
#include "core/query/QueryCleanup.h"
#include "core/results/LocalResultSort.h"
#include "core/stores/PersistenceKeys.h"
#include "core/stores/StandardResultOrder.h"
#include "core/text/Matcher.h"
#include "core/text/NaturalOrder.h"
#include "core/text/PathExtension.h"
#include "core/text/PreparedSearchQuery.h"
#include "platform/files/DirectoryTreeWalk.h"
#include "sources/files/LocalItemFilter.h"
#include "sources/files/SearchLocations.h"
#include "sources/files/TagAttribute.h"
#include "sources/files/StandardizedPath.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <latch>
#include <mutex>
#include <queue>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace tavrin {

namespace {

using SystemClock = std::chrono::system_clock;

constexpr int browseScore = 760;
constexpr int aliasPenalty = 30;
constexpr std::int64_t rowBonus = 5;
constexpr std::string_view rowReasonSuffix = " · 自选位置";
constexpr std::string_view aliasReason = "别名匹配：";
constexpr std::string_view aliasTypoReason = "可能是别名输入错误：";
constexpr std::size_t cancellationStride = 256;

bool endsWithAppExtension(std::string_view name) {
    if (name.size() <= 4) return false;
    const std::string_view tail = name.substr(name.size() - 4);
    return tail[0] == '.' && (tail[1] | 0x20) == 'a' && (tail[2] | 0x20) == 'p' && (tail[3] | 0x20) == 'p';
}

// The first 64 bits of a persistence key's digest ("hmac:" or "sha256:"
// followed by hex digits); 0 when it has none.
std::uint64_t keyTag(std::string_view key) {
    const auto colon = key.find(':');
    if (colon == std::string_view::npos || key.size() < colon + 17) return 0;
    std::uint64_t value = 0;
    const char* begin = key.data() + colon + 1;
    std::from_chars(begin, begin + 16, value, 16);
    return value;
}

std::string identityText(std::uint64_t device, std::uint64_t inode) {
    return "custom:" + std::to_string(device) + ":" + std::to_string(inode);
}

}  // namespace

struct OwnDirectoryNameIndex::Snapshot {
    struct Entry {
        SearchTextProfile profile;
        std::int64_t size = 0;
        std::int64_t modified = 0;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::uint64_t keyTag = 0;
        std::uint32_t folder = 0;
        std::uint32_t nameOffset = 0;
        std::uint16_t nameLength = 0;
        std::uint16_t tagSet = 0;  // 0: no tags
        SearchResultKind kind = SearchResultKind::file;
        bool hasAttributes = false;
    };

    std::vector<Entry> entries;
    std::string names;
    std::vector<std::string> folders;
    std::vector<std::set<std::string>> tagSets{std::set<std::string>{}};

    std::string_view title(const Entry& entry) const { return {names.data() + entry.nameOffset, entry.nameLength}; }
    std::string path(const Entry& entry) const {
        const std::string& folder = folders[entry.folder];
        std::string path = folder == "/" ? std::string() : folder;
        path.push_back('/');
        path.append(title(entry));
        return path;
    }
    std::string id(const Entry& entry) const {
        return entry.hasAttributes ? identityText(entry.device, entry.inode) : "custom:" + path(entry);
    }
    std::optional<std::int64_t> fileSize(const Entry& entry) const {
        if (entry.kind != SearchResultKind::file || !entry.hasAttributes) return std::nullopt;
        return entry.size;
    }
    std::optional<SystemClock::time_point> modifiedDate(const Entry& entry) const {
        if (entry.kind != SearchResultKind::file || !entry.hasAttributes) return std::nullopt;
        return SystemClock::time_point(std::chrono::duration_cast<SystemClock::duration>(std::chrono::nanoseconds(entry.modified)));
    }
    Url url(const Entry& entry) const {
        std::string text = path(entry);
        if (entry.kind == SearchResultKind::folder) text.push_back('/');
        return Url::fromFilePath(text);
    }
    IndexedItem item(const Entry& entry) const {
        std::string itemID = id(entry);
        std::string key = hashedPersistenceKey(itemID);
        return IndexedItem{.id = std::move(itemID),
                           .title = std::string(title(entry)),
                           .url = url(entry),
                           .kind = entry.kind,
                           .fileSize = fileSize(entry),
                           .contentModificationDate = modifiedDate(entry),
                           .finderTags = tagSets[entry.tagSet],
                           .lastUsedDate = std::nullopt,
                           .searchProfile = entry.profile,
                           .persistenceKey = std::move(key)};
    }
};

struct OwnDirectoryNameIndex::ScanJob {
    CancellationSource cancellation;
    bool finished = false;
    std::shared_ptr<const Snapshot> result;
    std::vector<OneShot<void>> waiters;
};

namespace {

using Snapshot = OwnDirectoryNameIndex::Snapshot;
using Entry = Snapshot::Entry;

// What one walk worker gathers.
struct WorkerBuffer {
    std::vector<Entry> entries;
    std::vector<std::string> sortKeys;
    std::string names;
    std::vector<std::string> folders;
    std::vector<std::set<std::string>> tagSets;  // local index + 1
    std::unique_ptr<NaturalCollation> collation;
};


void record(WorkerBuffer& buffer, const DirectoryScanEntry& scanned, const std::string& locale) {
    if (!buffer.collation) buffer.collation = std::make_unique<NaturalCollation>(locale);
    Entry entry;
    const std::string_view folder = scanned.path.substr(0, scanned.path.size() - scanned.name.size() - 1);
    const std::string_view folderPath = folder.empty() ? std::string_view("/") : folder;
    if (buffer.folders.empty() || buffer.folders.back() != folderPath) buffer.folders.emplace_back(folderPath);
    entry.folder = static_cast<std::uint32_t>(buffer.folders.size() - 1);
    entry.nameOffset = static_cast<std::uint32_t>(buffer.names.size());
    entry.nameLength = static_cast<std::uint16_t>(std::min<std::size_t>(scanned.name.size(), 0xFFFF));
    buffer.names.append(scanned.name.substr(0, entry.nameLength));
    if (endsWithAppExtension(scanned.name)) {
        entry.kind = SearchResultKind::application;
    } else if (scanned.isDirectory) {
        entry.kind = SearchResultKind::folder;
    } else {
        entry.kind = SearchResultKind::file;
    }
    entry.hasAttributes = scanned.hasAttributes;
    entry.size = scanned.size;
    entry.modified = scanned.modifiedNanoseconds;
    entry.device = scanned.device;
    entry.inode = scanned.inode;
    if (!scanned.tags.empty()) {
        auto tags = parseTagAttribute(scanned.tags);
        if (!tags.empty()) {
            buffer.tagSets.push_back(std::move(tags));
            entry.tagSet = static_cast<std::uint16_t>(std::min<std::size_t>(buffer.tagSets.size(), 0xFFFF));
        }
    }
    const std::string id = scanned.hasAttributes ? identityText(scanned.device, scanned.inode)
                                                 : "custom:" + std::string(scanned.path);
    entry.keyTag = keyTag(hashedPersistenceKey(id));
    entry.profile = SearchTextProfile::forName(scanned.name);
    buffer.sortKeys.push_back(buffer.collation->sortKey(NaturalCollation::Text(scanned.name)));
    buffer.entries.push_back(std::move(entry));
}

// Sorts each buffer by title on its own thread, then merges them into one
// snapshot in natural title order.
std::shared_ptr<Snapshot> merge(std::vector<WorkerBuffer>& buffers) {
    std::vector<std::vector<std::uint32_t>> orders(buffers.size());
    {
        std::vector<std::thread> sorters;
        for (std::size_t b = 0; b < buffers.size(); ++b) {
            sorters.emplace_back([&, b] {
                auto& buffer = buffers[b];
                auto& order = orders[b];
                order.resize(buffer.entries.size());
                for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
                std::stable_sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) {
                    if (const int c = buffer.sortKeys[x].compare(buffer.sortKeys[y]); c != 0) return c < 0;
                    const std::string_view a(buffer.names.data() + buffer.entries[x].nameOffset,
                                             buffer.entries[x].nameLength);
                    const std::string_view b2(buffer.names.data() + buffer.entries[y].nameOffset,
                                              buffer.entries[y].nameLength);
                    return a < b2;
                });
            });
        }
        for (auto& thread : sorters) thread.join();
    }

    auto snapshot = std::make_shared<Snapshot>();
    std::size_t total = 0, nameBytes = 0, folderCount = 0;
    for (const auto& buffer : buffers) {
        total += buffer.entries.size();
        nameBytes += buffer.names.size();
        folderCount += buffer.folders.size();
    }
    snapshot->entries.reserve(total);
    snapshot->names.reserve(nameBytes);
    snapshot->folders.reserve(folderCount);
    std::vector<std::uint32_t> nameBase(buffers.size()), folderBase(buffers.size()), tagBase(buffers.size());
    for (std::size_t b = 0; b < buffers.size(); ++b) {
        nameBase[b] = static_cast<std::uint32_t>(snapshot->names.size());
        snapshot->names += buffers[b].names;
        folderBase[b] = static_cast<std::uint32_t>(snapshot->folders.size());
        for (auto& folder : buffers[b].folders) snapshot->folders.push_back(std::move(folder));
        tagBase[b] = static_cast<std::uint32_t>(snapshot->tagSets.size() - 1);
        for (auto& tags : buffers[b].tagSets) snapshot->tagSets.push_back(std::move(tags));
    }

    using Head = std::pair<std::size_t, std::size_t>;  // buffer, position in its order
    auto later = [&](const Head& x, const Head& y) {
        const auto& bx = buffers[x.first];
        const auto& by = buffers[y.first];
        const std::uint32_t ix = orders[x.first][x.second];
        const std::uint32_t iy = orders[y.first][y.second];
        if (const int c = bx.sortKeys[ix].compare(by.sortKeys[iy]); c != 0) return c > 0;
        const std::string_view a(bx.names.data() + bx.entries[ix].nameOffset, bx.entries[ix].nameLength);
        const std::string_view b(by.names.data() + by.entries[iy].nameOffset, by.entries[iy].nameLength);
        if (a != b) return a > b;
        return x.first > y.first;
    };
    std::priority_queue<Head, std::vector<Head>, decltype(later)> heads(later);
    for (std::size_t b = 0; b < buffers.size(); ++b) {
        if (!orders[b].empty()) heads.push({b, 0});
    }
    while (!heads.empty()) {
        const Head head = heads.top();
        heads.pop();
        Entry entry = std::move(buffers[head.first].entries[orders[head.first][head.second]]);
        entry.nameOffset += nameBase[head.first];
        entry.folder += folderBase[head.first];
        if (entry.tagSet != 0) {
            entry.tagSet = static_cast<std::uint16_t>(
                std::min<std::size_t>(entry.tagSet + static_cast<std::size_t>(tagBase[head.first]), 0xFFFF));
        }
        snapshot->entries.push_back(std::move(entry));
        if (head.second + 1 < orders[head.first].size()) heads.push({head.first, head.second + 1});
    }
    return snapshot;
}

// Whether two roots are the same folder or one lies below the other.
bool hasOverlappingRoots(const std::vector<std::string>& roots) {
    for (std::size_t i = 0; i < roots.size(); ++i) {
        for (std::size_t j = 0; j < roots.size(); ++j) {
            if (i != j && isPathWithin(roots[i], roots[j])) return true;
        }
    }
    return false;
}

std::shared_ptr<const Snapshot> runScan(const DirectoryScanOperation& scan, const DirectoryScanRequest& request,
                                        const CancellationToken& token) {
    if (token.isCancelled()) return nullptr;
    const std::size_t threads = std::max<std::size_t>(1, request.threads);
    std::vector<WorkerBuffer> buffers(threads);
    const bool overlapping = hasOverlappingRoots(request.roots);
    std::mutex visitedMutex;
    std::unordered_set<std::string> visited;
    auto prune = [&](std::string_view path, std::string_view name) {
        for (const auto& excluded : request.excludedPaths) {
            if (isPathWithin(path, excluded)) return true;
        }
        return request.skippedNames.contains(name);
    };
    auto visit = [&](std::size_t worker, const DirectoryScanEntry& entry) {
        if (overlapping) {
            std::lock_guard lock(visitedMutex);
            if (!visited.emplace(entry.path).second) return true;
        }
        record(buffers[std::min(worker, threads - 1)], entry, request.collationLocale);
        return !endsWithAppExtension(entry.name);
    };
    scan(request, prune, visit, token);
    if (token.isCancelled()) return nullptr;
    return merge(buffers);
}

std::vector<std::string> normalisedPaths(const std::vector<Url>& urls) {
    std::vector<std::string> paths;
    for (const auto& url : urls) paths.push_back(normalSearchPath(url));
    return paths;
}

// The best `limit` matches, worst on top.
class BoundedDirectoryMatches {
public:
    struct Entry {
        std::uint32_t position;  // in the installed list: the title order
        MatchScore match;
        std::int64_t date;  // the order key's date; the distant past when absent
        int kindRank;
    };

    BoundedDirectoryMatches(std::size_t limit, LocalResultSort sort) : limit_(limit), sort_(sort) {}

    // a better than b.
    bool isBetter(const Entry& a, const Entry& b) const {
        if (a.match.value != b.match.value) return a.match.value > b.match.value;
        if (sort_ != LocalResultSort::relevance && a.date != b.date) return a.date > b.date;
        if (a.kindRank != b.kindRank) return a.kindRank > b.kindRank;
        return a.position < b.position;
    }

    void insert(Entry entry) {
        if (heap_.size() < limit_) {
            heap_.push_back(std::move(entry));
            std::push_heap(heap_.begin(), heap_.end(), worseOnTop());
        } else if (!heap_.empty() && isBetter(entry, heap_.front())) {
            std::pop_heap(heap_.begin(), heap_.end(), worseOnTop());
            heap_.back() = std::move(entry);
            std::push_heap(heap_.begin(), heap_.end(), worseOnTop());
        }
    }

    std::vector<Entry> sortedEntries() && {
        std::stable_sort(heap_.begin(), heap_.end(), [this](const Entry& a, const Entry& b) { return isBetter(a, b); });
        return std::move(heap_);
    }

private:
    // The heap's order: the worst kept entry on top.
    struct WorseOnTop {
        const BoundedDirectoryMatches* self;
        bool operator()(const Entry& a, const Entry& b) const { return self->isBetter(a, b); }
    };
    WorseOnTop worseOnTop() const { return WorseOnTop{this}; }

    std::size_t limit_;
    LocalResultSort sort_;
    std::vector<Entry> heap_;
};

SearchTextProfile aliasProfile(std::string_view alias) { return SearchTextProfile::forName(alias); }

// The filter's view of one entry: every condition but the names.
bool admitsAttributes(const LocalItemFilter& filter, const Snapshot& snapshot, const Snapshot::Entry& entry) {
    const Url url = snapshot.url(entry);
    return filter.matchesAttributes(entry.kind, &url, snapshot.fileSize(entry), snapshot.modifiedDate(entry),
                                    snapshot.tagSets[entry.tagSet], std::nullopt);
}

}  // namespace

OwnDirectoryNameIndex::OwnDirectoryNameIndex(Options options) : options_(std::move(options)) {
    skippedNames_ = {".git", "node_modules", "Caches", ".Trash", ".Trash-" + std::to_string(::getuid())};
    for (const auto& name : options_.extraSkippedNames) skippedNames_.insert(name);
    std::size_t threads = options_.searchThreads;
    if (threads == 0) threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
    if (threads > 1) searchPool_ = std::make_unique<ThreadPool>(threads - 1, "tavrin-dir-find");
}

OwnDirectoryNameIndex::~OwnDirectoryNameIndex() {
    // A running walk stops at its next entry; then both queues drain.
    std::shared_ptr<ScanJob> scan;
    executor_.post([this, &scan] { scan = scan_; });
    executor_.shutdown();
    if (scan) scan->cancellation.cancel();
    if (scan_) scan_->cancellation.cancel();
    scanQueue_.shutdown();
}

Task<void> OwnDirectoryNameIndex::invalidate() {
    co_await hop(executor_);
    if (scan_) scan_->cancellation.cancel();
    scan_.reset();
    // The installed list stays (stale) until the rescan replaces it.
    isPrepared_ = false;
    truncated_ = false;
}

Task<void> OwnDirectoryNameIndex::configureRoots(std::vector<Url> roots, std::vector<std::string> excludedPaths) {
    std::vector<std::string> rootPaths = normalisedPaths(roots);
    std::vector<std::string> excluded;
    for (const auto& path : excludedPaths) excluded.push_back(normalSearchPath(Url::fromFilePath(path)));
    co_await hop(executor_);
    if (rootPaths == roots_ && excluded == excludedPaths_) co_return;
    if (scan_) scan_->cancellation.cancel();
    scan_.reset();
    roots_ = std::move(rootPaths);
    excludedPaths_ = std::move(excluded);
    installed_.reset();
    isPrepared_ = false;
    truncated_ = false;
}

std::shared_ptr<OwnDirectoryNameIndex::ScanJob> OwnDirectoryNameIndex::scheduleScan() {
    if (scan_) return scan_;
    auto job = std::make_shared<ScanJob>();
    DirectoryScanRequest request;
    request.roots = roots_;
    request.excludedPaths = excludedPaths_;
    for (const auto& path : options_.permanentExclusions) {
        request.excludedPaths.push_back(normalSearchPath(Url::fromFilePath(path)));
    }
    request.skippedNames = skippedNames_;
    request.limit = options_.limit;
    request.threads = options_.scanThreads;
    request.collationLocale = options_.collationLocale;
    scanQueue_.post([this, job, request = std::move(request), scan = options_.scan] {
        auto result = runScan(scan, request, job->cancellation.token());
        executor_.post([job, result = std::move(result)]() mutable {
            job->finished = true;
            job->result = std::move(result);
            auto waiters = std::move(job->waiters);
            for (auto& waiter : waiters) waiter.resume();
        });
    });
    scan_ = job;
    return job;
}

Task<void> OwnDirectoryNameIndex::prepareIfNeeded() {
    co_await hop(executor_);
    if (isPrepared_) co_return;
    auto job = scheduleScan();
    if (!job->finished) {
        auto [shot, waiter] = makeOneShot<void>();
        job->waiters.push_back(std::move(shot));
        auto outcome = co_await waiter.wait();
        if (!outcome) co_return;  // our caller gave up; the scan goes on for the next one
    }
    if (scan_ != job) co_return;
    scan_.reset();
    auto result = job->result ? job->result : std::make_shared<const Snapshot>();
    installed_ = result;
    isPrepared_ = true;
    truncated_ = result->entries.size() >= options_.limit;
    if (options_.onInstalled) options_.onInstalled(result->entries.size());
}

Task<bool> OwnDirectoryNameIndex::scanWasTruncated() {
    co_await hop(executor_);
    co_return truncated_;
}

Task<std::vector<IndexedItem>> OwnDirectoryNameIndex::installedItems() {
    co_await hop(executor_);
    std::vector<IndexedItem> items;
    if (!installed_) co_return items;
    for (const auto& entry : installed_->entries) items.push_back(installed_->item(entry));
    co_return items;
}

Task<std::size_t> OwnDirectoryNameIndex::overheadBytes() {
    co_await hop(executor_);
    if (!installed_) co_return 0;
    std::size_t bytes = installed_->entries.capacity() * sizeof(Entry);
    for (const auto& folder : installed_->folders) bytes += sizeof(std::string) + folder.capacity();
    co_return bytes;
}

Task<std::vector<SearchResultItem>> OwnDirectoryNameIndex::searchNames(std::string query, const LocalItemFilter* filter,
                                                                      AliasesByID aliases,
                                                                      std::vector<std::string> nameTerms,
                                                                      std::size_t limit) {
    // The caller's filter is read before the hop: it lives in the caller's frame.
    std::optional<LocalItemFilter> ownFilter;
    if (filter) ownFilter = *filter;
    const std::string cleaned = trimmingTrailingPunctuation(query).cleaned;
    std::vector<std::string> terms;
    if (!cleaned.empty()) {
        if (limit < 1) co_return {};
        terms.push_back(cleaned);
    } else if ((nameTerms.empty() && !ownFilter) || limit < 1) {
        co_return {};
    }
    for (auto& term : nameTerms) {
        if (!term.empty() && std::find(terms.begin(), terms.end(), term) == terms.end()) terms.push_back(std::move(term));
    }
    std::vector<PreparedSearchQuery> prepared;
    for (const auto& term : terms) prepared.push_back(PreparedSearchQuery::make(term));

    LocalResultSort sort = LocalResultSort::relevance;
    if (prepared.empty() && ownFilter) {
        if (ownFilter->requiresLastUsedDate) {
            sort = LocalResultSort::lastUsedDate;
        } else if (ownFilter->hasAttributeConstraint()) {
            sort = LocalResultSort::modificationDate;
        }
    }

    co_await hop(executor_);
    const CancellationToken token = co_await currentToken();
    const std::shared_ptr<const Snapshot> snapshot = installed_;
    if (!snapshot) co_return {};

    // Aliases apply only without a filter; they are found by key tag.
    std::unordered_multimap<std::uint64_t, const std::pair<const std::string, std::vector<std::string>>*> aliasTags;
    if (!ownFilter) {
        for (const auto& pair : aliases) aliasTags.emplace(keyTag(pair.first), &pair);
    }
    const std::optional<std::string_view> searchText =
        cleaned.empty() ? std::nullopt : std::optional<std::string_view>(cleaned);
    const std::string browseReason = ownFilter && prepared.empty() ? ownFilter->interpretationText() : std::string();

    const auto& entries = snapshot->entries;
    // Matches the entries of [first, last) into `matches`; false when the
    // search was cancelled on the way.
    auto matchRange = [&](std::size_t first, std::size_t last, BoundedDirectoryMatches& matches) {
        for (std::size_t position = first; position < last; ++position) {
            if ((position - first) % cancellationStride == 0 && token.isCancelled()) return false;
            const Entry& entry = entries[position];
            std::optional<MatchScore> candidate;
            if (prepared.empty()) {
                if (!ownFilter) continue;
                candidate = MatchScore{browseScore, browseReason, SearchMatchConfidence::direct};
            } else {
                for (const auto& term : prepared) {
                    auto hit = matchScore(term, entry.profile);
                    if (hit && (!candidate || hit->value > candidate->value)) candidate = std::move(hit);
                }
                if (!aliasTags.empty()) {
                    auto [begin, end] = aliasTags.equal_range(entry.keyTag);
                    if (begin != end) {
                        const std::string key = hashedPersistenceKey(snapshot->id(entry));
                        for (auto it = begin; it != end; ++it) {
                            if (it->second->first != key) continue;
                            for (const auto& alias : it->second->second) {
                                const SearchTextProfile profile = aliasProfile(alias);
                                std::optional<MatchScore> best;
                                for (const auto& term : prepared) {
                                    auto hit = matchScore(term, profile);
                                    if (hit && (!best || hit->value > best->value)) best = std::move(hit);
                                }
                                if (!best) continue;
                                MatchScore aliasHit{best->value - aliasPenalty,
                                                    std::string(best->confidence == SearchMatchConfidence::suggestion
                                                                    ? aliasTypoReason
                                                                    : aliasReason) +
                                                        alias,
                                                    best->confidence};
                                if (!candidate || aliasHit.value > candidate->value) candidate = std::move(aliasHit);
                            }
                        }
                    }
                }
                if (!candidate) continue;
            }
            if (ownFilter) {
                if (!admitsAttributes(*ownFilter, *snapshot, entry)) continue;
                if (auto named = ownFilter->matchNameTerms(entry.profile, searchText)) candidate = std::move(named);
            }
            std::int64_t date = std::numeric_limits<std::int64_t>::min();
            if (sort == LocalResultSort::modificationDate && entry.kind == SearchResultKind::file && entry.hasAttributes) {
                date = entry.modified;
            }
            matches.insert({static_cast<std::uint32_t>(position), std::move(*candidate), date, resultKindRank(entry.kind)});
        }
        return true;
    };

    BoundedDirectoryMatches matches(limit, sort);
    std::size_t parts = 1;
    const std::size_t minimum = std::max<std::size_t>(options_.parallelSearchMinimum, 4);
    if (searchPool_ && entries.size() >= minimum) {
        parts = std::min(searchPool_->threadCount() + 1, entries.size() / (minimum / 4));
    }
    if (parts <= 1) {
        if (!matchRange(0, entries.size(), matches)) co_return {};
    } else {
        // Each range keeps its own best `limit` rows; the best of their union
        // are the best of the whole list, the order being total.
        std::vector<BoundedDirectoryMatches> partial(parts, BoundedDirectoryMatches(limit, sort));
        std::vector<char> finished(parts, 0);
        std::latch done(static_cast<std::ptrdiff_t>(parts - 1));
        const std::size_t step = (entries.size() + parts - 1) / parts;
        for (std::size_t part = 1; part < parts; ++part) {
            searchPool_->post([&, part] {
                finished[part] = matchRange(part * step, std::min(entries.size(), (part + 1) * step), partial[part]);
                done.count_down();
            });
        }
        finished[0] = matchRange(0, std::min(entries.size(), step), partial[0]);
        done.wait();
        if (std::find(finished.begin(), finished.end(), 0) != finished.end()) co_return {};
        for (auto& range : partial) {
            for (auto& kept : std::move(range).sortedEntries()) matches.insert(std::move(kept));
        }
    }
    if (token.isCancelled()) co_return {};

    std::vector<SearchResultItem> rows;
    for (auto& kept : std::move(matches).sortedEntries()) {
        const Entry& entry = entries[kept.position];
        SearchResultItem row;
        row.id = snapshot->id(entry);
        row.title = std::string(snapshot->title(entry));
        row.subtitle = snapshot->folders[entry.folder];
        row.kind = entry.kind;
        row.reason = kept.match.reason + std::string(rowReasonSuffix);
        row.url = snapshot->url(entry);
        row.score = kept.match.value + rowBonus;
        row.confidence = kept.match.confidence;
        row.contentModificationDate = snapshot->modifiedDate(entry);
        rows.push_back(std::move(row));
    }
    if (sort == LocalResultSort::relevance) rows = sortByScoreKindAndTitle(std::move(rows));
    co_return rows;
}

DirectoryScanOperation fileSystemDirectoryScan() {
    return [](const DirectoryScanRequest& request, const std::function<bool(std::string_view, std::string_view)>& prune,
              const std::function<bool(std::size_t, const DirectoryScanEntry&)>& visit, const CancellationToken& token) {
        platform::DirectoryWalkOptions options;
        options.threads = request.threads;
        options.limit = request.limit;
        options.prune = prune;
        options.isCancelled = [&token] { return token.isCancelled(); };
        options.tagAttribute = std::string(tagAttributeName);
        platform::walkDirectoryTrees(request.roots, options, [&](std::size_t worker, const platform::WalkedEntry& walked) {
            DirectoryScanEntry entry{.path = walked.path,
                                     .name = walked.name,
                                     .isDirectory = walked.isDirectory,
                                     .hasAttributes = walked.hasAttributes,
                                     .size = walked.size,
                                     .modifiedNanoseconds = walked.modifiedNanoseconds,
                                     .device = walked.device,
                                     .inode = walked.inode,
                                     .tags = walked.tags};
            return visit(worker, entry);
        });
    };
}

}  // namespace tavrin
