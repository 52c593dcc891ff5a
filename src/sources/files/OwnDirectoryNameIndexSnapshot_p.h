#pragma once
// What the own name index's scan and the index share: the installed list's
// form (the compact entries, the shared pool of names and prepared texts,
// the folder table) and the scan's per-worker buffers, built by the scan's
// walk workers and merged into a list in natural title order. The patch of
// a list (in the index) records and merges its new entries the same way.

#include "core/files/Files.h"
#include "core/stores/PersistenceKeys.h"
#include "core/text/Graphemes.h"
#include "core/text/Matcher.h"
#include "core/text/NaturalOrder.h"
#include "sources/files/OwnDirectoryNameIndex.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace tavrin {

inline bool endsWithAppExtension(std::string_view name) {
    if (name.size() <= 4) return false;
    const std::string_view tail = name.substr(name.size() - 4);
    return tail[0] == '.' && (tail[1] | 0x20) == 'a' && (tail[2] | 0x20) == 'p' && (tail[3] | 0x20) == 'p';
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

// indexSketchBit for every byte value, looked up rather than worked out
// for every byte of every name a scan prepares.
inline constexpr auto indexSketchBits = [] {
    std::array<std::uint64_t, 256> bits{};
    for (unsigned b = 0; b < 256; ++b) bits[b] = indexSketchBit(static_cast<char>(b));
    return bits;
}();

inline std::uint64_t indexSketch(std::string_view bytes) {
    std::uint64_t sketch = 0;
    for (char byte : bytes) sketch |= indexSketchBits[static_cast<unsigned char>(byte)];
    return sketch;
}

inline std::string identityText(std::uint64_t device, std::uint64_t inode) {
    return "custom:" + std::to_string(device) + ":" + std::to_string(inode);
}

inline std::uint16_t deviceIndex(std::vector<std::uint64_t>& devices, std::uint64_t device) {
    const auto it = std::find(devices.begin(), devices.end(), device);
    if (it != devices.end()) return static_cast<std::uint16_t>(it - devices.begin());
    if (devices.size() >= 0xFFFF) return 0xFFFF;  // absurd: far more devices than any system mounts
    devices.push_back(device);
    return static_cast<std::uint16_t>(devices.size() - 1);
}

// Memory taken from the system in blocks of 2 MiB that never move: what a
// walk worker records is written once, never copied as its buffer grows
// (the growth of one contiguous buffer writes every byte about twice, and
// fresh memory is much of a scan's cost). The blocks after the first are
// huge pages; a patch's few entries stay within the first, in small pages.
class ScanBlocks {
public:
    static constexpr std::size_t blockBytes = std::size_t{2} << 20;

    ScanBlocks() = default;
    ScanBlocks(ScanBlocks&& other) noexcept : blocks_(std::exchange(other.blocks_, {})) {}
    ScanBlocks& operator=(ScanBlocks&& other) noexcept {
        if (this != &other) {
            release();
            blocks_ = std::exchange(other.blocks_, {});
        }
        return *this;
    }
    ~ScanBlocks() { release(); }

    std::size_t count() const { return blocks_.size(); }
    char* block(std::size_t index) const { return blocks_[index]; }
    // A new block at the end; throws std::bad_alloc when none can be had.
    char* add();

private:
    void release();
    std::vector<char*> blocks_;
};

// Records of a trivially copyable type, appended and read by index.
template <class T>
class ScanRecords {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    static constexpr std::size_t perBlock = ScanBlocks::blockBytes / sizeof(T);

public:
    void push_back(const T& value) {
        if (size_ == blocks_.count() * perBlock) blocks_.add();
        ::new (static_cast<void*>(slot(size_))) T(value);
        ++size_;
    }
    const T& operator[](std::size_t index) const { return *std::launder(reinterpret_cast<const T*>(slot(index))); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

private:
    char* slot(std::size_t index) const {
        return blocks_.block(index / perBlock) + (index % perBlock) * sizeof(T);
    }
    ScanBlocks blocks_;
    std::size_t size_ = 0;
};

// Runs of bytes, each whole within one block, found by the offset reserve()
// gave (block index * blockBytes + offset within the block).
class ScanBytes {
public:
    // Whether a run of `bytes` (at most blockBytes) would still have an
    // offset and end below 4 GiB.
    bool fits(std::size_t bytes) const {
        return end_ + bytes + ScanBlocks::blockBytes <= std::numeric_limits<std::uint32_t>::max();
    }
    // Room for a run of `bytes` (at most blockBytes) at offset `at`, to be
    // written by the caller.
    char* reserve(std::size_t bytes, std::uint32_t& at) {
        // A run that does not fit in the last block begins the next one.
        if (end_ + std::max<std::size_t>(bytes, 1) > blocks_.count() * ScanBlocks::blockBytes) {
            end_ = blocks_.count() * ScanBlocks::blockBytes;
            blocks_.add();
        }
        at = static_cast<std::uint32_t>(end_);
        end_ += bytes;
        return data(at);
    }
    char* data(std::uint32_t at) const {
        return blocks_.block(at / ScanBlocks::blockBytes) + at % ScanBlocks::blockBytes;
    }

private:
    ScanBlocks blocks_;
    std::size_t end_ = 0;
};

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
        platform::adviseHugePages(block.storage_->data(), block.storage_->capacity());
        return block;
    }
    // A block of `size` bytes, written through writableData() before the
    // list is shared, with the same room.
    static SharedPoolBytes withSize(std::size_t size) {
        SharedPoolBytes block = withRoomFor(size);
        // Not cleared first: the caller writes every byte, on its threads.
        block.storage_->resize_and_overwrite(size, [](char*, std::size_t n) { return n; });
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

    // kindAndFlags: the kind in the low three bits, then these.
    static_assert(static_cast<int>(SearchResultKind::information) < 8, "a kind fits in three bits");
    static constexpr std::uint8_t hasIdentityFlag = 1u << 3;    // device and inode are the entry's
    static constexpr std::uint8_t hasAttributesFlag = 1u << 4;  // size, date and tags read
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

        SearchResultKind kind() const { return static_cast<SearchResultKind>(kindAndFlags & 0x07); }
        bool has(std::uint8_t flag) const { return (kindAndFlags & flag) != 0; }
        bool hasAttributes() const { return has(hasAttributesFlag); }
        bool hasIdentity() const { return has(hasIdentityFlag); }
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
    // Some entries' sizes, dates and tags are still to be read (a names-only
    // scan's list, and the lists patched from it).
    bool attributesPending = false;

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
        if (!entry.hasIdentity()) return "custom:" + path(entry);
        return identityText(entry.device < devices.size() ? devices[entry.device] : 0, entry.inode.value());
    }
    std::optional<std::int64_t> fileSize(const Entry& entry) const {
        if (entry.kind() != SearchResultKind::file || !entry.hasAttributes()) return std::nullopt;
        return static_cast<std::int64_t>(entry.size.value());
    }
    std::optional<std::chrono::system_clock::time_point> modifiedDate(const Entry& entry) const {
        if (entry.kind() != SearchResultKind::file || !entry.hasAttributes()) return std::nullopt;
        return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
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

using Snapshot = OwnDirectoryNameIndex::Snapshot;

// What one walk worker gathers, in the snapshot's form but with its own
// pool, folders, devices and tag sets.
struct ScanWorkerBuffer {
    // One entry as the walk recorded it: the entry (its pool offset into
    // this buffer's pool), the index's sketch and lead byte, and where its
    // natural-order sort key lies in `sortKeys`.
#pragma pack(push, 2)
    struct Record {
        Snapshot::Entry entry;
        std::uint64_t sketch = 0;
        std::uint32_t sortKey = 0;
        std::uint16_t sortKeyLength = 0;
        std::uint8_t lead = 0;
    };
#pragma pack(pop)
    ScanRecords<Record> records;
    ScanBytes pool;
    ScanBytes sortKeys;

    std::size_t size() const { return records.size(); }
    const Snapshot::Entry& entry(std::size_t i) const { return records[i].entry; }
    std::string_view sortKey(std::size_t i) const {
        const Record& record = records[i];
        if (record.sortKeyLength == 0) return {};
        return {sortKeys.data(record.sortKey), record.sortKeyLength};
    }
    const char* poolBytes(const Snapshot::Entry& entry) const { return pool.data(entry.pool); }

    std::vector<std::string> folders;
    std::vector<std::uint64_t> devices;
    std::vector<std::set<std::string>> tagSets;  // local index + 1
    std::unique_ptr<NaturalCollation> collation;
    std::unique_ptr<PersistenceKeyTagger> tagger;
    std::string sortKeyScratch;  // the key being made, before it is kept
};

// Adds one scanned entry to a worker's buffer: its profile, sketch, lead
// byte, key tag and natural-order sort key.
void recordScanEntry(ScanWorkerBuffer& buffer, const DirectoryScanEntry& scanned, const std::string& locale);

// Sorts each buffer by title, then merges them into one snapshot in natural
// title order (the buffers' folders are moved out).
std::shared_ptr<Snapshot> mergeScanBuffers(std::vector<ScanWorkerBuffer>& buffers);

// A copy of `names` with the sizes, dates and tags its entries lack read
// with `read`, folder by folder on `threads` threads; entries
// gone meanwhile stay without them. None when cancelled.
std::shared_ptr<const Snapshot> fillScanAttributes(const Snapshot& names, const FolderAttributeReader& read,
                                                   std::size_t threads, const CancellationToken& token);

// Whether the walk drops the entry, with its subtree.
bool isPrunedEntry(const DirectoryScanRequest& request, std::string_view path, std::string_view name);

// Walks the request's roots with `scan` and merges what the workers
// gathered; none when cancelled.
std::shared_ptr<const Snapshot> runDirectoryScan(const DirectoryScanOperation& scan, const DirectoryScanRequest& request,
                                                 const CancellationToken& token);

}  // namespace tavrin
