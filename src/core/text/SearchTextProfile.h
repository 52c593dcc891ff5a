#pragma once
// A name prepared for matching: built once when an item is indexed, matched
// on every keystroke.
//
// Layout (32 bytes plus one heap block of exactly the bytes): the block
// holds, in order, the textual bytes (the folded stem and the folded full
// title; one copy serves both when the title begins with the stem) and the
// phonetic bytes (full key, then initials). Offsets are kept in 16 bits in
// the object; a profile with an offset or character count beyond that (a
// name of more than 64 KiB) keeps them in 32 bits at the head of its block.
// Each of title, stem and the keys is cut at a character boundary to
// `maxFieldBytes`, far above any real name.
//
// A name with other readings in common use (PhoneticKeys::otherReadings)
// keeps their keys too: the full key is the first reading's, then each
// other reading's after `otherReadingSeparator`; the initials likewise,
// each distinct set once. The matcher scores the best of them.
//
// Value type; equality and hashing cover the logical fields
// (textual bytes, full-title range, stem range, phonetic bytes, pinyin end,
// stem ASCII flag, stem). Immutable once built; any thread may read it.
// Building allocates once; `forName` runs ICU folding and the reading table.
// A profile a PreparedNameList builds takes its block from the list's pool
// instead (a copy of it owns its block again).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory_resource>
#include <string>
#include <string_view>

namespace tavrin {

// Between the keys of a name's readings (a byte no key holds).
inline constexpr char otherReadingSeparator = '\x1F';

// Half-open range of byte offsets.
struct ByteRange {
    std::uint32_t lowerBound = 0;
    std::uint32_t upperBound = 0;

    std::uint32_t size() const { return upperBound - lowerBound; }
    bool operator==(const ByteRange&) const = default;
};

// A prepared name's parts as views, for the matcher and for callers that
// keep the bytes elsewhere (the directory index packs them into one pool).
// The fields mean what SearchTextProfile's accessors of the same names do.
struct SearchTextProfileView {
    std::string_view fullTitle;
    std::string_view stem;
    std::string_view pinyinFull;
    std::string_view pinyinInitials;
    std::uint32_t byteSketch = 0;
    std::uint32_t phoneticSketch = 0;
    std::uint32_t stemCharacterCount = 0;
    bool stemIsASCII = true;
    // The title begins with the stem and both are kept once (every run of
    // the stem is then one of the title at the same place).
    bool stemStartsTitle = true;
};

class SearchTextProfile {
public:
    static constexpr std::size_t maxFieldBytes = 1u << 20;

    // The empty profile: it matches nothing.
    SearchTextProfile() = default;

    // All four arguments are already folded (or derived from folded text).
    SearchTextProfile(std::string_view title, std::string_view stem, std::string_view pinyinFull,
                      std::string_view pinyinInitials);

    // The profile of a display name (a file name with its extension, an
    // application name, a bookmark title): title = folded name, stem = folded
    // name without its path extension, keys = phonetic keys of the folded
    // stem. `displayName` may be any bytes; invalid UTF-8 is read lossily.
    static SearchTextProfile forName(std::string_view displayName);
    // The same profile's parts as views into buffers this thread reuses,
    // valid until its next call on this thread: for callers that pack the
    // bytes elsewhere, without the profile's own block. The sketches are
    // left open (every bit set).
    static SearchTextProfileView viewForName(std::string_view displayName);

    std::string_view textualUTF8() const { return {data(), textualEnd()}; }
    ByteRange fullTitleRange() const { return {titleBegin(), textualEnd()}; }
    ByteRange stemRange() const { return {0, stemEnd()}; }
    std::string_view phoneticUTF8() const { return {data() + textualEnd(), size() - textualEnd()}; }
    std::int32_t pinyinEnd() const { return static_cast<std::int32_t>(offsets(pinyinEndSlot)); }
    bool stemIsASCII() const { return (flags_ & stemIsASCIIFlag) != 0; }
    // Characters (grapheme clusters) of the stem, counted when the profile is
    // built; it equals the stem's byte count exactly when every character is
    // one byte. Derived from the stem, so equality and hashing need not
    // name it.
    std::uint32_t stemCharacterCount() const { return offsets(stemCharactersSlot); }
    std::string_view stem() const { return {data(), stemEnd()}; }

    std::string_view fullTitle() const { return slice(fullTitleRange()); }
    std::string_view pinyinFull() const { return phoneticUTF8().substr(0, static_cast<std::size_t>(pinyinEnd())); }
    std::string_view pinyinInitials() const { return phoneticUTF8().substr(static_cast<std::size_t>(pinyinEnd())); }

    // Byte sketches for the matcher's quick rejection: bit (b & 31) is set
    // for every byte b of the whole profile, and of the phonetic keys alone.
    // A query with a byte whose bit is clear cannot occur in those bytes.
    std::uint32_t byteSketch() const { return byteSketch_; }
    std::uint32_t phoneticSketch() const { return phoneticSketch_; }
    static constexpr std::uint32_t sketchBit(char byte) { return 1u << (static_cast<unsigned char>(byte) & 31u); }

    SearchTextProfileView view() const {
        return SearchTextProfileView{.fullTitle = fullTitle(),
                                     .stem = stem(),
                                     .pinyinFull = pinyinFull(),
                                     .pinyinInitials = pinyinInitials(),
                                     .byteSketch = byteSketch_,
                                     .phoneticSketch = phoneticSketch_,
                                     .stemCharacterCount = stemCharacterCount(),
                                     .stemIsASCII = stemIsASCII(),
                                     .stemStartsTitle = titleBegin() == 0};
    }

    SearchTextProfile(const SearchTextProfile& other);
    SearchTextProfile(SearchTextProfile&& other) noexcept;
    SearchTextProfile& operator=(const SearchTextProfile& other);
    SearchTextProfile& operator=(SearchTextProfile&& other) noexcept;
    ~SearchTextProfile() {
        if (!borrowed()) delete[] block_;
    }

    bool operator==(const SearchTextProfile& other) const;

private:
    friend class PreparedNameList;

    // The profile of `displayName` with its block taken from `pool`, which
    // must outlive it and whatever it is moved into.
    static SearchTextProfile forName(std::string_view displayName, std::pmr::memory_resource& pool);
    // `stemKnownASCII`: the caller knows the stem to be ASCII (false: it
    // does not know).
    SearchTextProfile(std::string_view title, std::string_view stem, std::string_view pinyinFull,
                      std::string_view pinyinInitials, std::pmr::memory_resource* pool, bool stemKnownASCII);

    // The offsets, in this order, in `small_` or at the head of the block.
    enum Slot : unsigned {
        titleBeginSlot,  // 0 when the title begins with the stem, else the stem's length
        stemEndSlot,     // the stem always starts the textual bytes
        textualEndSlot,  // the title always ends them
        pinyinEndSlot,   // within the phonetic bytes
        sizeSlot,        // all bytes
        stemCharactersSlot,
        slotCount
    };
    static constexpr std::uint8_t stemIsASCIIFlag = 1;
    static constexpr std::uint8_t wideFlag = 2;  // the offsets are at the head of the block
    static constexpr std::uint8_t borrowedFlag = 4;  // the block is a pool's: not deleted with the profile
    static constexpr std::size_t wideHead = slotCount * sizeof(std::uint32_t);

    bool wide() const { return (flags_ & wideFlag) != 0; }
    bool borrowed() const { return (flags_ & borrowedFlag) != 0; }
    std::uint32_t offsets(Slot slot) const {
        if (!wide()) return small_[slot];
        std::uint32_t value = 0;
        std::memcpy(&value, block_ + slot * sizeof(std::uint32_t), sizeof value);
        return value;
    }
    const char* data() const { return wide() ? block_ + wideHead : block_; }
    std::uint32_t titleBegin() const { return offsets(titleBeginSlot); }
    std::uint32_t stemEnd() const { return offsets(stemEndSlot); }
    std::uint32_t textualEnd() const { return offsets(textualEndSlot); }
    std::uint32_t size() const { return offsets(sizeSlot); }
    std::size_t blockSize() const { return (wide() ? wideHead : 0) + size(); }

    std::string_view slice(ByteRange range) const { return {data() + range.lowerBound, range.size()}; }

    char* block_ = nullptr;
    std::uint32_t byteSketch_ = 0;
    std::uint32_t phoneticSketch_ = 0;
    std::uint16_t small_[slotCount] = {};
    std::uint8_t flags_ = stemIsASCIIFlag;
};

}  // namespace tavrin

template <>
struct std::hash<tavrin::SearchTextProfile> {
    std::size_t operator()(const tavrin::SearchTextProfile& profile) const noexcept;
};
