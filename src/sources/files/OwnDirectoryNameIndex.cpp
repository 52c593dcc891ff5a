// The own name index: scanning into a compact list, installing it, and
// searching it.
//
// An entry keeps, besides the prepared name profile, only fixed-size
// fields: the listed folder as an index into the folder table, the name as
// an offset into one byte pool, size, modification time, device and inode
// (the item's identity), the first 16 bits of its persistence key (aliases
// are found by that tag and then confirmed with the full key), a tag-set
// index and the kind. The row of an item (its URL, its id, its parent
// path) is built only for the few items a search returns.
//
// A scan (OwnDirectoryNameIndexScan.cpp) builds one buffer per walk worker
// (entries, names, folders, the natural-order sort key of each name), sorts
// each buffer on its own thread and merges them: the installed list is in
// natural title order, and an entry's position is its title order for ties
// in the search. The list's form is in OwnDirectoryNameIndexSnapshot_p.h.

#include "sources/files/OwnDirectoryNameIndex.h"

#include "sources/files/OwnDirectoryNameIndexSnapshot_p.h"

#include "core/async/CancellationSource.h"
#include "core/async/CurrentTask.h"
#include "core/async/Hop.h"
#include "core/async/OneShot.h"
#include "core/async/ParallelRanges.h"
#include "core/query/QueryCleanup.h"
#include "core/results/LocalResultSort.h"
#include "core/stores/PersistenceKeys.h"
#include "core/stores/StandardResultOrder.h"
#include "core/text/Graphemes.h"
#include "core/text/Matcher.h"
#include "core/text/NaturalOrder.h"
#include "core/text/PathExtension.h"
#include "core/text/PreparedSearchQuery.h"
#include "platform/files/DirectoryTreeWalk.h"
#include "sources/files/LocalItemFilter.h"
#include "sources/files/SearchLocations.h"
#include "sources/files/TagAttribute.h"
#include "sources/files/StandardizedPath.h"

#include <sched.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cstring>
#include <chrono>
#include <limits>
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
constexpr std::string_view rowReasonSuffix = DirectoryNameIndex::chosenFolderReasonSuffix;
constexpr std::string_view aliasReason = "别名匹配：";
constexpr std::string_view aliasTypoReason = "可能是别名输入错误：";
constexpr std::size_t cancellationStride = 256;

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

}  // namespace

struct OwnDirectoryNameIndex::ScanJob {
    CancellationSource cancellation;
    bool finished = false;
    std::shared_ptr<const Snapshot> result;
    std::vector<OneShot<void>> waiters;
};

namespace {

using Entry = Snapshot::Entry;

// The folder part of an absolute path ("/a/b" -> "/a", "/a" -> "/").
std::string_view parentPath(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == 0 ? std::string_view("/") : path.substr(0, slash);
}

std::string_view lastComponent(std::string_view path) { return path.substr(path.rfind('/') + 1); }

// Whether `path` (or, with `strict`, only a folder above it) is in `paths`.
bool isAtOrBelowAny(const std::unordered_set<std::string_view>& paths, std::string_view path, bool strict) {
    if (paths.empty()) return false;
    if (!strict && paths.contains(path)) return true;
    while (path != "/") {
        path = parentPath(path);
        if (paths.contains(path)) return true;
    }
    return false;
}

// A change's path as the index sees it: what is there now.
struct ObservedChange {
    enum class Kind { ignored, gone, present };
    std::string path;
    Kind kind = Kind::ignored;
    platform::InspectedEntry entry;
    bool enterable = false;  // a folder the walk would enter
};

// Applies one batch of changed paths to `old`: the entries at those paths
// are read again (removed when gone, replaced when changed) and a folder
// that appeared, or was replaced, is walked with the scan's own rules;
// nothing else is read. The result is in natural title order like a scan's.
// None when only a full scan can answer: a path outside the folders or
// naming one of them, a new folder that holds another root, more new
// entries than the item limit.
std::shared_ptr<const Snapshot> applyToSnapshot(const Snapshot& old, const DirectoryScanRequest& request,
                                                std::vector<std::string> changed, const DirectoryScanOperation& scan) {
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    const std::string tagAttribute(tagAttributeName);

    // What is at each path now, and whether the scan would list it.
    std::vector<ObservedChange> observed;
    std::unordered_map<std::string, std::uint64_t> rootDevices;
    std::unordered_map<std::string, bool> enterable;  // folders on the way down, by path
    for (auto& path : changed) {
        ObservedChange change;
        change.path = std::move(path);
        const std::string& p = change.path;
        if (p.empty() || p.front() != '/') return nullptr;
        const std::string* root = nullptr;
        for (const auto& candidate : request.roots) {
            if (p == candidate) return nullptr;  // a root itself: scan it again
            if (isPathWithin(p, candidate) && (!root || candidate.size() > root->size())) root = &candidate;
        }
        if (!root) return nullptr;
        auto device = rootDevices.find(*root);
        if (device == rootDevices.end()) {
            const auto info = platform::inspectEntry(*root);
            if (!info || !info->isDirectory) return nullptr;
            device = rootDevices.emplace(*root, info->device).first;
        }
        // Every folder on the way down must be one the walk enters, and no
        // component may be one it prunes.
        bool listed = true, reachable = true;
        std::size_t end = *root == "/" ? 0 : root->size();
        while (listed && end < p.size()) {
            const std::size_t next = std::min(p.find('/', end + 1), p.size());
            const std::string_view prefix = std::string_view(p).substr(0, next);
            if (isPrunedEntry(request, prefix, prefix.substr(end + 1))) listed = false;
            if (next < p.size() && listed && reachable) {
                if (endsWithAppExtension(prefix.substr(end + 1))) {
                    listed = false;
                } else {
                    auto known = enterable.find(std::string(prefix));
                    if (known == enterable.end()) {
                        const auto folder = platform::inspectEntry(std::string(prefix));
                        known = enterable
                                    .emplace(std::string(prefix),
                                             folder && folder->isDirectory && folder->device == device->second)
                                    .first;
                    }
                    reachable = known->second;
                }
            }
            end = next;
        }
        if (!listed) {
            change.kind = ObservedChange::Kind::ignored;
        } else if (auto entry = reachable ? platform::inspectEntry(p, tagAttribute) : std::nullopt;
                   !entry || entry->isLink) {
            change.kind = ObservedChange::Kind::gone;
        } else {
            change.kind = ObservedChange::Kind::present;
            change.entry = std::move(*entry);
            change.enterable = change.entry.isDirectory && change.entry.device == device->second &&
                               !endsWithAppExtension(lastComponent(p));
        }
        observed.push_back(std::move(change));
    }

    // The installed entries at the changed paths.
    std::unordered_set<std::string_view> changedPaths, changedParents;
    for (const auto& change : observed) {
        changedPaths.insert(change.path);
        changedParents.insert(parentPath(change.path));
    }
    // Each folder of the table is compared by length first with the few
    // changed folders (hashing every folder's path cost about 2 ms at
    // 25,000 folders).
    std::vector<std::string_view> parents(changedParents.begin(), changedParents.end());
    std::vector<char> folderHoldsChange(old.folderEnds.size(), 0);
    for (std::size_t f = 0; f < old.folderEnds.size(); ++f) {
        const std::string_view folder = old.folder(f);
        if (parents.size() > 16) {
            folderHoldsChange[f] = changedParents.contains(folder);
            continue;
        }
        for (const auto parent : parents) {
            if (parent.size() == folder.size() && parent == folder) folderHoldsChange[f] = 1;
        }
    }
    std::unordered_map<std::string, std::size_t> installedAt;
    for (std::size_t position = 0; position < old.entries.size(); ++position) {
        const Entry& entry = old.entries[position];
        if (!folderHoldsChange[entry.folder]) continue;
        std::string path = old.path(entry);
        if (changedPaths.contains(path)) installedAt.emplace(std::move(path), position);
    }

    // Entries to drop (gone or replaced), trees below them to drop (where a
    // listed folder went or changed: only a listed folder has listed
    // contents), and folders to walk again.
    std::unordered_set<std::string_view> droppedTrees, walked, replaced;
    std::vector<const ObservedChange*> single;
    for (const auto& change : observed) {
        if (change.kind == ObservedChange::Kind::ignored) continue;
        const auto at = installedAt.find(change.path);
        const Entry* installed = at == installedAt.end() ? nullptr : &old.entries[at->second];
        const bool wasFolder = installed && installed->kind() == SearchResultKind::folder;
        replaced.insert(change.path);
        if (change.kind == ObservedChange::Kind::gone) {
            if (wasFolder) droppedTrees.insert(change.path);
            continue;
        }
        // The same folder as before: its contents report their own changes.
        const bool sameFolder = wasFolder && installed->hasIdentity() && change.entry.isDirectory &&
                                installed->inode.value() == change.entry.inode &&
                                installed->device < old.devices.size() &&
                                old.devices[installed->device] == change.entry.device;
        if (!sameFolder) {
            if (wasFolder) droppedTrees.insert(change.path);
            if (change.enterable) {
                for (const auto& root : request.roots) {
                    if (isPathWithin(root, change.path)) return nullptr;  // another root below it
                }
                walked.insert(change.path);
            }
        }
        single.push_back(&change);
    }
    auto withinWalked = [&](std::string_view path) { return isAtOrBelowAny(walked, path, true); };

    // The new entries: the changed ones, then the walked folders' contents.
    const std::size_t threads = std::max<std::size_t>(1, request.threads);
    std::vector<ScanWorkerBuffer> buffers(threads);
    for (const ObservedChange* change : single) {
        if (withinWalked(change->path)) continue;
        const DirectoryScanEntry entry{.path = change->path,
                                       .name = lastComponent(change->path),
                                       .isDirectory = change->entry.isDirectory,
                                       .hasAttributes = true,
                                       .size = change->entry.size,
                                       .modifiedNanoseconds = change->entry.modifiedNanoseconds,
                                       .device = change->entry.device,
                                       .inode = change->entry.inode,
                                       .tags = change->entry.tags};
        recordScanEntry(buffers[0], entry, request.collationLocale);
    }
    CancellationSource never;
    for (const auto folder : walked) {
        if (withinWalked(folder)) continue;  // walked with the folder above it
        DirectoryScanRequest subtree = request;
        subtree.roots = {std::string(folder)};
        subtree.limit = request.limit;
        auto prune = [&](std::string_view path, std::string_view name) { return isPrunedEntry(request, path, name); };
        auto visit = [&](std::size_t worker, const DirectoryScanEntry& entry) {
            recordScanEntry(buffers[std::min(worker, threads - 1)], entry, request.collationLocale);
            return !endsWithAppExtension(entry.name);
        };
        scan(subtree, prune, visit, never.token());
    }
    const auto added = mergeScanBuffers(buffers);

    // Which installed entries stay: a folder's verdict is shared by all
    // its entries.
    std::vector<char> folderDropped(old.folderEnds.size(), 0);
    if (!droppedTrees.empty()) {
        for (std::size_t f = 0; f < old.folderEnds.size(); ++f) {
            folderDropped[f] = isAtOrBelowAny(droppedTrees, old.folder(f), false);
        }
    }
    std::vector<char> keep(old.entries.size(), 1);
    std::vector<std::uint32_t> folderUses(old.folderEnds.size(), 0);
    std::size_t kept = 0, droppedBytes = 0;
    for (std::size_t position = 0; position < old.entries.size(); ++position) {
        const Entry& entry = old.entries[position];
        if (folderDropped[entry.folder]) {
            keep[position] = 0;
        } else if (folderHoldsChange[entry.folder] && replaced.contains(old.path(entry))) {
            keep[position] = 0;
        }
        kept += keep[position];
        folderUses[entry.folder] += keep[position];
        if (!keep[position]) droppedBytes += entry.poolBytes();
    }
    // At the item limit the list stays within it: the new entries are
    // listed and the installed ones that fall outside it, the last in list
    // order, are dropped (a scan at the limit lists whatever its walk meets
    // first, so no other choice is more right, and this one keeps the
    // order without a rescan).
    if (added->entries.size() >= request.limit) return nullptr;
    for (std::size_t position = old.entries.size(); position-- > 0 && kept + added->entries.size() > request.limit;) {
        if (!keep[position]) continue;
        const Entry& entry = old.entries[position];
        keep[position] = 0;
        --kept;
        --folderUses[entry.folder];
        droppedBytes += entry.poolBytes();
    }

    // Where each new entry goes among the installed ones (natural order,
    // then bytes, as the scan sorts).
    NaturalCollation collation(request.collationLocale);
    std::vector<std::size_t> insertAt(added->entries.size());
    for (std::size_t i = 0; i < added->entries.size(); ++i) {
        const NaturalCollation::Text name(added->title(added->entries[i]));
        std::size_t low = i == 0 ? 0 : insertAt[i - 1], high = old.entries.size();
        while (low < high) {
            const std::size_t middle = low + (high - low) / 2;
            const NaturalCollation::Text other(old.title(old.entries[middle]));
            if (collation.compare(other, name) <= 0) {
                low = middle + 1;
            } else {
                high = middle;
            }
        }
        insertAt[i] = low;
    }

    auto snapshot = std::make_shared<Snapshot>();
    const std::size_t total = kept + added->entries.size();
    snapshot->entries.reserve(total);
    snapshot->sketches.reserve(total);
    snapshot->leads.reserve(total);
    // The pool: the old block, the new names appended after it, while it
    // has room and most of it is still used; else the used bytes are
    // written into a new block in list order.
    const std::size_t deadBytes = old.deadPoolBytes + droppedBytes;
    const bool poolInPlace = old.pool.hasRoomFor(added->pool.size()) && deadBytes <= old.pool.size() / 4 &&
                             old.pool.size() + added->pool.size() <= std::numeric_limits<std::uint32_t>::max();
    if (poolInPlace) {
        snapshot->pool = old.pool.continued();
        snapshot->deadPoolBytes = deadBytes;
    } else {
        const std::size_t liveBytes = old.pool.size() - deadBytes + added->pool.size();
        if (liveBytes > std::numeric_limits<std::uint32_t>::max()) return nullptr;  // 4 GiB of names
        snapshot->pool = SharedPoolBytes::withRoomFor(liveBytes);
    }
    snapshot->devices = old.devices;
    snapshot->tagSets = old.tagSets;
    snapshot->attributesPending = old.attributesPending;

    // Folders: the table is kept as it is (an unused folder costs its bytes)
    // until more than half of it is unused; then only the used ones are kept.
    // The added entries' folders are found in it or appended.
    const std::size_t usedFolders =
        static_cast<std::size_t>(std::count_if(folderUses.begin(), folderUses.end(), [](auto uses) { return uses > 0; }));
    const bool compact = old.folderEnds.size() - usedFolders > usedFolders + 1024;
    std::vector<std::uint32_t> oldFolderMap(old.folderEnds.size());
    std::unordered_map<std::string_view, std::uint32_t> folderByText;
    auto appendFolder = [&](std::string_view folder) {
        snapshot->folderBytes.append(folder);
        snapshot->folderEnds.push_back(static_cast<std::uint32_t>(snapshot->folderBytes.size()));
        return static_cast<std::uint32_t>(snapshot->folderEnds.size() - 1);
    };
    if (compact) {
        for (std::size_t f = 0; f < old.folderEnds.size(); ++f) {
            if (folderUses[f] > 0) oldFolderMap[f] = appendFolder(old.folder(f));
        }
    } else {
        snapshot->folderBytes = old.folderBytes;
        snapshot->folderEnds = old.folderEnds;
        for (std::size_t f = 0; f < old.folderEnds.size(); ++f) oldFolderMap[f] = static_cast<std::uint32_t>(f);
    }
    // Keys view the old and the added tables' own bytes, which stay put.
    const bool manyFolders = added->folderEnds.size() > 8;
    if (manyFolders) {
        for (std::size_t f = 0; f < old.folderEnds.size(); ++f) {
            if (!compact || folderUses[f] > 0) folderByText.emplace(old.folder(f), oldFolderMap[f]);
        }
    }
    auto findOrAddFolder = [&](std::string_view folder) {
        if (manyFolders) {
            const auto [it, inserted] =
                folderByText.emplace(folder, static_cast<std::uint32_t>(snapshot->folderEnds.size()));
            if (inserted) appendFolder(folder);
            return it->second;
        }
        for (std::size_t f = 0; f < old.folderEnds.size(); ++f) {
            if ((!compact || folderUses[f] > 0) && old.folder(f) == folder) return oldFolderMap[f];
        }
        for (std::size_t f = compact ? usedFolders : old.folderEnds.size(); f < snapshot->folderEnds.size(); ++f) {
            const std::uint32_t begin = f == 0 ? 0 : snapshot->folderEnds[f - 1];
            if (std::string_view(snapshot->folderBytes).substr(begin, snapshot->folderEnds[f] - begin) == folder) {
                return static_cast<std::uint32_t>(f);
            }
        }
        return appendFolder(folder);
    };
    std::vector<std::uint32_t> addedFolderMap(added->folderEnds.size());
    for (std::size_t f = 0; f < added->folderEnds.size(); ++f) addedFolderMap[f] = findOrAddFolder(added->folder(f));
    std::vector<std::uint16_t> addedDevices;
    for (const auto device : added->devices) addedDevices.push_back(deviceIndex(snapshot->devices, device));
    const std::size_t tagBase = snapshot->tagSets.size() - 1;
    for (std::size_t t = 1; t < added->tagSets.size(); ++t) snapshot->tagSets.push_back(added->tagSets[t]);

    auto append = [&](const Snapshot& from, std::size_t position, bool isNew) {
        Entry entry = from.entries[position];
        const std::size_t bytes = entry.poolBytes();
        if (!snapshot->pool.hasRoomFor(bytes)) return false;  // cannot happen: room was reserved for all
        snapshot->pool.append(from.pool.data() + entry.pool, bytes);
        entry.pool = static_cast<std::uint32_t>(snapshot->pool.size() - bytes);
        if (isNew) {
            entry.folder = addedFolderMap[entry.folder];
            entry.device = entry.device < addedDevices.size() ? addedDevices[entry.device] : 0xFFFF;
            if (entry.tagSet != 0) {
                entry.tagSet = static_cast<std::uint16_t>(std::min<std::size_t>(entry.tagSet + tagBase, 0xFFFF));
            }
        } else {
            entry.folder = oldFolderMap[entry.folder];
        }
        snapshot->entries.push_back(entry);
        snapshot->sketches.push_back(from.sketches[position]);
        snapshot->leads.push_back(from.leads[position]);
        return true;
    };
    // A run of kept installed entries is copied at once. In place, their
    // names stay where they are; into a new block, the bytes of each stretch
    // of names that lie one after the other (a pool is written in list
    // order, but for names a patch appended) are copied at once and only the
    // offsets move.
    auto appendRun = [&](std::size_t first, std::size_t last) {
        if (first == last) return true;
        const std::size_t at = snapshot->entries.size();
        snapshot->entries.insert(snapshot->entries.end(), old.entries.begin() + static_cast<std::ptrdiff_t>(first),
                                 old.entries.begin() + static_cast<std::ptrdiff_t>(last));
        snapshot->sketches.insert(snapshot->sketches.end(), old.sketches.begin() + static_cast<std::ptrdiff_t>(first),
                                  old.sketches.begin() + static_cast<std::ptrdiff_t>(last));
        snapshot->leads.insert(snapshot->leads.end(), old.leads.begin() + static_cast<std::ptrdiff_t>(first),
                               old.leads.begin() + static_cast<std::ptrdiff_t>(last));
        if (poolInPlace) {
            if (compact) {
                for (std::size_t i = at; i < snapshot->entries.size(); ++i) {
                    snapshot->entries[i].folder = oldFolderMap[snapshot->entries[i].folder];
                }
            }
            return true;
        }
        for (std::size_t i = at; i < snapshot->entries.size();) {
            const std::size_t begin = snapshot->entries[i].pool;
            std::size_t end = begin + snapshot->entries[i].poolBytes();
            std::size_t j = i + 1;
            while (j < snapshot->entries.size() && snapshot->entries[j].pool == end) {
                end += snapshot->entries[j++].poolBytes();
            }
            if (!snapshot->pool.hasRoomFor(end - begin)) return false;  // cannot happen: room was reserved
            const auto shift = static_cast<std::uint32_t>(snapshot->pool.size() - begin);  // modulo 2^32
            snapshot->pool.append(old.pool.data() + begin, end - begin);
            for (; i < j; ++i) {
                Entry& entry = snapshot->entries[i];
                entry.pool += shift;
                if (compact) entry.folder = oldFolderMap[entry.folder];
            }
        }
        return true;
    };
    std::size_t next = 0;
    std::size_t runStart = 0;
    for (std::size_t position = 0; position <= old.entries.size(); ++position) {
        const bool insertsHere = next < insertAt.size() && insertAt[next] == position;
        const bool ends = position == old.entries.size() || !keep[position] || insertsHere;
        if (ends) {
            if (!appendRun(runStart, position)) return nullptr;
            while (next < insertAt.size() && insertAt[next] == position) {
                if (!append(*added, next++, true)) return nullptr;
            }
            runStart = position < old.entries.size() && !keep[position] ? position + 1 : position;
        }
    }
    return snapshot;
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
        int value;
        // The reason: a fixed text of the matcher's (or the browse reason,
        // which outlives the search) unless `ownsReason`, then `ownReason`.
        std::string_view reason;
        SearchMatchConfidence confidence;
        std::int64_t date;  // the order key's date; the distant past when absent
        int kindRank;
        bool ownsReason = false;
        std::string ownReason;
    };

    BoundedDirectoryMatches(std::size_t limit, LocalResultSort sort) : limit_(limit), sort_(sort) {}

    // a better than b.
    bool isBetter(const Entry& a, const Entry& b) const {
        if (a.value != b.value) return a.value > b.value;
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
        if (shared_ && heap_.size() == limit_ && heap_.front().value > published_) {
            published_ = heap_.front().value;
            int known = shared_->load(std::memory_order_relaxed);
            while (known < published_ && !shared_->compare_exchange_weak(known, published_, std::memory_order_relaxed)) {
            }
        }
    }

    // The value a new entry needs at least to be kept: the worst kept one's
    // once the bound is reached (an equal value may still win on its kind).
    int worstKeptValue() const {
        return heap_.size() < limit_ || heap_.empty() ? std::numeric_limits<int>::min() : heap_.front().value;
    }

    // Ranges of one search share the best worst-kept value any of them has
    // reached: that range holds `limit` rows worth at least as much, so a
    // name worth less cannot be among the best of the whole list.
    void shareBoundWith(std::atomic<int>* shared) { shared_ = shared; }

    // The least value worth asking the matcher for: this range's bound, or
    // a better one another range has reached.
    int askedValue() const {
        const int own = worstKeptValue();
        return shared_ ? std::max(own, shared_->load(std::memory_order_relaxed)) : own;
    }

    // The same for a name at `position` of kind rank `kindRank`: a name
    // worth only as much as the worst kept row enters only by winning the
    // tie (its kind, then its title order), so one that cannot win it must
    // be worth more.
    int askedValue(std::uint32_t position, int kindRank) const {
        int own = worstKeptValue();
        if (sort_ == LocalResultSort::relevance && !heap_.empty() && heap_.size() == limit_) {
            const Entry& worst = heap_.front();
            const bool winsTie =
                kindRank > worst.kindRank || (kindRank == worst.kindRank && position < worst.position);
            if (!winsTie) own = worst.value + 1;
        }
        return shared_ ? std::max(own, shared_->load(std::memory_order_relaxed)) : own;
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
    std::atomic<int>* shared_ = nullptr;
    int published_ = std::numeric_limits<int>::min();
};

SearchTextProfile aliasProfile(std::string_view alias) { return SearchTextProfile::forName(alias); }

// The filter's view of one entry: every condition but the names.
bool admitsAttributes(const LocalItemFilter& filter, const Snapshot& snapshot, const Snapshot::Entry& entry) {
    const Url url = snapshot.url(entry);
    return filter.matchesAttributes(entry.kind(), &url, snapshot.fileSize(entry), snapshot.modifiedDate(entry),
                                    snapshot.tagSets[entry.tagSet], std::nullopt);
}

// A prepared query with what rules a name out before the matcher runs:
// every match the matcher can find (the query's bytes in the title or stem,
// as initials or in order; the query's pinyin key in the name's) needs all
// the bytes of the query, or of its pinyin key when pinyin applies, among
// the name's prepared bytes, which the snapshot's sketch array answers alone.
struct SketchedQuery {
    const PreparedSearchQuery* query;
    std::uint64_t bytes = 0;
    std::uint64_t pinyin = 0;
    bool pinyinApplies = false;
    bool empty = true;

    explicit SketchedQuery(const PreparedSearchQuery& prepared)
        : query(&prepared), bytes(indexSketch(prepared.foldedUTF8)), pinyin(indexSketch(prepared.pinyinFullUTF8)),
          pinyinApplies((prepared.isASCII || prepared.characterCount >= 2) && !prepared.pinyinFullUTF8.empty()),
          empty(prepared.foldedUTF8.empty()) {}

    bool mayMatch(std::uint64_t sketch) const {
        if (empty) return false;
        return (bytes & ~sketch) == 0 || (pinyinApplies && (pinyin & ~sketch) == 0);
    }
};

// Above this value the matcher only finds a name whose folded title or stem
// begins with the query (an exact name or a prefix): once the worst kept
// row is worth more, a name that begins with another byte is passed over
// before the matcher is called, by its lead byte alone where it has one
// (on 250,000 generated names, one thread, interleaved runs on a loaded
// core: "rep" from 8.7-10.3 to 3.0-5.0 ms of processor time).
constexpr int startOnlyValue = 800;

bool mayBeginWith(const SearchTextProfileView& view, std::string_view query) {
    if (query.empty()) return false;
    return (!view.fullTitle.empty() && view.fullTitle.front() == query.front()) ||
           (!view.stem.empty() && view.stem.front() == query.front());
}

// Whether a name whose lead byte (Snapshot::leads; 0: unknown) is `lead`
// may begin with one of the terms.
bool mayLead(const std::vector<SketchedQuery>& terms, std::uint8_t lead) {
    if (lead == 0) return true;
    for (const auto& term : terms) {
        if (!term.empty && static_cast<std::uint8_t>(term.query->foldedUTF8.front()) == lead) return true;
    }
    return false;
}

// Bit i set when span[i] holds every bit of `bytes` or every bit of
// `pinyin` (count at most 64): two sketches at a time where the processor
// has SSE2.
std::uint64_t sketchHoldingBits(const std::uint64_t* span, std::size_t count, std::uint64_t bytes,
                                std::uint64_t pinyin) {
    std::uint64_t bits = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i wantedBytes = _mm_set1_epi64x(static_cast<long long>(bytes));
    const __m128i wantedPinyin = _mm_set1_epi64x(static_cast<long long>(pinyin));
    const __m128i zero = _mm_setzero_si128();
    for (; i + 2 <= count; i += 2) {
        const __m128i sketch = _mm_loadu_si128(reinterpret_cast<const __m128i*>(span + i));
        // A 64-bit lane lacks nothing when both its halves lack nothing.
        const __m128i bytesHalves = _mm_cmpeq_epi32(_mm_andnot_si128(sketch, wantedBytes), zero);
        const __m128i pinyinHalves = _mm_cmpeq_epi32(_mm_andnot_si128(sketch, wantedPinyin), zero);
        const __m128i bytesHeld = _mm_and_si128(bytesHalves, _mm_shuffle_epi32(bytesHalves, _MM_SHUFFLE(2, 3, 0, 1)));
        const __m128i pinyinHeld = _mm_and_si128(pinyinHalves, _mm_shuffle_epi32(pinyinHalves, _MM_SHUFFLE(2, 3, 0, 1)));
        const auto lanes = static_cast<unsigned>(_mm_movemask_pd(_mm_castsi128_pd(_mm_or_si128(bytesHeld, pinyinHeld))));
        bits |= static_cast<std::uint64_t>(lanes) << i;
    }
#endif
    for (; i < count; ++i) {
        const std::uint64_t missing = ~span[i];
        const bool pass = ((bytes & missing) == 0) | ((pinyin & missing) == 0);
        bits |= static_cast<std::uint64_t>(pass) << i;
    }
    return bits;
}

// Bit i set when span[i] is `lead` or 0 (count at most 64): sixteen lead
// bytes at a time where the processor has SSE2.
std::uint64_t leadMatchingBits(const std::uint8_t* span, std::size_t count, std::uint8_t lead) {
    std::uint64_t bits = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(lead));
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= count; i += 16) {
        const __m128i leads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(span + i));
        const __m128i matching = _mm_or_si128(_mm_cmpeq_epi8(leads, wanted), _mm_cmpeq_epi8(leads, zero));
        bits |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(matching))) << i;
    }
#endif
    for (; i < count; ++i) {
        bits |= static_cast<std::uint64_t>((span[i] == lead) | (span[i] == 0)) << i;
    }
    return bits;
}

// The names of [position, position + count) (count at most 64) whose
// sketch one of `terms` may match, as bits (bit i: position + i). With
// `leads` (once only exact and prefix rows can enter), a name whose lead
// byte no term begins with is left out too. One term is judged without a
// branch per name (most names are passed over, in an order the processor
// cannot foresee): the caller walks the few bits that are set.
std::uint64_t candidateBits(const std::uint64_t* sketches, const std::uint8_t* leads, std::size_t position,
                            std::size_t count, const std::vector<SketchedQuery>& terms) {
    if (terms.size() == 1) {
        const SketchedQuery& term = terms.front();
        if (term.empty) return 0;
        const std::uint64_t pinyin = term.pinyinApplies ? term.pinyin : term.bytes;
        if (!leads) return sketchHoldingBits(sketches + position, count, term.bytes, pinyin);
        const std::uint64_t leading =
            leadMatchingBits(leads + position, count, static_cast<std::uint8_t>(term.query->foldedUTF8.front()));
        return leading == 0 ? 0 : leading & sketchHoldingBits(sketches + position, count, term.bytes, pinyin);
    }
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < count; ++i) {
        bool pass = false;
        for (const auto& term : terms) pass = pass || term.mayMatch(sketches[position + i]);
        if (pass && leads && !mayLead(terms, leads[position + i])) pass = false;
        bits |= static_cast<std::uint64_t>(pass) << i;
    }
    return bits;
}

// Candidates a range collects before matching them: their entries, then
// their prepared bytes, are fetched from memory together instead of one
// cache miss after another.
constexpr std::size_t directoryNamesFetchedTogether = 16;

// How far a search split over several threads first looks from the
// query's place in title order on the calling thread alone, to fill the
// shared bound before the ranges start.
constexpr std::size_t seedSpanLimit = 16384;
constexpr std::size_t seedStep = 1024;

// The first position whose title does not sort before `text` in the
// snapshot's natural title order.
std::size_t titlePosition(const Snapshot& snapshot, std::string_view text, const std::string& locale) {
    const NaturalCollation collation(locale);
    const NaturalCollation::Text wanted(text);
    std::size_t low = 0, high = snapshot.entries.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (collation.compare(NaturalCollation::Text(snapshot.title(snapshot.entries[middle])), wanted) < 0) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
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
    std::shared_ptr<ScanJob> scan, fill;
    executor_.post([this, &scan, &fill] {
        scan = scan_;
        fill = fill_;
    });
    executor_.shutdown();
    if (scan) scan->cancellation.cancel();
    if (scan_) scan_->cancellation.cancel();
    if (fill) fill->cancellation.cancel();
    if (fill_) fill_->cancellation.cancel();
    scanQueue_.shutdown();
    fillQueue_.shutdown();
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
    if (auto fill = std::exchange(fill_, nullptr)) {
        fill->cancellation.cancel();
        auto waiters = std::move(fill->waiters);
        for (auto& waiter : waiters) waiter.resume();
    }
    roots_ = std::move(rootPaths);
    excludedPaths_ = std::move(excluded);
    installed_.reset();
    isPrepared_ = false;
    truncated_ = false;
}

DirectoryScanRequest OwnDirectoryNameIndex::currentRequest() const {
    DirectoryScanRequest request;
    request.roots = roots_;
    request.excludedPaths = excludedPaths_;
    for (const auto& path : options_.permanentExclusions) {
        request.excludedPaths.push_back(normalSearchPath(Url::fromFilePath(path)));
    }
    request.skippedNames = skippedNames_;
    request.limit = options_.limit;
    request.threads = options_.scanThreads;
    if (request.threads == 0) {
        // One worker per processor this process may run on, and at least
        // four: the walk waits on the kernel much of the time.
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        const int processors = ::sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 0;
        request.threads = std::clamp<std::size_t>(static_cast<std::size_t>(processors), 4, 16);
    }
    request.collationLocale = options_.collationLocale;
    return request;
}

void OwnDirectoryNameIndex::scheduleAttributeFill() {
    if (fill_ || !installed_ || !installed_->attributesPending) return;
    auto job = std::make_shared<ScanJob>();
    std::shared_ptr<const Snapshot> base = installed_;
    const std::size_t threads = currentRequest().threads;
    const FolderAttributeReader read = options_.readAttributes ? options_.readAttributes : fileSystemAttributeReader();
    fillQueue_.post([this, job, base = std::move(base), threads, read]() mutable {
        auto result = fillScanAttributes(*base, read, threads, job->cancellation.token());
        executor_.post([this, job, base = std::move(base), result = std::move(result)]() mutable {
            if (fill_ != job) return;  // given up, its waiters woken then
            fill_.reset();
            job->finished = true;
            if (result && installed_ == base) {
                installed_ = std::move(result);
                if (options_.onAttributesRead) options_.onAttributesRead();
            }
            // A patch replaced the list meanwhile: read what it still lacks.
            scheduleAttributeFill();
            auto waiters = std::move(job->waiters);
            for (auto& waiter : waiters) waiter.resume();
        });
    });
    fill_ = job;
}

Task<bool> OwnDirectoryNameIndex::waitForAttributes() {
    while (fill_ && installed_ && installed_->attributesPending) {
        auto [shot, waiter] = makeOneShot<void>();
        fill_->waiters.push_back(std::move(shot));
        if (!co_await waiter.wait()) co_return false;
    }
    co_return true;
}

Task<void> OwnDirectoryNameIndex::attributesRead() {
    co_await hop(executor_);
    co_await waitForAttributes();
}

std::shared_ptr<OwnDirectoryNameIndex::ScanJob> OwnDirectoryNameIndex::scheduleScan() {
    if (scan_) return scan_;
    auto job = std::make_shared<ScanJob>();
    DirectoryScanRequest request = currentRequest();
    request.namesOnly = true;
    scanQueue_.post([this, job, request = std::move(request), scan = options_.scan] {
        auto result = runDirectoryScan(scan, request, job->cancellation.token());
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
    scheduleAttributeFill();
}

Task<bool> OwnDirectoryNameIndex::applyChanges(std::vector<std::string> changedPaths) {
    co_await hop(executor_);
    // Only an installed list of the current folders can be patched (at the
    // item limit too); a scan under way will read the changes itself.
    if (changedPaths.empty() || !isPrepared_ || scan_ || !installed_) co_return false;
    auto updated = applyToSnapshot(*installed_, currentRequest(), std::move(changedPaths), options_.scan);
    if (!updated) co_return false;
    installed_ = std::move(updated);
    truncated_ = truncated_ || installed_->entries.size() >= options_.limit;
    co_return true;
}

Task<bool> OwnDirectoryNameIndex::scanWasTruncated() {
    co_await hop(executor_);
    co_return truncated_;
}

Task<std::vector<IndexedItem>> OwnDirectoryNameIndex::installedItems() {
    co_await hop(executor_);
    co_await waitForAttributes();
    std::vector<IndexedItem> items;
    if (!installed_) co_return items;
    for (std::size_t position = 0; position < installed_->entries.size(); ++position) {
        items.push_back(installed_->item(position));
    }
    co_return items;
}

Task<std::size_t> OwnDirectoryNameIndex::overheadBytes() {
    co_await hop(executor_);
    if (!installed_) co_return 0;
    co_return installed_->entries.capacity() * sizeof(Entry) +
        installed_->sketches.capacity() * sizeof(std::uint64_t) + installed_->leads.capacity() +
        installed_->folderEnds.capacity() * sizeof(std::uint32_t) + installed_->folderBytes.capacity() +
        installed_->devices.capacity() * sizeof(std::uint64_t);
}

Task<std::size_t> OwnDirectoryNameIndex::poolBytes() {
    co_await hop(executor_);
    if (!installed_) co_return 0;
    co_return installed_->pool.capacity();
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
    // Names are searchable before their attributes are read; a condition
    // on sizes, dates or tags, or files in order of date, waits for those.
    if (ownFilter && (ownFilter->modifiedDateRange || ownFilter->minimumFileSizeExclusive ||
                      ownFilter->maximumFileSizeExclusive || !ownFilter->requiredFinderTags.empty() ||
                      (sort == LocalResultSort::modificationDate &&
                       ownFilter->allowedKinds.contains(SearchResultKind::file)))) {
        if (!co_await waitForAttributes()) co_return {};
    }
    const std::shared_ptr<const Snapshot> snapshot = installed_;
    if (!snapshot) co_return {};

    // Aliases apply only without a filter; they are found by key tag.
    // A bit per 16-bit tag answers "maybe aliased" for every entry at the
    // cost of one bit test; the few holders of a tag are then confirmed with
    // their full key.
    std::unordered_multimap<std::uint16_t, const std::pair<const std::string, std::vector<std::string>>*> aliasTags;
    std::vector<std::uint64_t> aliasTagBits;
    if (!ownFilter && !aliases.empty()) {
        aliasTagBits.assign(65536 / 64, 0);
        for (const auto& pair : aliases) {
            const auto tag = static_cast<std::uint16_t>(keyTag(pair.first) >> 48);
            aliasTags.emplace(tag, &pair);
            aliasTagBits[tag / 64] |= std::uint64_t{1} << (tag % 64);
        }
    }
    const std::optional<std::string_view> searchText =
        cleaned.empty() ? std::nullopt : std::optional<std::string_view>(cleaned);
    const std::string browseReason = ownFilter && prepared.empty() ? ownFilter->interpretationText() : std::string();

    const auto& entries = snapshot->entries;
    const auto& sketches = snapshot->sketches;
    const auto& leads = snapshot->leads;
    // No filter and no alias: a name's value is its best verdict.
    const bool plain = !ownFilter && aliasTags.empty();
    std::vector<SketchedQuery> sketched;
    for (const auto& term : prepared) sketched.emplace_back(term);
    // Matches one entry into `matches`: an entry whose sketch a term may
    // match, or any entry when there is no query or an alias may apply.
    auto consider = [&](std::size_t position, BoundedDirectoryMatches& matches) {
        bool aliased = false;
        if (!aliasTags.empty()) {
            const std::uint16_t tag = entries[position].keyTag;
            aliased = ((aliasTagBits[tag / 64] >> (tag % 64)) & 1) != 0;
        }
        if (!prepared.empty() && !aliased) {
            const std::uint64_t sketch = sketches[position];
            bool mayMatch = false;
            for (const auto& term : sketched) mayMatch = mayMatch || term.mayMatch(sketch);
            if (!mayMatch) return;
        }
        BoundedDirectoryMatches::Entry candidate{.position = static_cast<std::uint32_t>(position),
                                                 .value = 0,
                                                 .reason = {},
                                                 .confidence = SearchMatchConfidence::direct,
                                                 .date = std::numeric_limits<std::int64_t>::min(),
                                                 .kindRank = 0};
        bool found = false;
        if (prepared.empty()) {
            if (!ownFilter) return;
            candidate.value = browseScore;
            candidate.reason = browseReason;
            found = true;
        } else {
            // A plain search keeps a verdict only when it beats the worst
            // row kept, so it asks for no verdict worth less; once only
            // exact and prefix rows can enter, the lead byte may rule the
            // name out before its bytes are read.
            const int atLeast =
                plain ? matches.askedValue(static_cast<std::uint32_t>(position), resultKindRank(entries[position].kind()))
                      : 0;
            if (plain && atLeast > startOnlyValue && !mayLead(sketched, leads[position])) return;
            const std::uint64_t sketch = sketches[position];
            const SearchTextProfileView view = snapshot->profileView(position);
            for (const auto& term : sketched) {
                if (!term.mayMatch(sketch)) continue;
                if (atLeast > startOnlyValue && !mayBeginWith(view, term.query->foldedUTF8)) continue;
                const auto hit = matchVerdict(*term.query, view, atLeast);
                if (hit && (!found || hit->value > candidate.value)) {
                    candidate.value = hit->value;
                    candidate.reason = hit->reason;
                    candidate.confidence = hit->confidence;
                    found = true;
                }
            }
            if (aliased) {
                const Entry& entry = entries[position];
                auto [begin, end] = aliasTags.equal_range(entry.keyTag);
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
                        const int value = best->value - aliasPenalty;
                        if (found && value <= candidate.value) continue;
                        candidate.value = value;
                        candidate.ownsReason = true;
                        candidate.ownReason = std::string(best->confidence == SearchMatchConfidence::suggestion
                                                              ? aliasTypoReason
                                                              : aliasReason) +
                                              alias;
                        candidate.confidence = best->confidence;
                        found = true;
                    }
                }
            }
            if (!found) return;
        }
        const Entry& entry = entries[position];
        if (ownFilter) {
            if (!admitsAttributes(*ownFilter, *snapshot, entry)) return;
            if (auto named = ownFilter->matchNameTerms(snapshot->profile(position), searchText)) {
                candidate.value = named->value;
                candidate.confidence = named->confidence;
                candidate.ownsReason = true;
                candidate.ownReason = std::move(named->reason);
            }
        }
        if (sort == LocalResultSort::modificationDate && entry.kind() == SearchResultKind::file &&
            entry.hasAttributes()) {
            candidate.date = static_cast<std::int64_t>(entry.modified.value());
        }
        candidate.kindRank = resultKindRank(entry.kind());
        matches.insert(std::move(candidate));
    };
    const char* const poolBytes = snapshot->pool.data();
    // Matches the entries of [first, last) into `matches`; false when the
    // search was cancelled on the way.
    auto matchSpan = [&](std::size_t first, std::size_t last, BoundedDirectoryMatches& matches) {
        if (prepared.empty() || !aliasTags.empty()) {
            // Names with aliases, and a browse, look at every entry.
            for (std::size_t position = first; position < last; ++position) {
                if ((position - first) % cancellationStride == 0 && token.isCancelled()) return false;
                consider(position, matches);
            }
            return true;
        }
        // Most names are ruled out by the sketches alone. Those that pass
        // are collected a few at a time, their entries and then their bytes
        // fetched together, and matched in order, each against the bound
        // of its turn (the bound only rises, so a name collected under a
        // lower one is judged as if it had been matched at once).
        std::uint32_t waiting[directoryNamesFetchedTogether];
        std::size_t waitingCount = 0;
        const auto matchWaiting = [&] {
            for (std::size_t i = 0; i < waitingCount; ++i) {
                const Entry& entry = entries[waiting[i]];
                const char* profile = poolBytes + entry.pool + (entry.has(Snapshot::textIsNameFlag) ? 0 : entry.nameLength);
                __builtin_prefetch(profile);
                __builtin_prefetch(profile + (entry.profileEnd > 0 ? entry.profileEnd - 1 : 0));
            }
            for (std::size_t i = 0; i < waitingCount; ++i) consider(waiting[i], matches);
            waitingCount = 0;
        };
        for (std::size_t block = first; block < last; block += cancellationStride) {
            if (token.isCancelled()) return false;
            const std::size_t blockEnd = std::min(last, block + cancellationStride);
            for (std::size_t word = block; word < blockEnd; word += 64) {
                // Once only exact and prefix rows can enter, a name whose
                // first byte no term begins with is passed over here.
                const bool startsOnly = plain && matches.askedValue() > startOnlyValue;
                std::uint64_t passing = candidateBits(sketches.data(), startsOnly ? leads.data() : nullptr, word,
                                                      std::min<std::size_t>(64, blockEnd - word), sketched);
                while (passing != 0) {
                    const std::size_t position = word + static_cast<std::size_t>(std::countr_zero(passing));
                    passing &= passing - 1;
                    const auto* entryBytes = reinterpret_cast<const char*>(&entries[position]);
                    __builtin_prefetch(entryBytes);
                    __builtin_prefetch(entryBytes + sizeof(Entry) - 1);
                    waiting[waitingCount++] = static_cast<std::uint32_t>(position);
                    if (waitingCount == directoryNamesFetchedTogether) matchWaiting();
                }
            }
        }
        matchWaiting();
        return !token.isCancelled();
    };
    // A plain search visits the names from the query's place in title order
    // on, then those before it: the names that begin with the query sit
    // together there, so the bound fills with exact and prefix rows first
    // and the names after them are mostly ruled out by their lead byte (see
    // Snapshot::leads) or get only the matcher's cheap tests of a high
    // bound. The answer is the same in any order, the ranking being total.
    const std::size_t pivot = plain && !terms.empty() ? titlePosition(*snapshot, terms.front(), options_.collationLocale) : 0;
    // [pivot, seedEnd): looked at before the ranges start (see below).
    std::size_t seedEnd = pivot;
    auto matchRange = [&](std::size_t first, std::size_t last, BoundedDirectoryMatches& matches) {
        return matchSpan(std::clamp(seedEnd, first, last), last, matches) &&
               matchSpan(first, std::clamp(pivot, first, last), matches);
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
        // A plain search shares the ranges' bound, and first fills it from
        // the query's place on this thread alone (until `limit` rows are
        // kept, or a few thousand names on): a range that would otherwise
        // start far from the names beginning with the query then matches
        // only what can still enter (a one-letter query: the prefix rows).
        std::atomic<int> sharedBound{std::numeric_limits<int>::min()};
        if (plain) {
            matches.shareBoundWith(&sharedBound);
            while (seedEnd < entries.size() && seedEnd - pivot < seedSpanLimit &&
                   matches.worstKeptValue() == std::numeric_limits<int>::min()) {
                const std::size_t next = std::min(entries.size(), seedEnd + seedStep);
                if (!matchSpan(seedEnd, next, matches)) co_return {};
                seedEnd = next;
            }
        }
        // The calling thread takes ranges too, so a pool busy with an
        // earlier search costs no more than matching on this thread alone.
        std::vector<BoundedDirectoryMatches> partial(parts, BoundedDirectoryMatches(limit, sort));
        if (plain) {
            for (auto& range : partial) range.shareBoundWith(&sharedBound);
        }
        std::vector<char> finished(parts, 0);
        const RangeBody matchPart = [&](std::size_t part, std::size_t first, std::size_t last) {
            finished[part] = matchRange(first, last, partial[part]);
        };
        const bool ran = runRangesOnPool(*searchPool_, searchPool_->threadCount(), entries.size(), parts, matchPart, token);
        if (!ran || std::find(finished.begin(), finished.end(), 0) != finished.end()) co_return {};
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
        row.subtitle = std::string(snapshot->folder(entry.folder));
        row.kind = entry.kind();
        row.reason = (kept.ownsReason ? kept.ownReason : std::string(kept.reason)) + std::string(rowReasonSuffix);
        row.url = snapshot->url(entry);
        row.score = kept.value + rowBonus;
        row.confidence = kept.confidence;
        row.contentModificationDate = snapshot->modifiedDate(entry);
        rows.push_back(std::move(row));
    }
    if (sort == LocalResultSort::relevance) rows = sortByScoreKindAndTitle(std::move(rows));
    co_return rows;
}
}  // namespace tavrin
