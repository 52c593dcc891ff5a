#pragma once
// A long list of prepared names laid out for scanning on every keystroke.
//
// Beside the profiles, the list keeps 16 bytes per name, in an array of
// their own, that rule most names out without reading the profile or its
// block: 32-bit sketches of the bytes of title and stem and of the keys,
// with a bit per letter (finer than the profile's own, where the bytes of
// Chinese characters light most letters' bits), the first three bytes of
// the folded title and two of the pinyin key, and their sizes. A scan of a
// million names thus reads 16 MB where the profile objects alone are 32 MB,
// and the blocks only of the names that may score enough (see
// BestNameMatches.h).
//
// prepare() keeps the bytes of the profiles it builds in a few large blocks,
// one pool per range of names (a copy of one such profile owns its bytes):
// no allocation per name, fewer bytes per name, and threads that do not
// contend for the allocator's locks.
//
// Value type; built once (prepare, or append), then read by any number of
// threads. prepare() splits the names over a pool as matching does.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/SearchTextProfile.h"

namespace tavrin {

class Executor;

// The threads a list's work is split over: the caller's and up to
// `poolThreads` of `pool` (none: the caller's alone), once the list has at
// least `parallelMinimum` names.
struct NameListScoring {
    Executor* pool = nullptr;
    std::size_t poolThreads = 0;
    std::size_t parallelMinimum = 16384;
};

class PreparedNameList {
public:
    // What a scan reads first for each name.
    struct Lead {
        std::uint32_t textSketch = 0;  // leadSketchBit of every byte of title and stem
        // With keySketchIsText: pairSketchBit of every two adjacent bytes of
        // the title and of the stem. Otherwise leadSketchBit of every byte
        // of the pinyin key and initials.
        std::uint32_t keySketch = 0;
        char title[3] = {};            // the folded title's first bytes (zero past its end)
        std::uint8_t sizes = 0;        // see below
        char pinyin[2] = {};           // the pinyin key's first bytes (zero past its end)
        std::uint8_t pinyinSize = 0;   // its byte count, up to 255 (that many or more)
        // 1 when the name has keys of other readings besides the first
        // (joined after it: `pinyin` and `pinyinSize` then stand for none).
        std::uint8_t otherReadings = 0;
    };
    static_assert(sizeof(Lead) == 16);
    // In `sizes`: the title's and the stem's byte counts, each up to
    // `sizeCap` (which stands for that many or more), and whether the stem
    // begins the title.
    static constexpr unsigned sizeCap = 7;
    static constexpr unsigned stemSizeShift = 3;
    static constexpr std::uint8_t stemStartsTitleFlag = 1u << 6;
    // The keys hold no byte whose bit the title and stem lack (an ASCII
    // name's keys are its own letters), so textSketch stands for both and
    // keySketch holds the sketch of byte pairs: a run of the query's bytes
    // in title or stem has every adjacent pair of the query.
    static constexpr std::uint8_t keySketchIsTextFlag = 1u << 7;
    static unsigned titleSize(const Lead& lead) { return lead.sizes & sizeCap; }
    static unsigned stemSize(const Lead& lead) { return (lead.sizes >> stemSizeShift) & sizeCap; }

    // Letters have a bit each (either case), digits share one, other ASCII
    // one, UTF-8 lead bytes one and continuation bytes three.
    static std::uint32_t leadSketchBit(char byte) {
        return leadSketchBits()[static_cast<unsigned char>(byte)];
    }
    static std::uint32_t leadSketch(std::string_view bytes);
    static std::uint32_t pairSketchBit(char first, char second) {
        const std::uint32_t pair = static_cast<unsigned char>(first) << 8 | static_cast<unsigned char>(second);
        return 1u << ((pair * 0x9E3779B1u) >> 27);
    }
    // Every two adjacent bytes of `bytes`.
    static std::uint32_t pairSketch(std::string_view bytes);

    PreparedNameList() = default;
    // Each name prepared with SearchTextProfile::forName, in order.
    static PreparedNameList prepare(std::span<const std::string> names, const NameListScoring& threads = {});
    static PreparedNameList prepare(std::span<const std::string_view> names, const NameListScoring& threads = {});

    void reserve(std::size_t count);
    void append(SearchTextProfile profile);

    std::size_t size() const { return profiles_.size(); }
    bool empty() const { return profiles_.empty(); }
    const SearchTextProfile& operator[](std::size_t position) const { return profiles_[position]; }
    std::span<const SearchTextProfile> profiles() const { return profiles_; }
    const Lead& lead(std::size_t position) const { return leads_[position]; }

private:
    static const std::uint32_t* leadSketchBits();
    static Lead leadOf(const SearchTextProfile& profile);
    template <class Name>
    static PreparedNameList prepareNames(std::span<const Name> names, const NameListScoring& threads);

    // The blocks of the profiles prepare() built (shared by copies of the
    // list, whose profiles own copies of their bytes).
    std::vector<std::shared_ptr<std::pmr::monotonic_buffer_resource>> pools_;
    std::vector<SearchTextProfile> profiles_;
    std::vector<Lead> leads_;
};

}  // namespace tavrin
