/*
 * Folds a display name into title, stem and phonetic keys, and packs them into one block of bytes
 * described by offsets and two sketches. The text work happens in buffers each thread reuses, so
 * its results are views that the next name on that thread overwrites; forName copies them into a
 * profile at once, while viewForName hands them out as they are. A block belongs to its profile or
 * is borrowed from a pool, and copying, moving and assigning all depend on the flag that tells
 * which.
 */
#include "core/text/SearchTextProfile.h"

#include <algorithm>
#include <cstring>

#include "core/text/Graphemes.h"
#include "core/text/HashCombine_p.h"
#include "core/text/PathExtension.h"
#include "core/text/PhoneticKeys.h"
#include "core/text/PhoneticKeys_p.h"
#include "core/text/SearchFolding.h"
#include "core/text/SearchFolding_p.h"
#include "core/text/Utf8.h"

namespace tavrin {
namespace {

// `text` cut to at most `limit` bytes without splitting a UTF-8 sequence.
std::string_view capped(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    // The byte at the cut is the first one dropped; while it is a continuation byte, the cut falls
    // inside a character and moves back. With a limit of 4, "中中" (6 bytes) is cut to 3.
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

std::uint32_t offset(std::size_t value) { return static_cast<std::uint32_t>(value); }

// The length of what `removingPathExtension` keeps of `name`, without
// making the string.
std::size_t stemLength(std::string_view name) {
    // Trailing slashes go first, but one byte always stays, so "/" keeps its length of 1.
    std::string_view trimmed = name;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
    const std::string_view extension = pathExtension(trimmed);
    if (extension.empty()) return trimmed.size();
    // The extension is a view into the trimmed name, so its position gives the length; the 1 taken
    // off is the dot. In "song.mp3/" the extension starts at 5 and the stem is 4 bytes.
    return static_cast<std::size_t>(extension.data() - trimmed.data()) - 1;
}

}  // namespace

SearchTextProfile::SearchTextProfile(std::string_view title, std::string_view stem, std::string_view pinyinFull,
                                     std::string_view pinyinInitials)
    : SearchTextProfile(title, stem, pinyinFull, pinyinInitials, nullptr, false) {}

// The block holds the stem, the title, the full key and the initials in that order, without a
// separate stem when the title begins with it. A false stemKnownASCII means not known, and the
// stem is then tested here.
SearchTextProfile::SearchTextProfile(std::string_view title, std::string_view stem, std::string_view pinyinFull,
                                     std::string_view pinyinInitials, std::pmr::memory_resource* pool,
                                     bool stemKnownASCII) {
    title = capped(title, maxFieldBytes);
    stem = capped(stem, maxFieldBytes);
    pinyinFull = capped(pinyinFull, maxFieldBytes);
    pinyinInitials = capped(pinyinInitials, maxFieldBytes);

    // With title "song.mp3" and stem "song", 8 bytes serve for both: the title begins at 0 and the
    // stem ends at 4.
    const bool titleBeginsWithStem = title.starts_with(stem);
    const std::size_t textualSize = titleBeginsWithStem ? title.size() : stem.size() + title.size();
    const std::size_t size = textualSize + pinyinFull.size() + pinyinInitials.size();
    // An ASCII stem has a character per byte but for CR LF.
    const bool stemASCII = stemKnownASCII || isAsciiBytes(stem);
    // CR LF is one character in two bytes, so any '\r' sends the stem to the full count.
    const std::uint32_t stemCharacters =
        offset(stemASCII && stem.find('\r') == std::string_view::npos ? stem.size() : graphemeCount(stem));
    std::uint32_t values[slotCount] = {};
    values[titleBeginSlot] = titleBeginsWithStem ? 0 : offset(stem.size());
    values[stemEndSlot] = offset(stem.size());
    values[textualEndSlot] = offset(textualSize);
    // Counted from the start of the phonetic bytes, not from the start of the block.
    values[pinyinEndSlot] = offset(pinyinFull.size());
    values[sizeSlot] = offset(size);
    values[stemCharactersSlot] = stemCharacters;
    // The total size is at least as large as every other byte offset, so testing it covers them
    // all. One value too large for 16 bits moves all the slots to the head of the block.
    if (size > 0xFFFF || stemCharacters > 0xFFFF) flags_ |= wideFlag;
    if (!stemASCII) flags_ &= static_cast<std::uint8_t>(~stemIsASCIIFlag);

    if (size == 0 && !wide()) return;  // nothing to keep
    if (!wide()) {
        for (unsigned slot = 0; slot < slotCount; ++slot) small_[slot] = static_cast<std::uint16_t>(values[slot]);
    }
    const std::size_t blockBytes = (wide() ? wideHead : 0) + size;
    // An alignment of 1 is enough, since even the wide head is written with memcpy. A pool's block
    // is never freed by the profile, so the pool must outlive it.
    if (pool != nullptr) {
        block_ = static_cast<char*>(pool->allocate(blockBytes, 1));
        flags_ |= borrowedFlag;
    } else {
        block_ = new char[blockBytes];
    }
    char* out = block_;
    if (wide()) {
        std::memcpy(out, values, wideHead);
        out += wideHead;
    }
    const auto put = [&out](std::string_view bytes) {
        // An empty view may have a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
        out += bytes.size();
    };
    if (titleBeginsWithStem) {
        put(title);
    } else {
        put(stem);
        put(title);
    }
    put(pinyinFull);
    put(pinyinInitials);
    const char* bytes = data();
    for (std::size_t i = 0; i < textualSize; ++i) byteSketch_ |= sketchBit(bytes[i]);
    for (std::size_t i = textualSize; i < size; ++i) phoneticSketch_ |= sketchBit(bytes[i]);
    // After this, a bit missing from byteSketch_ rules a byte out of the title, stem and keys
    // alike; phoneticSketch_ speaks for the keys alone.
    byteSketch_ |= phoneticSketch_;
}

SearchTextProfile::SearchTextProfile(const SearchTextProfile& other)
    : byteSketch_(other.byteSketch_),
      phoneticSketch_(other.phoneticSketch_),
      flags_(static_cast<std::uint8_t>(other.flags_ & ~borrowedFlag)) {
    std::memcpy(small_, other.small_, sizeof small_);
    if (other.block_ != nullptr) {
        block_ = new char[other.blockSize()];
        std::memcpy(block_, other.block_, other.blockSize());
    }
}

// The block changes hands together with its borrowed flag, so a pool's block stays a pool's block.
// Being noexcept lets a growing vector move its profiles instead of copying each block to the
// heap.
SearchTextProfile::SearchTextProfile(SearchTextProfile&& other) noexcept
    : block_(other.block_), byteSketch_(other.byteSketch_), phoneticSketch_(other.phoneticSketch_),
      flags_(other.flags_) {
    std::memcpy(small_, other.small_, sizeof small_);
    other.block_ = nullptr;
    other.byteSketch_ = 0;
    other.phoneticSketch_ = 0;
    for (auto& value : other.small_) value = 0;
    // The source is left an empty profile. A wide flag left behind would have its offsets looked
    // up in a block it no longer has.
    other.flags_ = stemIsASCIIFlag;
}

SearchTextProfile& SearchTextProfile::operator=(const SearchTextProfile& other) {
    // The copy is made in full before anything here changes, so a failed allocation leaves this
    // profile as it was.
    if (this != &other) *this = SearchTextProfile(other);
    return *this;
}

SearchTextProfile& SearchTextProfile::operator=(SearchTextProfile&& other) noexcept {
    if (this == &other) return *this;
    // Whether to free the old block depends on the old flags, so this must come before they are
    // overwritten.
    if (!borrowed()) delete[] block_;
    block_ = other.block_;
    byteSketch_ = other.byteSketch_;
    phoneticSketch_ = other.phoneticSketch_;
    std::memcpy(small_, other.small_, sizeof small_);
    flags_ = other.flags_;
    other.block_ = nullptr;
    other.byteSketch_ = 0;
    other.phoneticSketch_ = 0;
    for (auto& value : other.small_) value = 0;
    other.flags_ = stemIsASCIIFlag;
    return *this;
}

// Compares contents, not storage: a profile borrowing from a pool equals its heap copy. The
// sketches follow from the bytes and are left out; pinyinEnd is needed to tell keys "ab" and "c"
// from "a" and "bc".
bool SearchTextProfile::operator==(const SearchTextProfile& other) const {
    return textualUTF8() == other.textualUTF8() && fullTitleRange() == other.fullTitleRange() &&
           stemRange() == other.stemRange() && phoneticUTF8() == other.phoneticUTF8() &&
           pinyinEnd() == other.pinyinEnd() && stemIsASCII() == other.stemIsASCII();
}

namespace {

// A name's folded title and stem and the stem's phonetic keys, in buffers
// this thread reuses (valid until its next call on this thread).
struct FoldedNameParts {
    std::string_view title, stem, pinyinFull, pinyinInitials;
    bool stemIsASCII = false;  // known to be ASCII (false: not known)
};

FoldedNameParts foldNameParts(std::string_view displayName) {
    thread_local std::string title;
    thread_local std::string foldedStem;
    thread_local PhoneticKeys keys;
    // A huge name leaves no huge buffers behind (from the call before).
    constexpr std::size_t keptRoom = 4096;
    for (std::string* buffer : {&title, &foldedStem, &keys.full, &keys.initials}) {
        if (buffer->capacity() > keptRoom) std::string().swap(*buffer);
    }
    // The stem name is a prefix of the display name; folded byte for byte,
    // its fold is the same prefix of the title (one fold instead of two).
    const std::size_t stemSize = stemLength(displayName);
    if (isAsciiBytes(displayName)) {
        // Most names: each step's ASCII case, without testing for it again.
        lowerAsciiLettersInto(displayName, title);
        const std::string_view stem = std::string_view(title).substr(0, stemSize);
        asciiPhoneticKeysInto(stem, keys);
        return {title, stem, keys.full, keys.initials, true};
    }
    const bool byteForByte = foldsByteForByte(displayName);
    if (byteForByte) {
        lowerAsciiLettersInto(displayName, title);
    } else {
        searchFoldInto(displayName, title);
    }
    std::string_view stem = title;
    if (stemSize != displayName.size()) {
        if (byteForByte) {
            stem = stem.substr(0, stemSize);
        } else {
            // The stem's length in the name need not be its length in the fold, so the stem is
            // folded by itself. For "é.txt" it is 2 bytes, but the first 2 bytes of the title
            // "e.txt" would be "e.".
            searchFoldInto(displayName.substr(0, stemSize), foldedStem);
            stem = foldedStem;
        }
    }
    phoneticKeysInto(stem, keys);
    if (keys.otherReadings.empty()) return {title, stem, keys.full, keys.initials};
    thread_local std::string full;
    thread_local std::string initials;
    full = keys.full;
    initials = keys.initials;
    // Every other reading adds its full key, but its initials only if no earlier reading had the
    // same ones.
    for (const PhoneticKeys& other : keys.otherReadings) {
        full += otherReadingSeparator;
        full += other.full;
        bool seen = other.initials == keys.initials;
        for (std::size_t at = 0; !seen && at < initials.size();) {
            // Whole pieces between separators are compared, so initials that merely occur inside
            // longer ones do not count as seen. The last piece has no separator after it; min ends
            // it at the string's end, and the next position stops the loop.
            const std::size_t end = std::min(initials.find(otherReadingSeparator, at), initials.size());
            seen = std::string_view(initials).substr(at, end - at) == other.initials;
            at = end + 1;
        }
        if (!seen) {
            initials += otherReadingSeparator;
            initials += other.initials;
        }
    }
    return {title, stem, full, initials};
}

}  // namespace

// The views point into this thread's buffers and hold until it next folds a name here, through
// forName too. The sketches are not worked out; with all bits set they rule nothing out.
SearchTextProfileView SearchTextProfile::viewForName(std::string_view displayName) {
    const FoldedNameParts parts = foldNameParts(displayName);
    // The fields as the constructor keeps them.
    SearchTextProfileView view{.fullTitle = capped(parts.title, maxFieldBytes),
                               .stem = capped(parts.stem, maxFieldBytes),
                               .pinyinFull = capped(parts.pinyinFull, maxFieldBytes),
                               .pinyinInitials = capped(parts.pinyinInitials, maxFieldBytes),
                               .byteSketch = ~std::uint32_t{0},
                               .phoneticSketch = ~std::uint32_t{0}};
    // A name that is not ASCII can still fold to an ASCII stem, as "é" does to "e", so a false
    // flag calls for a test.
    view.stemIsASCII = parts.stemIsASCII || isAsciiBytes(view.stem);
    view.stemCharacterCount = offset(view.stemIsASCII && view.stem.find('\r') == std::string_view::npos
                                         ? view.stem.size()
                                         : graphemeCount(view.stem));
    view.stemStartsTitle = view.fullTitle.starts_with(view.stem);
    return view;
}

// The constructor works out the stem's character count and the rest itself:
// going through the view would count the stem's characters twice.
SearchTextProfile SearchTextProfile::forName(std::string_view displayName) {
    const FoldedNameParts parts = foldNameParts(displayName);
    return SearchTextProfile(parts.title, parts.stem, parts.pinyinFull, parts.pinyinInitials, nullptr,
                             parts.stemIsASCII);
}

// The pool must outlive the returned profile and whatever it is moved into; copies do not need it.
SearchTextProfile SearchTextProfile::forName(std::string_view displayName, std::pmr::memory_resource& pool) {
    const FoldedNameParts parts = foldNameParts(displayName);
    return SearchTextProfile(parts.title, parts.stem, parts.pinyinFull, parts.pinyinInitials, &pool,
                             parts.stemIsASCII);
}

}  // namespace tavrin

std::size_t std::hash<tavrin::SearchTextProfile>::operator()(const tavrin::SearchTextProfile& profile) const noexcept {
    // The lower bound takes the high half, so 4 to 12 becomes 0x40000000C.
    const auto range = [](tavrin::ByteRange r) { return (static_cast<std::size_t>(r.lowerBound) << 32) ^ r.upperBound; };
    std::size_t seed = 0;
    // Takes in the same parts that equality compares, so equal profiles hash alike wherever their
    // bytes are kept.
    tavrin::detail::hashCombine(seed, std::hash<std::string_view>{}(profile.textualUTF8()));
    tavrin::detail::hashCombine(seed, range(profile.fullTitleRange()));
    tavrin::detail::hashCombine(seed, range(profile.stemRange()));
    tavrin::detail::hashCombine(seed, std::hash<std::string_view>{}(profile.phoneticUTF8()));
    tavrin::detail::hashCombine(seed, std::hash<std::int32_t>{}(profile.pinyinEnd()));
    tavrin::detail::hashCombine(seed, std::hash<bool>{}(profile.stemIsASCII()));
    return seed;
}
