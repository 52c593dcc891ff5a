#include "sources/files/CrawlingFileMetadataIndex.h"

#include "core/text/NaturalOrder.h"
#include "core/text/PathExtension.h"
#include "core/text/SearchFolding.h"
#include "core/text/Utf8.h"
#include "platform/files/DirectoryTreeWalk.h"
#include "sources/files/DocumentText.h"
#include "sources/files/LocalItemFilter.h"
#include "sources/files/SearchLocations.h"
#include "sources/files/StandardizedPath.h"
#include "sources/files/TagAttribute.h"

#include <algorithm>
#include <sched.h>
#include <atomic>
#include <limits>
#include <mutex>
#include <queue>
#include <set>
#include <unordered_map>
#include <utility>

namespace tavrin {

namespace {

using platform::FileMetadataHit;
using platform::FileMetadataQuery;
using SystemTime = std::chrono::system_clock::time_point;

// The query's conditions prepared once per run.
struct Conditions {
    const FileMetadataQuery& query;
    std::vector<std::string> foldedNames;
    std::set<std::string> extensions;
    std::vector<std::string> tagKeys;
    std::optional<TextFinder> text;

    explicit Conditions(const FileMetadataQuery& q) : query(q) {
        for (const auto& name : q.nameContains) {
            if (auto folded = searchFold(name); !folded.empty()) foldedNames.push_back(std::move(folded));
        }
        extensions.insert(q.extensions.begin(), q.extensions.end());
        for (const auto& tag : q.requiredTags) tagKeys.push_back(finderTagKey(tag));
        if (q.textContains) text.emplace(*q.textContains);
    }

    // The conditions on the name and the kind alone: the walk asks them
    // before it reads a file's attributes.
    bool admitsName(std::string_view name, bool isDirectory) const {
        if (query.foldersOnly && !isDirectory) return false;
        if (query.textContains && isDirectory) return false;
        if (!extensions.empty()) {
            std::string extension(pathExtension(name));
            for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            if (extension.empty() || !extensions.contains(extension)) return false;
        }
        if (!foldedNames.empty()) {
            const std::string_view folded = foldedName(name);
            const auto contains = [&](const std::string& term) { return folded.find(term) != std::string_view::npos; };
            if (std::none_of(foldedNames.begin(), foldedNames.end(), contains)) return false;
        }
        return true;
    }

    // Everything but the tags and the text.
    bool admits(const platform::WalkedEntry& entry) const {
        if (!admitsName(entry.name, entry.isDirectory)) return false;
        const bool sized = entry.hasAttributes && !entry.isDirectory;
        if (query.minimumSizeExclusive && (!sized || entry.size <= *query.minimumSizeExclusive)) return false;
        if (query.maximumSizeExclusive && (!sized || entry.size >= *query.maximumSizeExclusive)) return false;
        if (query.modifiedFrom || query.modifiedBefore) {
            if (!entry.hasAttributes) return false;
            const SystemTime modified = modifiedTime(entry);
            if (query.modifiedFrom && modified < *query.modifiedFrom) return false;
            if (query.modifiedBefore && modified >= *query.modifiedBefore) return false;
        }
        return true;
    }

    // The name folded for matching, in a buffer of the calling worker's
    // (valid until its next call): ASCII names are only lower-cased, as
    // searchFold does, without an allocation per name.
    static std::string_view foldedName(std::string_view name) {
        thread_local std::string buffer;
        if (isAsciiBytes(name)) {
            buffer.assign(name);
            for (char& c : buffer) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        } else {
            buffer = searchFold(name);
        }
        return buffer;
    }

    bool hasTags(const std::set<std::string>& tags) const {
        for (const auto& key : tagKeys) {
            const auto same = [&](const std::string& tag) { return finderTagKey(tag) == key; };
            if (key.empty() || std::none_of(tags.begin(), tags.end(), same)) return false;
        }
        return true;
    }

    static SystemTime modifiedTime(const platform::WalkedEntry& entry) {
        return SystemTime(std::chrono::duration_cast<SystemTime::duration>(
            std::chrono::nanoseconds(entry.modifiedNanoseconds)));
    }
};

// The queried folders, standardised, without those inside another one.
std::vector<std::string> walkRoots(const std::vector<std::string>& locations) {
    std::vector<std::string> roots;
    for (const auto& location : locations) {
        if (!location.starts_with('/')) continue;
        std::string path = standardizedPath(location);
        if (std::find(roots.begin(), roots.end(), path) == roots.end()) roots.push_back(std::move(path));
    }
    std::vector<std::string> outermost;
    for (const auto& root : roots) {
        const auto inside = [&](const std::string& other) { return other != root && isPathWithin(root, other); };
        if (std::none_of(roots.begin(), roots.end(), inside)) outermost.push_back(root);
    }
    return outermost;
}

// Hidden entries are skipped outside the folders that show them (those the
// user added); the folders no search shows are skipped everywhere.
bool isSkippedEntry(std::string_view path, std::string_view name, const std::vector<std::string>& hiddenShown) {
    if (name.starts_with('.')) {
        const auto shows = [&](const std::string& folder) { return isPathWithin(path, folder); };
        if (std::none_of(hiddenShown.begin(), hiddenShown.end(), shows)) return true;
    }
    return std::find(excludedPathComponentNames.begin(), excludedPathComponentNames.end(), name) !=
           excludedPathComponentNames.end();
}

// Whether the walk would reach `path` (standardised): below one of `roots`
// (directly, for a shallow query), through no skipped or excluded entry.
bool isReachedByWalk(const std::string& path, const std::vector<std::string>& roots,
                     const std::vector<std::string>& excluded, const std::vector<std::string>& hiddenShown,
                     bool shallow) {
    const auto root = std::find_if(roots.begin(), roots.end(), [&](const std::string& folder) {
        return path != folder && isPathWithin(path, folder);
    });
    if (root == roots.end()) return false;
    std::size_t at = root->size() == 1 ? 1 : root->size() + 1;  // the first name below the root
    if (shallow && path.find('/', at) != std::string::npos) return false;
    while (at < path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        const std::string_view prefix = std::string_view(path).substr(0, end);
        if (isSkippedEntry(prefix, prefix.substr(at), hiddenShown)) return false;
        at = end + 1;
    }
    return std::none_of(excluded.begin(), excluded.end(),
                        [&](const std::string& folder) { return isPathWithin(path, folder); });
}

// Hands gathered hits over in batches; shared by the walk's workers.
class BatchGate {
public:
    BatchGate(const platform::FileMetadataIndex::Gathered& gathered, std::size_t limit,
              std::chrono::milliseconds interval)
        : gathered_(gathered), limit_(limit), interval_(interval) {}

    void add(FileMetadataHit hit) {
        std::lock_guard lock(mutex_);
        if (count_ >= limit_) return;
        pending_.push_back(std::move(hit));
        ++count_;
        added_.store(count_, std::memory_order_relaxed);
        if (count_ >= limit_) full_ = true;
        const auto now = std::chrono::steady_clock::now();
        if (count_ == 1 || now - lastFlush_ >= interval_) flushLocked(now);
    }
    void flush() {
        std::lock_guard lock(mutex_);
        flushLocked(std::chrono::steady_clock::now());
    }
    bool isFull() const { return full_.load(); }
    std::size_t count() const { return added_.load(std::memory_order_relaxed); }

private:
    void flushLocked(std::chrono::steady_clock::time_point now) {
        lastFlush_ = now;
        if (pending_.empty()) return;
        gathered_(std::exchange(pending_, {}));
    }

    const platform::FileMetadataIndex::Gathered& gathered_;
    const std::size_t limit_;
    const std::chrono::milliseconds interval_;
    std::mutex mutex_;
    std::vector<FileMetadataHit> pending_;
    std::size_t count_ = 0;
    std::atomic<bool> full_ = false;
    std::atomic<std::size_t> added_ = 0;
    std::chrono::steady_clock::time_point lastFlush_{};
};

// With the name order asked for, the first `limit` names in that order must
// be among the hits handed over, wherever the walk meets them: up to the
// limit every hit is, beyond it only one whose name sorts before the last of
// the best `limit` so far (which it replaces).
class NameOrderKeep {
public:
    explicit NameOrderKeep(std::size_t limit) : limit_(limit) {}

    // Whether a hit named `name` would be handed over now (a text search
    // asks before it reads the file).
    bool wouldAdmit(std::string_view name) {
        std::lock_guard lock(mutex_);
        return best_.size() < limit_ || localizedStandardCompare(name, best_.top()) < 0;
    }
    // The same, taking its place when so.
    bool admit(std::string_view name) {
        std::lock_guard lock(mutex_);
        if (best_.size() >= limit_) {
            if (localizedStandardCompare(name, best_.top()) >= 0) return false;
            best_.pop();
        }
        best_.emplace(name);
        return true;
    }

private:
    struct Later {
        bool operator()(const std::string& a, const std::string& b) const {
            return localizedStandardCompare(a, b) < 0;
        }
    };
    const std::size_t limit_;
    std::mutex mutex_;
    std::priority_queue<std::string, std::vector<std::string>, Later> best_;  // the last on top
};

}  // namespace

std::size_t CrawlingFileMetadataIndex::defaultThreads() {
    // The processors this program may run on (a desktop session may confine
    // it to a few), not all the machine has.
    std::size_t processors = std::thread::hardware_concurrency();
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        processors = static_cast<std::size_t>(CPU_COUNT(&allowed));
    }
    return std::clamp<std::size_t>(2 * processors, 8, 16);
}

std::optional<TextFileHit> CrawlingFileMetadataIndex::findText(const std::string& path, std::string_view name,
                                                               const TextFinder& finder, std::string& buffer,
                                                               int folder) const {
    const auto kind = documentKind(name);
    if (!kind) return findInTextFile(path, finder, options_.contentReadLimit, buffer, options_.textRadius, folder);
    // A document that cannot be read (damaged, encrypted, past a cap) is
    // passed over like a binary file.
    auto text = readDocumentText(path, *kind, {.textBytes = options_.contentReadLimit});
    if (!text) return std::nullopt;
    const auto offset = finder.find(*text);
    if (!offset) return std::nullopt;
    const auto inspected = platform::inspectEntry(path);
    if (!inspected) return std::nullopt;
    return TextFileHit{textAround(*text, *offset, options_.textRadius), 0, inspected->size,
                       inspected->modifiedNanoseconds};
}

std::expected<void, platform::FileMetadataError> CrawlingFileMetadataIndex::run(const FileMetadataQuery& query,
                                                                              CancellationToken token,
                                                                              const Gathered& gathered) {
    if (query.nameMatchesNothing || query.limit == 0) return {};
    if (query.textContains && searchFold(*query.textContains).empty()) return {};
    const Conditions conditions(query);
    std::vector<std::string> excluded;
    for (const auto& path : options_.permanentExclusions) {
        if (path.starts_with('/')) excluded.push_back(standardizedPath(path));
    }
    for (const auto& path : query.excludedPaths) {
        if (path.starts_with('/')) excluded.push_back(standardizedPath(path));
    }
    std::vector<std::string> hiddenShown;
    for (const auto& path : query.hiddenEntryLocations) {
        if (path.starts_with('/')) hiddenShown.push_back(standardizedPath(path));
    }
    // Last use comes from the desktop's list of recently used files: a query
    // that requires it looks at the files on that list only.
    std::unordered_map<std::string, SystemTime> lastUse;
    if ((query.requiresLastUsed || query.sort == platform::FileMetadataSort::lastUsedDescending) &&
        options_.recentlyUsed) {
        for (const auto& file : options_.recentlyUsed->recentlyUsed()) {
            if (!file.path.starts_with('/')) continue;
            auto& time = lastUse[standardizedPath(file.path)];
            time = std::max(time, file.lastUsed);
        }
    }
    if (query.requiresLastUsed && lastUse.empty()) return {};
    std::optional<NameOrderKeep> nameOrder;
    if (query.sort == platform::FileMetadataSort::nameAscending) nameOrder.emplace(query.limit);
    BatchGate gate(gathered, nameOrder ? std::numeric_limits<std::size_t>::max() : query.limit,
                   options_.batchInterval);

    platform::DirectoryWalkOptions walk;
    walk.threads = options_.threads;
    walk.limit = options_.walkLimit;
    // Only a date condition asks anything of a folder's attributes.
    walk.folderAttributes = !query.modifiedFrom && !query.modifiedBefore;
    // The walk reads the tags of every entry it reports only when the query
    // requires some; otherwise a name search reads them for its hits alone,
    // and a text search not at all.
    if (!query.requiredTags.empty()) walk.tagAttribute = std::string(tagAttributeName);
    const bool tagsOfHits = query.requiredTags.empty() && !query.textContains;
    // A name search whose conditions and order ask nothing of a file's
    // attributes reads them (and the tags) for its first hits only: the
    // palette shows a few hundred, and the result conversion reads them
    // for any later hit it shows. Reading them costs a look-up of the name
    // and, cold, a read of the file's inode.
    const bool attributesOptional = !query.textContains && !query.minimumSizeExclusive &&
                                    !query.maximumSizeExclusive && !query.modifiedFrom && !query.modifiedBefore &&
                                    query.sort != platform::FileMetadataSort::modifiedDescending;
    if (attributesOptional) {
        walk.fileAttributes = [&] { return gate.count() < options_.attributedHits; };
    }
    // A text search with no such condition or order takes a file's size
    // and date from the file it opens to read, and only for its hits: the
    // walk need not look each file up by name as well.
    const bool attributesFromText = query.textContains && !query.minimumSizeExclusive &&
                                    !query.maximumSizeExclusive && !query.modifiedFrom && !query.modifiedBefore &&
                                    query.sort != platform::FileMetadataSort::modifiedDescending;
    if (attributesFromText) walk.fileAttributes = [] { return false; };
    walk.isCancelled = [&] { return token.isCancelled() || gate.isFull(); };
    // Files are judged by name first: most never need their attributes read.
    walk.wanted = [&](std::string_view name) { return conditions.admitsName(name, false); };
    walk.prune = [&](std::string_view path, std::string_view name) {
        if (isSkippedEntry(path, name, hiddenShown)) return true;
        return std::any_of(excluded.begin(), excluded.end(),
                           [&](const std::string& folder) { return isPathWithin(path, folder); });
    };
    const bool enter = !query.shallow;
    // Each worker reads files into a buffer of its own, kept from file to
    // file and freed when the run ends.
    std::vector<std::string> readBuffers(conditions.text ? std::max<std::size_t>(1, walk.threads) : 0);
    const auto visit = [&](std::size_t worker, const platform::WalkedEntry& entry) {
        if (!conditions.admits(entry)) return enter;
        const bool bare = !entry.hasAttributes && !entry.isDirectory;  // attributes left for the conversion
        std::set<std::string> tags = !tagsOfHits ? parseTagAttribute(entry.tags)
                                     : bare      ? std::set<std::string>{}
                                                 : tagsOfFile(entry.path);
        if (!conditions.hasTags(tags)) return enter;
        if (nameOrder && !nameOrder->wouldAdmit(entry.name)) return enter;
        FileMetadataHit hit{.path = std::string(entry.path),
                            .name = std::string(entry.name),
                            .isDirectory = entry.isDirectory};
        if (entry.hasAttributes) {
            hit.size = entry.size;
            hit.modified = Conditions::modifiedTime(entry);
        }
        if (!tags.empty()) hit.tags = std::vector<std::string>(tags.begin(), tags.end());
        if (const auto used = lastUse.find(hit.path); used != lastUse.end()) hit.lastUsed = used->second;
        if (conditions.text) {
            auto found = findText(hit.path, entry.name, *conditions.text, readBuffers[worker], entry.folderDescriptor);
            if (!found) return enter;
            if (!entry.hasAttributes) {
                hit.size = found->size;
                hit.modified = SystemTime(std::chrono::duration_cast<SystemTime::duration>(
                    std::chrono::nanoseconds(found->modifiedNanoseconds)));
            }
            hit.textContent = std::move(found->text);
        }
        if (nameOrder && !nameOrder->admit(entry.name)) return enter;
        gate.add(std::move(hit));
        return enter;
    };
    if (query.requiresLastUsed) {
        const std::vector<std::string> roots = walkRoots(query.locations);
        for (const auto& [path, used] : lastUse) {
            if (walk.isCancelled()) break;
            if (!isReachedByWalk(path, roots, excluded, hiddenShown, query.shallow)) continue;
            const auto inspected = platform::inspectEntry(path, walk.tagAttribute);
            if (!inspected || inspected->isLink) continue;
            const std::string_view view(path);
            const std::size_t slash = view.rfind('/');
            const platform::WalkedEntry entry{.folder = view.substr(0, slash == 0 ? 1 : slash),
                                              .name = view.substr(slash + 1),
                                              .path = view,
                                              .isDirectory = inspected->isDirectory,
                                              .hasAttributes = true,
                                              .size = inspected->size,
                                              .modifiedNanoseconds = inspected->modifiedNanoseconds,
                                              .device = inspected->device,
                                              .inode = inspected->inode,
                                              .tags = inspected->tags};
            if (entry.isDirectory || conditions.admitsName(entry.name, false)) visit(0, entry);
        }
    } else {
        platform::walkDirectoryTrees(walkRoots(query.locations), walk, visit);
    }
    gate.flush();
    return {};
}

}  // namespace tavrin
