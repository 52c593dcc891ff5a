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
// A scan builds one buffer per walk worker (entries, names, folders, the
// natural-order sort key of each name), sorts each buffer on its own thread
// and merges them: the installed list is in natural title order, and an
// entry's position is its title order for ties in the search.

#include "sources/files/OwnDirectoryNameIndex.h"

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

#include <algorithm>
#include <atomic>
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

// The index's own sketch of a name's prepared bytes, finer than the
// profile's 32-bit ones: letters and digits each have a bit of their own
// (the profile's folds '1' onto 'q', '0' onto 'p'), other ASCII shares
// eight bits, and the bytes of other characters twenty.
constexpr std::uint64_t indexSketchBit(char byte) {
    const auto b = static_cast<unsigned char>(byte);
    unsigned bit = 0;
    if (b >= 'a' && b <= 'z') {
        bit = b - 'a';
    } else if (b >= '0' && b <= '9') {
        bit = 26 + (b - '0');
    } else if (b < 0x80) {
        bit = 36 + (b % 8);
    } else {
        bit = 44 + (b % 20);
    }
    return std::uint64_t{1} << bit;
}

std::uint64_t indexSketch(std::string_view bytes) {
    std::uint64_t sketch = 0;
    for (char byte : bytes) sketch |= indexSketchBit(byte);
    return sketch;
}

std::string identityText(std::uint64_t device, std::uint64_t inode) {
    return "custom:" + std::to_string(device) + ":" + std::to_string(inode);
}

}  // namespace

// Bytes shared by a list and the lists patched from it: a patch appends its
// new names after the bytes its own list uses, within the room reserved
// when the block was made, so nothing is copied or moved and the older lists
// (which never read past their own end) stay valid. A block is made with
// some room; a patch that needs more writes a new block.
class SharedPoolBytes {
public:
    // An empty block with room for `bytes` and about 1/64 more (at least
    // 64 KiB), filled with append().
    static SharedPoolBytes withRoomFor(std::size_t bytes) {
        SharedPoolBytes block;
        block.storage_ = std::make_shared<std::string>();
        block.storage_->reserve(bytes + bytes / 64 + 64 * 1024);
        block.data_ = block.storage_->data();
        return block;
    }
    // A block of `size` bytes, written through writableData() before the
    // list is shared, with the same room.
    static SharedPoolBytes withSize(std::size_t size) {
        SharedPoolBytes block = withRoomFor(size);
        block.storage_->resize(size);
        block.size_ = size;
        return block;
    }

    const char* data() const { return data_; }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return storage_ ? storage_->capacity() : 0; }
    char* writableData() { return storage_->data(); }
    bool hasRoomFor(std::size_t extra) const { return storage_ && storage_->capacity() - size_ >= extra; }

    // The same block for a list patched from this one, which appends to it:
    // what an abandoned patch wrote past this list's end is dropped (only
    // the newest list is ever patched, so no list reads those bytes).
    SharedPoolBytes continued() const {
        SharedPoolBytes next = *this;
        next.storage_->resize(size_);
        return next;
    }

    // Callers check hasRoomFor first: the block never moves.
    void append(const char* bytes, std::size_t count) {
        storage_->append(bytes, count);
        size_ += count;
    }

private:
    std::shared_ptr<std::string> storage_;
    const char* data_ = nullptr;
    std::size_t size_ = 0;
};

struct OwnDirectoryNameIndex::Snapshot {
    // A 64-bit value kept as two halves, packed like the entries (below).
#pragma pack(push, 2)
    struct Wide {
        std::uint32_t low = 0;
        std::uint32_t high = 0;
        Wide() = default;
        explicit Wide(std::uint64_t value)
            : low(static_cast<std::uint32_t>(value)), high(static_cast<std::uint32_t>(value >> 32)) {}
        std::uint64_t value() const { return (static_cast<std::uint64_t>(high) << 32) | low; }
    };
#pragma pack(pop)

    // kindAndFlags: the kind in the low four bits, then these.
    static constexpr std::uint8_t hasAttributesFlag = 1u << 4;
    static constexpr std::uint8_t textIsNameFlag = 1u << 5;     // the folded title is the name's own bytes
    static constexpr std::uint8_t stemStartsTitleFlag = 1u << 6;
    static constexpr std::uint8_t stemIsASCIIFlag = 1u << 7;
    static constexpr std::uint8_t countAgain = 0xFF;  // stemCharacters: too many to keep, count them

    // The pool holds, per entry, the name's bytes and then its prepared
    // profile: the folded stem, the folded title unless the stem begins it
    // (or unless it is the name's bytes themselves, then the profile starts
    // at the name), the full pinyin key and the initials. Offsets within
    // the profile are 16-bit: a name is at most 255 bytes, its profile a few
    // times that.
    //
    // Entries are packed to 2-byte alignment: 50 bytes rather than 52 (the
    // 4-byte fields still lie at 4-byte offsets within an entry; x86 and
    // ARMv8 read the others unaligned at no measurable cost).
#pragma pack(push, 2)
    struct Entry {
        std::uint32_t pool = 0;
        std::uint32_t folder = 0;
        Wide size;
        Wide modified;
        Wide inode;
        // The first 16 bits of the persistence key's digest: a search with
        // aliases confirms a tag's few holders with the full key.
        std::uint16_t keyTag = 0;
        std::uint16_t stemEnd = 0;
        std::uint16_t textualEnd = 0;
        std::uint16_t pinyinEnd = 0;
        std::uint16_t profileEnd = 0;
        std::uint16_t nameLength = 0;
        std::uint16_t tagSet = 0;  // 0: no tags
        std::uint16_t device = 0;  // index into `devices`
        std::uint8_t stemCharacters = 0;
        std::uint8_t kindAndFlags = 0;

        SearchResultKind kind() const { return static_cast<SearchResultKind>(kindAndFlags & 0x0F); }
        bool has(std::uint8_t flag) const { return (kindAndFlags & flag) != 0; }
        bool hasAttributes() const { return has(hasAttributesFlag); }
        std::size_t poolBytes() const { return has(textIsNameFlag) ? profileEnd : nameLength + profileEnd; }
    };
#pragma pack(pop)
    static_assert(sizeof(Entry) == 50);

    std::vector<Entry> entries;
    // Per entry, the index's sketch of all its prepared bytes (title, stem,
    // pinyin, initials): a search rules most names out reading these alone.
    std::vector<std::uint64_t> sketches;
    // Per entry, the first byte of its folded title when the folded stem
    // begins the title (so both begin with it), else 0 (unknown): once only
    // exact and prefix rows can enter a search's bound, most names are
    // ruled out here without reading their entries or bytes.
    std::vector<std::uint8_t> leads;
    // Shared with the lists patched from this one (see SharedPoolBytes); a
    // patched list's new names lie at the end, and the bytes of names it
    // dropped stay until a patch writes a new block.
    SharedPoolBytes pool;
    std::size_t deadPoolBytes = 0;
    // Folder i is folderBytes [folderEnds[i - 1], folderEnds[i]).
    std::string folderBytes;
    std::vector<std::uint32_t> folderEnds;
    std::vector<std::uint64_t> devices;
    std::vector<std::set<std::string>> tagSets{std::set<std::string>{}};

    std::string_view title(const Entry& entry) const { return {pool.data() + entry.pool, entry.nameLength}; }
    std::string_view folder(std::uint32_t index) const {
        const std::uint32_t begin = index == 0 ? 0 : folderEnds[index - 1];
        return std::string_view(folderBytes).substr(begin, folderEnds[index] - begin);
    }
    SearchTextProfileView profileView(std::size_t position) const {
        const Entry& entry = entries[position];
        const char* profile = pool.data() + entry.pool + (entry.has(textIsNameFlag) ? 0 : entry.nameLength);
        const bool stemStartsTitle = entry.has(stemStartsTitleFlag);
        SearchTextProfileView view{
            .fullTitle = stemStartsTitle ? std::string_view(profile, entry.textualEnd)
                                         : std::string_view(profile + entry.stemEnd, entry.textualEnd - entry.stemEnd),
            .stem = std::string_view(profile, entry.stemEnd),
            .pinyinFull = std::string_view(profile + entry.textualEnd, entry.pinyinEnd - entry.textualEnd),
            .pinyinInitials = std::string_view(profile + entry.pinyinEnd, entry.profileEnd - entry.pinyinEnd),
            // The matcher's sketches only rule names out early; the index's
            // finer sketch has done that, so they are left open (every bit set).
            .byteSketch = ~std::uint32_t{0},
            .phoneticSketch = ~std::uint32_t{0},
            .stemCharacterCount = entry.stemCharacters,
            .stemIsASCII = entry.has(stemIsASCIIFlag),
            .stemStartsTitle = stemStartsTitle};
        if (entry.stemCharacters == countAgain) {
            view.stemCharacterCount = static_cast<std::uint32_t>(graphemeCount(view.stem));
        }
        return view;
    }
    // The prepared profile as a value (items, filters): equal to the one
    // the scan prepared.
    SearchTextProfile profile(std::size_t position) const {
        const SearchTextProfileView view = profileView(position);
        return SearchTextProfile(view.fullTitle, view.stem, view.pinyinFull, view.pinyinInitials);
    }
    std::string path(const Entry& entry) const {
        const std::string_view folderPath = folder(entry.folder);
        std::string path = folderPath == "/" ? std::string() : std::string(folderPath);
        path.push_back('/');
        path.append(title(entry));
        return path;
    }
    std::string id(const Entry& entry) const {
        if (!entry.hasAttributes()) return "custom:" + path(entry);
        return identityText(entry.device < devices.size() ? devices[entry.device] : 0, entry.inode.value());
    }
    std::optional<std::int64_t> fileSize(const Entry& entry) const {
        if (entry.kind() != SearchResultKind::file || !entry.hasAttributes()) return std::nullopt;
        return static_cast<std::int64_t>(entry.size.value());
    }
    std::optional<SystemClock::time_point> modifiedDate(const Entry& entry) const {
        if (entry.kind() != SearchResultKind::file || !entry.hasAttributes()) return std::nullopt;
        return SystemClock::time_point(std::chrono::duration_cast<SystemClock::duration>(
            std::chrono::nanoseconds(static_cast<std::int64_t>(entry.modified.value()))));
    }
    Url url(const Entry& entry) const {
        std::string text = path(entry);
        if (entry.kind() == SearchResultKind::folder) text.push_back('/');
        return Url::fromFilePath(text);
    }
    IndexedItem item(std::size_t position) const {
        const Entry& entry = entries[position];
        std::string itemID = id(entry);
        std::string key = hashedPersistenceKey(itemID);
        return IndexedItem{.id = std::move(itemID),
                           .title = std::string(title(entry)),
                           .url = url(entry),
                           .kind = entry.kind(),
                           .fileSize = fileSize(entry),
                           .contentModificationDate = modifiedDate(entry),
                           .finderTags = tagSets[entry.tagSet],
                           .lastUsedDate = std::nullopt,
                           .searchProfile = profile(position),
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

// What one walk worker gathers, in the snapshot's form but with its own
// pool, folders, devices and tag sets.
struct WorkerBuffer {
    std::vector<Entry> entries;
    std::vector<std::uint64_t> sketches;
    std::vector<std::uint8_t> leads;
    // The names' natural-order sort keys, one after another: one block
    // rather than a string per name.
    std::string sortKeyBytes;
    std::vector<std::uint32_t> sortKeyEnds;

    std::string_view sortKey(std::size_t i) const {
        const std::uint32_t begin = i == 0 ? 0 : sortKeyEnds[i - 1];
        return std::string_view(sortKeyBytes).substr(begin, sortKeyEnds[i] - begin);
    }
    std::string pool;
    std::vector<std::string> folders;
    std::vector<std::uint64_t> devices;
    std::vector<std::set<std::string>> tagSets;  // local index + 1
    std::unique_ptr<NaturalCollation> collation;
    std::unique_ptr<PersistenceKeyTagger> tagger;
};

// The key tag of an entry's id (identityText, or "custom:" and the path
// without attributes), the id written into a buffer the thread reuses.
std::uint64_t identityTag(const PersistenceKeyTagger& tagger, const DirectoryScanEntry& scanned) {
    if (!scanned.hasAttributes) return tagger.tag("custom:" + std::string(scanned.path));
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

std::uint16_t deviceIndex(std::vector<std::uint64_t>& devices, std::uint64_t device) {
    const auto it = std::find(devices.begin(), devices.end(), device);
    if (it != devices.end()) return static_cast<std::uint16_t>(it - devices.begin());
    if (devices.size() >= 0xFFFF) return 0xFFFF;  // absurd: far more devices than any system mounts
    devices.push_back(device);
    return static_cast<std::uint16_t>(devices.size() - 1);
}

void record(WorkerBuffer& buffer, const DirectoryScanEntry& scanned, const std::string& locale) {
    if (!buffer.collation) buffer.collation = std::make_unique<NaturalCollation>(locale);
    // Linux names are at most 255 bytes; the cap only guards the offsets.
    const std::string_view name = scanned.name.substr(0, 0xFFFF);
    const SearchTextProfile profile = SearchTextProfile::forName(name);
    const std::string_view textual = profile.textualUTF8();
    const std::string_view phonetic = profile.phoneticUTF8();
    const bool stemStartsTitle = profile.fullTitleRange().lowerBound == 0;
    if (textual.size() + phonetic.size() > 0xFFFF ||
        buffer.pool.size() + name.size() + textual.size() + phonetic.size() > std::numeric_limits<std::uint32_t>::max() ||
        buffer.sortKeyBytes.size() + 16 * name.size() + 64 > std::numeric_limits<std::uint32_t>::max()) {
        return;  // cannot happen with real names: a profile of 64 KiB, a pool of 4 GiB
    }

    Entry entry;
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
    if (stemStartsTitle) flags |= Snapshot::stemStartsTitleFlag;
    if (profile.stemIsASCII()) flags |= Snapshot::stemIsASCIIFlag;
    const bool textIsName = stemStartsTitle && textual == name;
    if (textIsName) flags |= Snapshot::textIsNameFlag;
    entry.kindAndFlags = flags;

    entry.pool = static_cast<std::uint32_t>(buffer.pool.size());
    entry.nameLength = static_cast<std::uint16_t>(name.size());
    buffer.pool.append(name);
    if (!textIsName) buffer.pool.append(textual);
    buffer.pool.append(phonetic);
    entry.stemEnd = static_cast<std::uint16_t>(profile.stemRange().upperBound);
    entry.textualEnd = static_cast<std::uint16_t>(textual.size());
    entry.pinyinEnd = static_cast<std::uint16_t>(textual.size() + profile.pinyinFull().size());
    entry.profileEnd = static_cast<std::uint16_t>(textual.size() + phonetic.size());
    entry.stemCharacters = static_cast<std::uint8_t>(std::min<std::uint32_t>(profile.stemCharacterCount(), Snapshot::countAgain));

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
    buffer.sketches.push_back(indexSketch(textual) | indexSketch(phonetic));
    buffer.leads.push_back(stemStartsTitle && !textual.empty() ? static_cast<std::uint8_t>(textual.front()) : 0);
    buffer.collation->appendSortKey(NaturalCollation::Text(name), buffer.sortKeyBytes);
    buffer.sortKeyEnds.push_back(static_cast<std::uint32_t>(buffer.sortKeyBytes.size()));
    buffer.entries.push_back(entry);
}

// One entry of a buffer's title order: its index in the buffer and the
// first eight bytes of its sort key (most comparisons end there, without
// reading the keys).
struct OrderedEntry {
    std::uint64_t prefix;
    std::uint32_t index;
};

std::uint64_t sortKeyPrefix(std::string_view key) {
    std::uint64_t prefix = 0;
    for (std::size_t k = 0; k < 8; ++k) {
        prefix = (prefix << 8) | (k < key.size() ? static_cast<unsigned char>(key[k]) : 0u);
    }
    return prefix;
}

// The list's order over all buffers: natural order (the sort keys), then
// the names' bytes, then the buffer. Keys hold no zero byte, so a prefix
// padded with zeros orders as the key does.
bool comesBefore(const std::vector<WorkerBuffer>& buffers, std::size_t bx, const OrderedEntry& x, std::size_t by,
                 const OrderedEntry& y) {
    if (x.prefix != y.prefix) return x.prefix < y.prefix;
    const WorkerBuffer& a = buffers[bx];
    const WorkerBuffer& b = buffers[by];
    if (const int c = a.sortKey(x.index).compare(b.sortKey(y.index)); c != 0) return c < 0;
    const Entry& ea = a.entries[x.index];
    const Entry& eb = b.entries[y.index];
    const std::string_view na(a.pool.data() + ea.pool, ea.nameLength);
    const std::string_view nb(b.pool.data() + eb.pool, eb.nameLength);
    if (na != nb) return na < nb;
    return bx < by;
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

// Sorts each buffer by title on its own thread, then merges them into one
// snapshot in natural title order; the pool is rewritten in that order, so
// a search reads it from front to back. The merge is split into ranges of
// titles, one a thread: each range's place in the list and in the pool is
// known before any is written.
std::shared_ptr<Snapshot> merge(std::vector<WorkerBuffer>& buffers) {
    const std::size_t count = buffers.size();
    std::size_t total = 0;
    for (const auto& buffer : buffers) total += buffer.entries.size();
    // A few entries (a patch's) are sorted and merged here: a thread costs
    // more than their sort, and far more on a loaded machine.
    const bool threaded = total >= 4096;
    std::vector<std::vector<OrderedEntry>> orders(count);
    auto sortBuffer = [&](std::size_t b) {
        const WorkerBuffer& buffer = buffers[b];
        auto& order = orders[b];
        order.resize(buffer.entries.size());
        for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = {sortKeyPrefix(buffer.sortKey(i)), i};
        std::stable_sort(order.begin(), order.end(), [&](const OrderedEntry& x, const OrderedEntry& y) {
            return comesBefore(buffers, b, x, b, y);
        });
    };
    if (threaded) {
        onThreads(count, sortBuffer);
    } else {
        for (std::size_t b = 0; b < count; ++b) sortBuffer(b);
    }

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

    // The ranges: cut at titles of the longest buffer, and each other
    // buffer cut before the first of its entries that comes after the cut.
    const std::size_t parts = threaded ? std::max<std::size_t>(1, count) : 1;
    std::vector<std::vector<std::size_t>> cuts(parts + 1, std::vector<std::size_t>(count));
    for (std::size_t b = 0; b < count; ++b) cuts[parts][b] = orders[b].size();
    const std::size_t longest = static_cast<std::size_t>(
        std::max_element(orders.begin(), orders.end(), [](const auto& x, const auto& y) { return x.size() < y.size(); }) -
        orders.begin());
    for (std::size_t p = 1; p < parts; ++p) {
        const std::size_t at = p * orders[longest].size() / parts;
        for (std::size_t b = 0; b < count; ++b) {
            if (b == longest) {
                cuts[p][b] = at;
                continue;
            }
            const OrderedEntry& cut = orders[longest][at];
            cuts[p][b] = static_cast<std::size_t>(
                std::partition_point(orders[b].begin(), orders[b].end(),
                                     [&](const OrderedEntry& e) { return comesBefore(buffers, b, e, longest, cut); }) -
                orders[b].begin());
        }
    }

    // Visits range p's entries in list order while `visit(buffer, entry)`
    // answers true.
    auto mergeRange = [&](std::size_t p, const auto& visit) {
        std::vector<std::size_t> at(cuts[p]);
        for (;;) {
            std::size_t best = count;
            for (std::size_t b = 0; b < count; ++b) {
                if (at[b] == cuts[p + 1][b]) continue;
                if (best == count || comesBefore(buffers, b, orders[b][at[b]], best, orders[best][at[best]])) best = b;
            }
            if (best == count || !visit(best, orders[best][at[best]].index)) return;
            ++at[best];
        }
    };

    // Each range's entries and pool bytes, then where each range starts.
    std::vector<std::size_t> rangeEntries(parts + 1, 0), rangeBytes(parts + 1, 0);
    auto measure = [&](std::size_t p) {
        for (std::size_t b = 0; b < count; ++b) {
            for (std::size_t k = cuts[p][b]; k < cuts[p + 1][b]; ++k) {
                rangeBytes[p + 1] += buffers[b].entries[orders[b][k].index].poolBytes();
            }
            rangeEntries[p + 1] += cuts[p + 1][b] - cuts[p][b];
        }
    };
    onThreads(parts, measure);
    for (std::size_t p = 0; p < parts; ++p) {
        rangeEntries[p + 1] += rangeEntries[p];
        rangeBytes[p + 1] += rangeBytes[p];
    }
    std::size_t kept = total;
    std::size_t keptBytes = rangeBytes[parts];
    if (keptBytes > std::numeric_limits<std::uint32_t>::max()) {
        // More than 4 GiB of names: the list ends where the pool is full, as
        // the title order reaches it (one range, then).
        for (std::size_t b = 0; b < count; ++b) cuts[1][b] = cuts[parts][b];
        cuts.resize(2);
        kept = keptBytes = 0;
        mergeRange(0, [&](std::size_t b, std::uint32_t index) {
            const std::size_t bytes = buffers[b].entries[index].poolBytes();
            if (keptBytes + bytes > std::numeric_limits<std::uint32_t>::max()) return false;
            keptBytes += bytes;
            ++kept;
            return true;
        });
        rangeEntries = {0, kept};
        rangeBytes = {0, keptBytes};
    }
    const std::size_t ranges = cuts.size() - 1;

    snapshot->entries.resize(kept);
    snapshot->sketches.resize(kept);
    snapshot->leads.resize(kept);
    snapshot->pool = SharedPoolBytes::withSize(keptBytes);
    char* const poolOut = snapshot->pool.writableData();
    auto write = [&](std::size_t p) {
        std::size_t position = rangeEntries[p];
        std::size_t poolAt = rangeBytes[p];
        mergeRange(p, [&](std::size_t b, std::uint32_t index) {
            if (position == rangeEntries[p + 1]) return false;
            const WorkerBuffer& buffer = buffers[b];
            Entry entry = buffer.entries[index];
            const std::size_t bytes = entry.poolBytes();
            std::memcpy(poolOut + poolAt, buffer.pool.data() + entry.pool, bytes);
            entry.pool = static_cast<std::uint32_t>(poolAt);
            poolAt += bytes;
            entry.folder += folderBase[b];
            entry.device = entry.device < deviceMap[b].size() ? deviceMap[b][entry.device] : 0xFFFF;
            if (entry.tagSet != 0) {
                entry.tagSet = static_cast<std::uint16_t>(
                    std::min<std::size_t>(entry.tagSet + static_cast<std::size_t>(tagBase[b]), 0xFFFF));
            }
            snapshot->entries[position] = entry;
            snapshot->sketches[position] = buffer.sketches[index];
            snapshot->leads[position] = buffer.leads[index];
            ++position;
            return true;
        });
    };
    onThreads(ranges, write);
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

// Whether the walk drops the entry, with its subtree.
bool isPrunedEntry(const DirectoryScanRequest& request, std::string_view path, std::string_view name) {
    for (const auto& excluded : request.excludedPaths) {
        if (isPathWithin(path, excluded)) return true;
    }
    return request.skippedNames.contains(name);
}

std::shared_ptr<const Snapshot> runScan(const DirectoryScanOperation& scan, const DirectoryScanRequest& request,
                                        const CancellationToken& token) {
    if (token.isCancelled()) return nullptr;
    const std::size_t threads = std::max<std::size_t>(1, request.threads);
    std::vector<WorkerBuffer> buffers(threads);
    const bool overlapping = hasOverlappingRoots(request.roots);
    std::mutex visitedMutex;
    std::unordered_set<std::string> visited;
    // With overlapping roots the walk meets some entries twice: the limit
    // counts listed items, so it is kept here rather than by the walk, and
    // once it is reached the rest of the walk prunes everything it meets.
    DirectoryScanRequest walkRequest = request;
    if (overlapping) walkRequest.limit = std::numeric_limits<std::size_t>::max();
    std::atomic<bool> full{false};
    auto prune = [&](std::string_view path, std::string_view name) {
        return full.load(std::memory_order_relaxed) || isPrunedEntry(request, path, name);
    };
    auto visit = [&](std::size_t worker, const DirectoryScanEntry& entry) {
        if (overlapping) {
            std::lock_guard lock(visitedMutex);
            if (visited.size() >= request.limit) return false;
            if (!visited.emplace(entry.path).second) return true;
            if (visited.size() >= request.limit) full = true;
        }
        record(buffers[std::min(worker, threads - 1)], entry, request.collationLocale);
        return !endsWithAppExtension(entry.name);
    };
    scan(walkRequest, prune, visit, token);
    if (token.isCancelled()) return nullptr;
    return merge(buffers);
}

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
// naming one of them, a new folder that holds another root, the item limit.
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
        const bool sameFolder = wasFolder && installed->hasAttributes() && change.entry.isDirectory &&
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
    std::vector<WorkerBuffer> buffers(threads);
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
        record(buffers[0], entry, request.collationLocale);
    }
    CancellationSource never;
    for (const auto folder : walked) {
        if (withinWalked(folder)) continue;  // walked with the folder above it
        DirectoryScanRequest subtree = request;
        subtree.roots = {std::string(folder)};
        subtree.limit = request.limit;
        auto prune = [&](std::string_view path, std::string_view name) { return isPrunedEntry(request, path, name); };
        auto visit = [&](std::size_t worker, const DirectoryScanEntry& entry) {
            record(buffers[std::min(worker, threads - 1)], entry, request.collationLocale);
            return !endsWithAppExtension(entry.name);
        };
        scan(subtree, prune, visit, never.token());
    }
    const auto added = merge(buffers);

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
    if (kept + added->entries.size() >= request.limit) return nullptr;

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
    }

    // The value a new entry needs at least to be kept: the worst kept one's
    // once the bound is reached (an equal value may still win on its kind).
    int worstKeptValue() const {
        return heap_.size() < limit_ || heap_.empty() ? std::numeric_limits<int>::min() : heap_.front().value;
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

// The first position in [position, last) whose sketch one of `terms` may
// match, or `last`: a tight loop over the sketch array alone (no term with
// bytes matches nothing).
std::size_t nextCandidate(const std::uint64_t* sketches, std::size_t position, std::size_t last,
                          const std::vector<SketchedQuery>& terms) {
    if (terms.size() == 1) {
        const SketchedQuery& term = terms.front();
        if (term.empty) return last;
        const std::uint64_t bytes = term.bytes;
        const std::uint64_t pinyin = term.pinyinApplies ? term.pinyin : ~std::uint64_t{0};
        while (position < last && (bytes & ~sketches[position]) != 0 && (pinyin & ~sketches[position]) != 0) {
            ++position;
        }
        return position;
    }
    while (position < last) {
        for (const auto& term : terms) {
            if (term.mayMatch(sketches[position])) return position;
        }
        ++position;
    }
    return last;
}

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

std::shared_ptr<OwnDirectoryNameIndex::ScanJob> OwnDirectoryNameIndex::scheduleScan() {
    if (scan_) return scan_;
    auto job = std::make_shared<ScanJob>();
    DirectoryScanRequest request = currentRequest();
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

Task<bool> OwnDirectoryNameIndex::applyChanges(std::vector<std::string> changedPaths) {
    co_await hop(executor_);
    // Only an installed, complete list of the current folders can be
    // patched; a scan under way will read the changes itself.
    if (changedPaths.empty() || !isPrepared_ || scan_ || truncated_ || !installed_) co_return false;
    auto updated = applyToSnapshot(*installed_, currentRequest(), std::move(changedPaths), options_.scan);
    if (!updated) co_return false;
    installed_ = std::move(updated);
    co_return true;
}

Task<bool> OwnDirectoryNameIndex::scanWasTruncated() {
    co_await hop(executor_);
    co_return truncated_;
}

Task<std::vector<IndexedItem>> OwnDirectoryNameIndex::installedItems() {
    co_await hop(executor_);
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
    // Matches the entries of [first, last) into `matches`; false when the
    // search was cancelled on the way.
    auto matchSpan = [&](std::size_t first, std::size_t last, BoundedDirectoryMatches& matches) {
        std::size_t checked = first;  // the cancellation was last checked here
        for (std::size_t position = first; position < last; ++position) {
            // Most names are ruled out here, by the sketches alone; names with
            // aliases are looked at one by one.
            if (!prepared.empty() && aliasTags.empty()) {
                position = nextCandidate(sketches.data(), position, last, sketched);
                if (position == last) break;
                // Once only exact and prefix rows can enter, a name whose
                // first byte no term begins with is passed over here.
                if (plain && matches.worstKeptValue() > startOnlyValue && !mayLead(sketched, leads[position])) continue;
            }
            if (position - checked >= cancellationStride || position == first) {
                if (token.isCancelled()) return false;
                checked = position;
            }
            bool aliased = false;
            if (!aliasTags.empty()) {
                const std::uint16_t tag = entries[position].keyTag;
                aliased = ((aliasTagBits[tag / 64] >> (tag % 64)) & 1) != 0;
            }
            if (!prepared.empty() && !aliased) {
                const std::uint64_t sketch = sketches[position];
                bool mayMatch = false;
                for (const auto& term : sketched) mayMatch = mayMatch || term.mayMatch(sketch);
                if (!mayMatch) continue;
            }
            BoundedDirectoryMatches::Entry candidate{.position = static_cast<std::uint32_t>(position),
                                                     .value = 0,
                                                     .reason = {},
                                                     .confidence = SearchMatchConfidence::direct,
                                                     .date = std::numeric_limits<std::int64_t>::min(),
                                                     .kindRank = 0};
            bool found = false;
            if (prepared.empty()) {
                if (!ownFilter) continue;
                candidate.value = browseScore;
                candidate.reason = browseReason;
                found = true;
            } else {
                const std::uint64_t sketch = sketches[position];
                const SearchTextProfileView view = snapshot->profileView(position);
                // A plain search keeps a verdict only when it beats the worst
                // row kept, so it asks for no verdict worth less.
                const int atLeast = plain ? matches.worstKeptValue() : 0;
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
                if (!found) continue;
            }
            const Entry& entry = entries[position];
            if (ownFilter) {
                if (!admitsAttributes(*ownFilter, *snapshot, entry)) continue;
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
        }
        return true;
    };
    // A plain search visits the names from the query's place in title order
    // on, then those before it: the names that begin with the query sit
    // together there, so the bound fills with exact and prefix rows first
    // and the names after them are mostly ruled out by their lead byte (see
    // Snapshot::leads) or get only the matcher's cheap tests of a high
    // bound. The answer is the same in any order, the ranking being total.
    const std::size_t pivot = plain && !terms.empty() ? titlePosition(*snapshot, terms.front(), options_.collationLocale) : 0;
    auto matchRange = [&](std::size_t first, std::size_t last, BoundedDirectoryMatches& matches) {
        const std::size_t middle = std::clamp(pivot, first, last);
        return matchSpan(middle, last, matches) && matchSpan(first, middle, matches);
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
        // The calling thread takes ranges too, so a pool busy with an
        // earlier search costs no more than matching on this thread alone.
        std::vector<BoundedDirectoryMatches> partial(parts, BoundedDirectoryMatches(limit, sort));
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
