/*
 * Prepares names for searching: each gets a SearchTextProfile and, at the same index of a second
 * array, a small Lead of bit sketches, first bytes and capped sizes that can be tested without
 * opening the profile. append adds one name, while prepare sizes both arrays first and fills them
 * in ranges, on a thread pool if one is given. Each range allocates from its own memory pool,
 * which the list keeps.
 */
#include "core/text/PreparedNameList.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>

#include "core/async/ManualExecutor.h"
#include "core/async/ParallelRanges.h"
#include "core/files/Files.h"

namespace tavrin {
namespace {

// Sorts byte values into 32 classes, with letters on bits 0 to 25 regardless of case: 'A' and 'a'
// give bit 0, '7' bit 26 and a space bit 27.
constexpr std::array<std::uint32_t, 256> kLeadSketchBits = [] {
    std::array<std::uint32_t, 256> bits{};
    for (unsigned b = 0; b < 256; ++b) {
        const unsigned letter = b | 0x20u;
        unsigned bit = 27;  // other ASCII
        if (letter >= 'a' && letter <= 'z') {
            bit = letter - 'a';
        } else if (b >= '0' && b <= '9') {
            bit = 26;
        } else if (b >= 0xC0) {
            bit = 28;
        } else if (b >= 0x80) {
            // Spreads UTF-8 continuation bytes over bits 29 to 31: 0x95 adds 63 / 64 = 0, 0x96
            // adds 66 / 64 = 1 and 0xBF adds 189 / 64 = 2.
            bit = 29 + (b - 0x80u) * 3 / 64;
        }
        bits[b] = 1u << bit;
    }
    return bits;
}();

// Names prepared per range: below this, another thread saves less than
// handing it the range costs.
constexpr std::size_t kShortestPreparedRange = 4096;

constexpr std::size_t kHugePage = std::size_t{2} << 20;

// The blocks of a list's pools: large ones advised to huge pages.
class NameListBlocks final : public std::pmr::memory_resource {
    void* do_allocate(std::size_t bytes, std::size_t alignment) override {
        void* block = ::operator new(bytes, std::align_val_t(alignment));
        // From 4 MiB on, a block holds at least one whole aligned 2 MiB page wherever it starts.
        if (bytes >= 2 * kHugePage) platform::adviseHugePages(block, bytes);
        return block;
    }
    void do_deallocate(void* block, std::size_t, std::size_t alignment) override {
        ::operator delete(block, std::align_val_t(alignment));
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
};

// Never destroyed: a list kept in a static may outlive it.
std::pmr::memory_resource& nameListBlocks() {
    static NameListBlocks* const blocks = new NameListBlocks;
    return *blocks;
}

}  // namespace

const std::uint32_t* PreparedNameList::leadSketchBits() {
    return kLeadSketchBits.data();
}

// A clear bit proves that its bytes are absent; a set bit shows only that some byte of the class
// occurs. "Ab1" sets bits 0, 1 and 26.
std::uint32_t PreparedNameList::leadSketch(std::string_view bytes) {
    std::uint32_t sketch = 0;
    for (char byte : bytes) sketch |= kLeadSketchBits[static_cast<unsigned char>(byte)];
    return sketch;
}

std::uint32_t PreparedNameList::pairSketch(std::string_view bytes) {
    std::uint32_t sketch = 0;
    for (std::size_t i = 1; i < bytes.size(); ++i) sketch |= pairSketchBit(bytes[i - 1], bytes[i]);
    return sketch;
}

PreparedNameList::Lead PreparedNameList::leadOf(const SearchTextProfile& profile) {
    Lead lead;
    lead.textSketch = leadSketch(profile.textualUTF8());
    lead.keySketch = leadSketch(profile.phoneticUTF8());
    // True when the keys set no bit the text lacks: with text 0b111, keys 0b101 pass and keys
    // 0b1001 do not. The key sketch then adds nothing to the text's, so its field is reused below.
    const bool keysInText = (lead.keySketch & ~lead.textSketch) == 0;
    const std::string_view pinyin = profile.pinyinFull();
    std::copy_n(pinyin.data(), std::min<std::size_t>(pinyin.size(), sizeof lead.pinyin), lead.pinyin);
    // A stored 255 means 255 bytes or more.
    lead.pinyinSize = static_cast<std::uint8_t>(std::min<std::size_t>(pinyin.size(), 255));
    lead.otherReadings = pinyin.find(otherReadingSeparator) != std::string_view::npos ? 1 : 0;
    const std::string_view title = profile.fullTitle();
    std::copy_n(title.data(), std::min<std::size_t>(title.size(), sizeof lead.title), lead.title);
    const auto capped = [](std::size_t size) {
        return static_cast<unsigned>(std::min<std::size_t>(size, sizeCap));
    };
    lead.sizes =
        static_cast<std::uint8_t>(capped(title.size()) | capped(profile.stem().size()) << stemSizeShift);
    // Flags go in after the sizes, because the assignment above replaces the whole byte.
    if (profile.fullTitleRange().lowerBound == 0) lead.sizes |= stemStartsTitleFlag;
    if (keysInText) {
        // A stem that begins the title has no pair the title lacks.
        lead.keySketch = pairSketch(title);
        if (profile.fullTitleRange().lowerBound != 0) lead.keySketch |= pairSketch(profile.stem());
        // Tells readers that keySketch now holds pairs of text bytes, so it must be checked before
        // that field is interpreted.
        lead.sizes |= keySketchIsTextFlag;
    }
    return lead;
}

void PreparedNameList::reserve(std::size_t count) {
    profiles_.reserve(count);
    leads_.reserve(count);
}

void PreparedNameList::append(SearchTextProfile profile) {
    // Must come before the move, which may leave the profile without its text.
    leads_.push_back(leadOf(profile));
    profiles_.push_back(std::move(profile));
}

template <class Name>
PreparedNameList PreparedNameList::prepareNames(std::span<const Name> names, const NameListScoring& threads) {
    PreparedNameList list;
    list.reserve(names.size());
    // The advice belongs between reserve and resize: the memory exists but is still unwritten, and
    // resize stays within the capacity, so the addresses hold.
    platform::adviseHugePages(list.profiles_.data(), names.size() * sizeof(SearchTextProfile));
    platform::adviseHugePages(list.leads_.data(), names.size() * sizeof(Lead));
    list.profiles_.resize(names.size());
    list.leads_.resize(names.size());
    const std::size_t threadCount = threads.pool ? threads.poolThreads + 1 : 1;
    const std::size_t parts =
        parallelPartsFor(names.size(), threadCount, threads.parallelMinimum, kShortestPreparedRange);
    list.pools_.resize(parts);
    ManualExecutor none;  // one range: nothing is posted
    runRangesOnPool(threads.pool ? *threads.pool : none, threads.poolThreads, names.size(), parts,
                    [&](std::size_t part, std::size_t first, std::size_t last) {
                        // A block's first guess: two and a half times the
                        // names' bytes holds the folded text and the keys of
                        // most lists (the tail of the block it leaves
                        // unwritten costs no memory).
                        std::size_t bytes = 0;
                        for (std::size_t i = first; i < last; ++i) bytes += names[i].size();
                        // A monotonic_buffer_resource is not thread-safe, hence one per range.
                        // Names of 80000 bytes ask for 200000 + 4096 = 204096 bytes first, and
                        // further blocks follow if that runs out.
                        auto pool = std::make_shared<std::pmr::monotonic_buffer_resource>(
                            bytes * 5 / 2 + 4096, &nameListBlocks());
                        for (std::size_t i = first; i < last; ++i) {
                            list.profiles_[i] = SearchTextProfile::forName(names[i], *pool);
                            list.leads_[i] = leadOf(list.profiles_[i]);
                        }
                        // The profiles' text and keys lie in this pool, so the list must keep it
                        // as long as them. Each range writes its own slot and indexes, which needs
                        // no lock.
                        list.pools_[part] = std::move(pool);
                    });
    return list;
}

PreparedNameList PreparedNameList::prepare(std::span<const std::string> names, const NameListScoring& threads) {
    return prepareNames(names, threads);
}

PreparedNameList PreparedNameList::prepare(std::span<const std::string_view> names,
                                           const NameListScoring& threads) {
    return prepareNames(names, threads);
}

}  // namespace tavrin
