// The own name index's scan: the walk workers record each entry into a
// buffer of their own (its prepared profile, sketches, key tag and sort
// key), then the buffers are sorted and merged into the installed list's
// form, in natural title order.

#include "sources/files/OwnDirectoryNameIndexSnapshot_p.h"

#include "core/async/CancellationToken.h"
#include "platform/files/DirectoryTreeWalk.h"
#include "sources/files/StandardizedPath.h"
#include "sources/files/TagAttribute.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <limits>
#include <span>
#include <thread>
#include <unordered_set>
#include <utility>

namespace tavrin {

namespace {

using Entry = Snapshot::Entry;

// The key tag of an entry's id (identityText, or "custom:" and the path
// without attributes), the id written into a buffer the thread reuses.
std::uint64_t identityTag(const PersistenceKeyTagger& tagger, const DirectoryScanEntry& scanned) {
    if (!scanned.hasAttributes && !scanned.hasIdentity) return tagger.tag("custom:" + std::string(scanned.path));
    thread_local std::string id;
    char device[24], inode[24];
    const char* deviceEnd = std::to_chars(std::begin(device), std::end(device), scanned.device).ptr;
    const char* inodeEnd = std::to_chars(std::begin(inode), std::end(inode), scanned.inode).ptr;
    id.assign("custom:");
    id.append(device, static_cast<std::size_t>(deviceEnd - device));
    id.push_back(':');
    id.append(inode, static_cast<std::size_t>(inodeEnd - inode));
    return tagger.tag(id);
}

std::uint64_t sortKeyChunk(std::string_view key, std::size_t depth) {
    if (key.size() >= depth + 8) {
        std::uint64_t chunk;
        std::memcpy(&chunk, key.data() + depth, 8);
        return __builtin_bswap64(chunk);
    }
    std::uint64_t chunk = 0;
    for (std::size_t k = depth; k < depth + 8; ++k) {
        chunk = (chunk << 8) | (k < key.size() ? static_cast<unsigned char>(key[k]) : 0u);
    }
    return chunk;
}

// One entry in the list's order: where it is (buffer and index) and
// sixteen bytes of its sort key from the depth the sort has reached, as two
// big-endian chunks. Keys hold no zero byte, so chunks padded with zeros
// order as the key does, and a last chunk ending in a zero byte holds the
// end of its key.
struct RankedEntry {
    std::uint64_t high;
    std::uint64_t low;
    std::uint32_t index;
    std::uint32_t buffer;

    void load(std::string_view key, std::size_t depth) {
        high = sortKeyChunk(key, depth);
        low = sortKeyChunk(key, depth + 8);
    }
    bool sameChunks(const RankedEntry& other) const { return high == other.high && low == other.low; }
    bool chunksBefore(const RankedEntry& other) const {
        return high != other.high ? high < other.high : low < other.low;
    }
};


std::string_view bufferedName(const ScanWorkerBuffer& buffer, std::uint32_t index) {
    const Entry& entry = buffer.entry(index);
    return {buffer.poolBytes(entry), entry.nameLength};
}

// Sorts `run`, whose chunks hold the keys' bytes from `depth` on, into the
// list's order: natural order (the sort keys), then the names' bytes, then
// the buffer, then the index (the order the walk met a buffer's entries).
// Entries whose chunks are equal are sorted again by their keys' next
// sixteen bytes, so a key's bytes are read once a level, never at every
// comparison (names often share long beginnings, and so do their keys).
void sortRanked(std::span<RankedEntry> run, std::size_t depth, const std::vector<ScanWorkerBuffer>& buffers) {
    std::sort(run.begin(), run.end(), [](const RankedEntry& x, const RankedEntry& y) { return x.chunksBefore(y); });
    for (std::size_t begin = 0; begin < run.size();) {
        std::size_t end = begin + 1;
        while (end < run.size() && run[end].sameChunks(run[begin])) ++end;
        if (end - begin > 1) {
            const std::span<RankedEntry> equal = run.subspan(begin, end - begin);
            if ((equal.front().low & 0xFF) == 0) {
                // The keys end within these bytes: they are equal.
                std::sort(equal.begin(), equal.end(), [&](const RankedEntry& x, const RankedEntry& y) {
                    const std::string_view nx = bufferedName(buffers[x.buffer], x.index);
                    const std::string_view ny = bufferedName(buffers[y.buffer], y.index);
                    if (nx != ny) return nx < ny;
                    return x.buffer != y.buffer ? x.buffer < y.buffer : x.index < y.index;
                });
            } else {
                for (RankedEntry& e : equal) e.load(buffers[e.buffer].sortKey(e.index), depth + 16);
                sortRanked(equal, depth + 16, buffers);
            }
        }
        begin = end;
    }
}

// Runs `work(0) ... work(count - 1)` at once, the calling thread taking the
// first.
template <class Work>
void onThreads(std::size_t count, const Work& work) {
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < count; ++i) threads.emplace_back([&work, i] { work(i); });
    if (count > 0) work(0);
    for (auto& thread : threads) thread.join();
}

// The roots without repeats, and those of them that lie below another.
struct WalkedRoots {
    std::vector<std::string> roots;
    std::unordered_set<std::string_view> inner;
};

WalkedRoots walkedRoots(const std::vector<std::string>& given) {
    WalkedRoots walked;
    for (const auto& root : given) {
        std::string path = root;
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        if (std::find(walked.roots.begin(), walked.roots.end(), path) == walked.roots.end()) {
            walked.roots.push_back(std::move(path));
        }
    }
    for (const auto& root : walked.roots) {
        for (const auto& other : walked.roots) {
            if (&root != &other && isPathWithin(root, other)) walked.inner.insert(root);
        }
    }
    return walked;
}

}  // namespace

char* ScanBlocks::add() {
    // Twice a block is mapped and trimmed to one aligned block, so that it
    // can be a single huge page.
    void* mapped = ::mmap(nullptr, 2 * blockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto begin = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (begin + blockBytes - 1) & ~(blockBytes - 1);
    if (aligned > begin) ::munmap(mapped, aligned - begin);
    if (begin + 2 * blockBytes > aligned + blockBytes) {
        ::munmap(reinterpret_cast<void*>(aligned + blockBytes), begin + blockBytes - aligned);
    }
    char* block = reinterpret_cast<char*>(aligned);
    if (!blocks_.empty()) platform::adviseHugePages(block, blockBytes);
    try {
        blocks_.push_back(block);
    } catch (...) {
        ::munmap(block, blockBytes);
        throw;
    }
    return block;
}

void ScanBlocks::release() {
    for (char* block : blocks_) ::munmap(block, blockBytes);
    blocks_.clear();
}

void recordScanEntry(ScanWorkerBuffer& buffer, const DirectoryScanEntry& scanned, const std::string& locale) {
    if (!buffer.collation) buffer.collation = std::make_unique<NaturalCollation>(locale);
    // Linux names are at most 255 bytes; the cap only guards the offsets.
    const std::string_view name = scanned.name.substr(0, 0xFFFF);
    const SearchTextProfileView profile = SearchTextProfile::viewForName(name);
    // The prepared bytes as the pool keeps them: the stem unless it begins
    // the title, the title, then the pinyin key and the initials.
    const bool stemStartsTitle = profile.stemStartsTitle;
    const std::size_t textualSize = profile.fullTitle.size() + (stemStartsTitle ? 0 : profile.stem.size());
    const std::size_t phoneticSize = profile.pinyinFull.size() + profile.pinyinInitials.size();
    const std::size_t poolBytes = name.size() + textualSize + phoneticSize;
    buffer.sortKeyScratch.clear();
    buffer.collation->appendSortKey(NaturalCollation::Text(name), buffer.sortKeyScratch);
    const std::size_t sortKeyBytes = buffer.sortKeyScratch.size();
    if (textualSize + phoneticSize > 0xFFFF || sortKeyBytes > 0xFFFF || !buffer.pool.fits(poolBytes) ||
        !buffer.sortKeys.fits(sortKeyBytes)) {
        return;  // cannot happen with real names: a profile or key of 64 KiB, a pool of 4 GiB
    }

    ScanWorkerBuffer::Record record;
    Entry& entry = record.entry;
    const std::string_view folder = scanned.path.substr(0, scanned.path.size() - scanned.name.size() - 1);
    const std::string_view folderPath = folder.empty() ? std::string_view("/") : folder;
    if (buffer.folders.empty() || buffer.folders.back() != folderPath) buffer.folders.emplace_back(folderPath);
    entry.folder = static_cast<std::uint32_t>(buffer.folders.size() - 1);

    SearchResultKind kind = SearchResultKind::file;
    if (endsWithAppExtension(scanned.name)) {
        kind = SearchResultKind::application;
    } else if (scanned.isDirectory) {
        kind = SearchResultKind::folder;
    }
    std::uint8_t flags = static_cast<std::uint8_t>(kind);
    if (scanned.hasAttributes) flags |= Snapshot::hasAttributesFlag;
    if (scanned.hasAttributes || scanned.hasIdentity) flags |= Snapshot::hasIdentityFlag;
    if (stemStartsTitle) flags |= Snapshot::stemStartsTitleFlag;
    if (profile.stemIsASCII) flags |= Snapshot::stemIsASCIIFlag;
    const bool textIsName = stemStartsTitle && profile.fullTitle == name;
    if (textIsName) flags |= Snapshot::textIsNameFlag;
    entry.kindAndFlags = flags;

    entry.nameLength = static_cast<std::uint16_t>(name.size());
    std::uint32_t poolAt = 0;
    char* out = buffer.pool.reserve(textIsName ? textualSize + phoneticSize : poolBytes, poolAt);
    entry.pool = poolAt;
    auto put = [&out](std::string_view bytes) {
        if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
        out += bytes.size();
    };
    put(name);
    if (!textIsName) {
        if (!stemStartsTitle) put(profile.stem);
        put(profile.fullTitle);
    }
    put(profile.pinyinFull);
    put(profile.pinyinInitials);
    entry.stemEnd = static_cast<std::uint16_t>(profile.stem.size());
    entry.textualEnd = static_cast<std::uint16_t>(textualSize);
    entry.pinyinEnd = static_cast<std::uint16_t>(textualSize + profile.pinyinFull.size());
    entry.profileEnd = static_cast<std::uint16_t>(textualSize + phoneticSize);
    entry.stemCharacters = static_cast<std::uint8_t>(std::min<std::uint32_t>(profile.stemCharacterCount, Snapshot::countAgain));

    entry.size = Snapshot::Wide(static_cast<std::uint64_t>(scanned.size));
    entry.modified = Snapshot::Wide(static_cast<std::uint64_t>(scanned.modifiedNanoseconds));
    entry.inode = Snapshot::Wide(scanned.inode);
    entry.device = deviceIndex(buffer.devices, scanned.device);
    if (!scanned.tags.empty()) {
        auto tags = parseTagAttribute(scanned.tags);
        if (!tags.empty()) {
            buffer.tagSets.push_back(std::move(tags));
            entry.tagSet = static_cast<std::uint16_t>(std::min<std::size_t>(buffer.tagSets.size(), 0xFFFF));
        }
    }
    if (!buffer.tagger) buffer.tagger = std::make_unique<PersistenceKeyTagger>();
    entry.keyTag = static_cast<std::uint16_t>(identityTag(*buffer.tagger, scanned) >> 48);
    // The title holds the stem's bytes when it begins with it.
    record.sketch = indexSketch(profile.fullTitle) | (stemStartsTitle ? 0 : indexSketch(profile.stem)) |
                    indexSketch(profile.pinyinFull) | indexSketch(profile.pinyinInitials);
    record.lead = stemStartsTitle && !profile.fullTitle.empty() ? static_cast<std::uint8_t>(profile.fullTitle.front()) : 0;
    if (sortKeyBytes > 0) {
        std::uint32_t keyAt = 0;
        std::memcpy(buffer.sortKeys.reserve(sortKeyBytes, keyAt), buffer.sortKeyScratch.data(), sortKeyBytes);
        record.sortKey = keyAt;
    }
    record.sortKeyLength = static_cast<std::uint16_t>(sortKeyBytes);
    buffer.records.push_back(record);
}

// Merges the buffers into one snapshot in natural title order; the pool is
// rewritten in that order, so a search reads it from front to back. The
// entries are split into ranges of titles by their keys' first bytes, one
// range a thread: each range is sorted on its own, and its place in the list
// and in the pool is known before any is written.
std::shared_ptr<Snapshot> mergeScanBuffers(std::vector<ScanWorkerBuffer>& buffers) {
    const std::size_t count = buffers.size();
    std::size_t total = 0;
    for (const auto& buffer : buffers) total += buffer.size();
    // A few entries (a patch's) are sorted and merged here: a thread costs
    // more than their sort, and far more on a loaded machine.
    const bool threaded = total >= 4096;
    const std::size_t parts = threaded ? std::max<std::size_t>(1, count) : 1;
    auto onEach = [threaded](std::size_t n, const auto& work) {
        if (threaded) {
            onThreads(n, work);
        } else {
            for (std::size_t i = 0; i < n; ++i) work(i);
        }
    };

    // The ranges' bounds: first eight key bytes at quantiles of a sample of
    // every buffer. Range p holds the entries whose first bytes lie in
    // [cuts[p - 1], cuts[p]), so equal first bytes share a range and the
    // ranges follow one another in the list's order.
    std::vector<std::uint64_t> cuts;
    if (parts > 1) {
        std::vector<std::uint64_t> sample;
        for (const auto& buffer : buffers) {
            const std::size_t step = std::max<std::size_t>(1, buffer.size() / 256);
            for (std::size_t i = 0; i < buffer.size(); i += step) sample.push_back(sortKeyChunk(buffer.sortKey(i), 0));
        }
        std::sort(sample.begin(), sample.end());
        for (std::size_t p = 1; p < parts; ++p) cuts.push_back(sample[p * sample.size() / parts]);
    }
    auto rangeOf = [&cuts](std::uint64_t chunk) {
        return static_cast<std::size_t>(std::upper_bound(cuts.begin(), cuts.end(), chunk) - cuts.begin());
    };

    // Each buffer's entries and pool bytes per range, then where each
    // buffer's share of each range begins; the entries are placed by their
    // buffers' threads.
    std::vector<std::vector<std::size_t>> at(count, std::vector<std::size_t>(parts, 0));
    std::vector<std::vector<std::size_t>> bytesIn(count, std::vector<std::size_t>(parts, 0));
    onEach(count, [&](std::size_t b) {
        const ScanWorkerBuffer& buffer = buffers[b];
        for (std::size_t i = 0; i < buffer.size(); ++i) {
            const std::size_t p = rangeOf(sortKeyChunk(buffer.sortKey(i), 0));
            ++at[b][p];
            bytesIn[b][p] += buffer.entry(i).poolBytes();
        }
    });
    std::vector<std::size_t> rangeEntries(parts + 1, 0), rangeBytes(parts + 1, 0);
    for (std::size_t p = 0, position = 0; p < parts; ++p) {
        rangeEntries[p] = position;
        for (std::size_t b = 0; b < count; ++b) {
            position += std::exchange(at[b][p], position);
            rangeBytes[p + 1] += bytesIn[b][p];
        }
    }
    rangeEntries[parts] = total;
    // Written in full below, by the buffers' threads: not cleared first.
    const std::unique_ptr<RankedEntry[]> rankedStorage(new RankedEntry[total]);
    platform::adviseHugePages(rankedStorage.get(), total * sizeof(RankedEntry));
    const std::span<RankedEntry> ranked(rankedStorage.get(), total);
    onEach(count, [&](std::size_t b) {
        const ScanWorkerBuffer& buffer = buffers[b];
        for (std::uint32_t i = 0; i < buffer.size(); ++i) {
            RankedEntry e{.high = 0, .low = 0, .index = i, .buffer = static_cast<std::uint32_t>(b)};
            e.load(buffer.sortKey(i), 0);
            ranked[at[b][rangeOf(e.high)]++] = e;
        }
    });
    onEach(parts, [&](std::size_t p) {
        sortRanked(ranked.subspan(rangeEntries[p], rangeEntries[p + 1] - rangeEntries[p]), 0, buffers);
    });

    auto snapshot = std::make_shared<Snapshot>();
    std::size_t folderCount = 0, folderBytes = 0;
    for (const auto& buffer : buffers) {
        folderCount += buffer.folders.size();
        for (const auto& folder : buffer.folders) folderBytes += folder.size();
    }
    snapshot->folderEnds.reserve(folderCount);
    snapshot->folderBytes.reserve(folderBytes);
    std::vector<std::uint32_t> folderBase(count), tagBase(count);
    std::vector<std::vector<std::uint16_t>> deviceMap(count);
    for (std::size_t b = 0; b < count; ++b) {
        folderBase[b] = static_cast<std::uint32_t>(snapshot->folderEnds.size());
        for (auto& folder : buffers[b].folders) {
            snapshot->folderBytes += folder;
            snapshot->folderEnds.push_back(static_cast<std::uint32_t>(snapshot->folderBytes.size()));
            std::string().swap(folder);
        }
        tagBase[b] = static_cast<std::uint32_t>(snapshot->tagSets.size() - 1);
        for (auto& tags : buffers[b].tagSets) snapshot->tagSets.push_back(std::move(tags));
        for (const auto device : buffers[b].devices) deviceMap[b].push_back(deviceIndex(snapshot->devices, device));
    }

    for (std::size_t p = 0; p < parts; ++p) rangeBytes[p + 1] += rangeBytes[p];
    std::size_t kept = total;
    std::size_t keptBytes = rangeBytes[parts];
    std::size_t ranges = parts;
    if (keptBytes > std::numeric_limits<std::uint32_t>::max()) {
        // More than 4 GiB of names: the list ends where the pool is full, as
        // the title order reaches it (one range, then).
        kept = keptBytes = 0;
        for (const RankedEntry& e : ranked) {
            const std::size_t bytes = buffers[e.buffer].entry(e.index).poolBytes();
            if (keptBytes + bytes > std::numeric_limits<std::uint32_t>::max()) break;
            keptBytes += bytes;
            ++kept;
        }
        ranges = 1;
        rangeEntries = {0, kept};
        rangeBytes = {0, keptBytes};
    }

    snapshot->entries.reserve(kept);
    platform::adviseHugePages(snapshot->entries.data(), kept * sizeof(Entry));
    snapshot->entries.resize(kept);
    snapshot->sketches.reserve(kept);
    platform::adviseHugePages(snapshot->sketches.data(), kept * sizeof(std::uint64_t));
    snapshot->sketches.resize(kept);
    snapshot->leads.resize(kept);
    snapshot->pool = SharedPoolBytes::withSize(keptBytes);
    char* const poolOut = snapshot->pool.writableData();
    auto write = [&](std::size_t p) {
        std::size_t poolAt = rangeBytes[p];
        // The entries are read out of their buffers' order: each is asked
        // for a few positions ahead, its name bytes once the entry is there.
        constexpr std::size_t entriesAhead = 8, bytesAhead = 4;
        const std::size_t end = rangeEntries[p + 1];
        for (std::size_t position = rangeEntries[p]; position < end; ++position) {
            if (position + entriesAhead < end) {
                const RankedEntry& next = ranked[position + entriesAhead];
                __builtin_prefetch(&buffers[next.buffer].records[next.index]);
            }
            if (position + bytesAhead < end) {
                const RankedEntry& next = ranked[position + bytesAhead];
                const ScanWorkerBuffer& nextBuffer = buffers[next.buffer];
                __builtin_prefetch(nextBuffer.poolBytes(nextBuffer.entry(next.index)));
            }
            const std::size_t b = ranked[position].buffer;
            const std::uint32_t index = ranked[position].index;
            const ScanWorkerBuffer& buffer = buffers[b];
            const ScanWorkerBuffer::Record& record = buffer.records[index];
            Entry entry = record.entry;
            const std::size_t bytes = entry.poolBytes();
            std::memcpy(poolOut + poolAt, buffer.poolBytes(entry), bytes);
            entry.pool = static_cast<std::uint32_t>(poolAt);
            poolAt += bytes;
            entry.folder += folderBase[b];
            entry.device = entry.device < deviceMap[b].size() ? deviceMap[b][entry.device] : 0xFFFF;
            if (entry.tagSet != 0) {
                entry.tagSet = static_cast<std::uint16_t>(
                    std::min<std::size_t>(entry.tagSet + static_cast<std::size_t>(tagBase[b]), 0xFFFF));
            }
            snapshot->entries[position] = entry;
            snapshot->sketches[position] = record.sketch;
            snapshot->leads[position] = record.lead;
        }
    };
    onEach(ranges, write);
    return snapshot;
}

std::shared_ptr<const Snapshot> fillScanAttributes(const Snapshot& names, const FolderAttributeReader& read,
                                                   std::size_t threads, const CancellationToken& token) {
    auto filled = std::make_shared<Snapshot>(names);
    // The entries lacking attributes, grouped by folder (a counting sort).
    const std::size_t folders = names.folderEnds.size();
    std::vector<std::uint32_t> folderStart(folders + 1, 0);
    for (const Entry& entry : names.entries) {
        if (!entry.hasAttributes()) ++folderStart[entry.folder + 1];
    }
    for (std::size_t f = 0; f < folders; ++f) folderStart[f + 1] += folderStart[f];
    std::vector<std::uint32_t> byFolder(folderStart[folders]);
    {
        std::vector<std::uint32_t> next(folderStart.begin(), folderStart.end() - 1);
        for (std::size_t position = 0; position < names.entries.size(); ++position) {
            const Entry& entry = names.entries[position];
            if (!entry.hasAttributes()) byFolder[next[entry.folder]++] = static_cast<std::uint32_t>(position);
        }
    }
    // Each thread takes folders a few at a time and writes only its own
    // folders' entries; tags are gathered per thread and numbered after.
    std::atomic<std::size_t> nextFolder{0};
    constexpr std::size_t foldersTaken = 16;
    const std::size_t count = std::clamp<std::size_t>(std::min(threads, folders / foldersTaken + 1), 1, 255);
    std::vector<std::vector<std::pair<std::uint32_t, std::set<std::string>>>> tags(count);
    std::vector<std::vector<std::uint64_t>> devices(count);
    std::vector<std::uint8_t> folderWorker(folders, 0);
    onThreads(count, [&](std::size_t worker) {
        std::vector<std::string_view> folderNames;
        for (;;) {
            const std::size_t first = nextFolder.fetch_add(foldersTaken);
            if (first >= folders || token.isCancelled()) return;
            for (std::size_t f = first; f < std::min(folders, first + foldersTaken); ++f) {
                const std::span<const std::uint32_t> positions(byFolder.data() + folderStart[f],
                                                               folderStart[f + 1] - folderStart[f]);
                if (positions.empty()) continue;
                folderWorker[f] = static_cast<std::uint8_t>(worker);
                folderNames.clear();
                for (const std::uint32_t position : positions) folderNames.push_back(names.title(names.entries[position]));
                read(std::string(names.folder(static_cast<std::uint32_t>(f))), folderNames,
                    [&](std::size_t i, const std::optional<platform::InspectedEntry>& inspected) {
                        if (!inspected) return;
                        const std::uint32_t position = positions[i];
                        Entry& entry = filled->entries[position];
                        entry.size = Snapshot::Wide(static_cast<std::uint64_t>(inspected->size));
                        entry.modified = Snapshot::Wide(static_cast<std::uint64_t>(inspected->modifiedNanoseconds));
                        entry.inode = Snapshot::Wide(inspected->inode);
                        // Device numbers are kept per thread and mapped once all are read.
                        entry.device = deviceIndex(devices[worker], inspected->device);
                        entry.kindAndFlags |= Snapshot::hasAttributesFlag | Snapshot::hasIdentityFlag;
                        if (!inspected->tags.empty()) {
                            auto parsed = parseTagAttribute(inspected->tags);
                            if (!parsed.empty()) tags[worker].emplace_back(position, std::move(parsed));
                        }
                    });
            }
        }
    });
    if (token.isCancelled()) return nullptr;
    // The threads' device indices become the list's.
    std::vector<std::vector<std::uint16_t>> deviceMap(count);
    for (std::size_t worker = 0; worker < count; ++worker) {
        for (const auto device : devices[worker]) deviceMap[worker].push_back(deviceIndex(filled->devices, device));
    }
    for (std::size_t position = 0; position < filled->entries.size(); ++position) {
        Entry& entry = filled->entries[position];
        if (names.entries[position].hasAttributes() || !entry.hasAttributes()) continue;
        const auto& map = deviceMap[folderWorker[entry.folder]];
        entry.device = entry.device < map.size() ? map[entry.device] : 0xFFFF;
    }
    for (auto& gathered : tags) {
        for (auto& [position, set] : gathered) {
            filled->tagSets.push_back(std::move(set));
            filled->entries[position].tagSet =
                static_cast<std::uint16_t>(std::min<std::size_t>(filled->tagSets.size() - 1, 0xFFFF));
        }
    }
    filled->attributesPending = false;
    return filled;
}

// Whether the walk drops the entry, with its subtree.
bool isPrunedEntry(const DirectoryScanRequest& request, std::string_view path, std::string_view name) {
    for (const auto& excluded : request.excludedPaths) {
        if (isPathWithin(path, excluded)) return true;
    }
    return request.skippedNames.contains(name);
}

std::shared_ptr<const Snapshot> runDirectoryScan(const DirectoryScanOperation& scan, const DirectoryScanRequest& request,
                                        const CancellationToken& token) {
    if (token.isCancelled()) return nullptr;
    const std::size_t threads = std::max<std::size_t>(1, request.threads);
    std::vector<ScanWorkerBuffer> buffers(threads);
    // A root below another is walked on its own (it may lie on another
    // device, or below a folder the outer walk does not enter): the outer
    // walk lists it but does not enter it, so no entry is met twice and the
    // walk's limit counts listed items. A repeated root is walked once.
    WalkedRoots walked = walkedRoots(request.roots);
    DirectoryScanRequest walkRequest = request;
    walkRequest.roots = walked.roots;
    auto prune = [&](std::string_view path, std::string_view name) { return isPrunedEntry(request, path, name); };
    auto visit = [&](std::size_t worker, const DirectoryScanEntry& entry) {
        recordScanEntry(buffers[std::min(worker, threads - 1)], entry, request.collationLocale);
        return !endsWithAppExtension(entry.name) && (walked.inner.empty() || !walked.inner.contains(entry.path));
    };
    scan(walkRequest, prune, visit, token);
    if (token.isCancelled()) return nullptr;
    auto merged = mergeScanBuffers(buffers);
    merged->attributesPending = std::any_of(merged->entries.begin(), merged->entries.end(),
                                            [](const Entry& entry) { return !entry.hasAttributes(); });
    return merged;
}

FolderAttributeReader fileSystemAttributeReader() {
    return [](const std::string& folder, const std::vector<std::string_view>& names,
              const std::function<void(std::size_t, const std::optional<platform::InspectedEntry>&)>& each) {
        platform::inspectFolderEntries(folder, names, std::string(tagAttributeName), each);
    };
}

DirectoryScanOperation fileSystemDirectoryScan() {
    return [](const DirectoryScanRequest& request, const std::function<bool(std::string_view, std::string_view)>& prune,
              const std::function<bool(std::size_t, const DirectoryScanEntry&)>& visit, const CancellationToken& token) {
        platform::DirectoryWalkOptions options;
        options.threads = request.threads;
        options.limit = request.limit;
        options.prune = prune;
        options.isCancelled = [&token] { return token.isCancelled(); };
        if (request.namesOnly) {
            // The listing's entry types alone: no system call per entry.
            options.folderAttributes = false;
            options.fileAttributes = [] { return false; };
        } else {
            options.tagAttribute = std::string(tagAttributeName);
        }
        platform::walkDirectoryTrees(request.roots, options, [&](std::size_t worker, const platform::WalkedEntry& walked) {
            DirectoryScanEntry entry{.path = walked.path,
                                     .name = walked.name,
                                     .isDirectory = walked.isDirectory,
                                     .hasAttributes = walked.hasAttributes,
                                     .hasIdentity = true,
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
