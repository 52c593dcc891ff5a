#pragma once
// The profiles of one bookmark index and the per-query memo its searches
// score them through.
//
// Hosts and folder names repeat (a host or a folder name is shared by
// thousands of bookmarks), so the build keeps one profile per distinct text
// and the entries refer to them by position. A search asks, for each
// prepared query, what the matcher gives each host and folder name at most
// once.
//
// Beside each profile the table keeps a small filter: 64-bit sketches of its
// bytes and of its adjacent byte pairs (textual bytes and full pinyin key
// apart), the first bytes of its initials and three lengths. They state
// necessary conditions only: a direct match needs the query's bytes and
// pairs in the textual sketches, or the query's pinyin bytes and pairs in
// the pinyin ones, or the query at the start of the initials; a typo needs
// the lengths within the typo limit and no more query characters (bytes for
// the pinyin key) absent than the limit allows. A profile the filter does
// not rule out goes to the matcher itself, so every answer is the
// matcher's. The first bytes of the title, the stem and the pinyin key also
// bound what a direct match can be worth: an exact name or a prefix (1000,
// 900) must begin with the query, an exact pinyin key or a prefix of it
// (750, 710) with the query's key, and an exact key (750) or exact
// initials (700) have the query's size. A search that already holds three rows
// passes over the entries whose bound is below the third without asking
// the matcher (see BookmarkProfileMatches::titleBound). The filters sit in
// one array apart from the profiles' text, so ruling a profile out reads 80
// bytes and follows no pointer.
//
// Immutable once built; any thread may read it. The memo belongs to one
// search on one thread.

#include "core/base/Uuid.h"
#include "core/results/SearchResultItem.h"
#include "core/text/MatchScore.h"
#include "core/text/NaturalOrder.h"
#include "core/text/Matcher.h"
#include "core/text/PreparedSearchQuery.h"
#include "core/text/SearchTextProfile.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::detail {

// The sketch bit of one byte: letters and digits each have their own
// (folded text is lower-case), other ASCII bytes share 8 and the bytes of
// multi-byte characters 20.
constexpr std::uint64_t bookmarkByteBit(unsigned char byte) {
    if (byte >= 'a' && byte <= 'z') return std::uint64_t{1} << (byte - 'a');
    if (byte >= '0' && byte <= '9') return std::uint64_t{1} << (26 + byte - '0');
    if (byte < 0x80) return std::uint64_t{1} << (36 + byte % 8);
    return std::uint64_t{1} << (44 + byte % 20);
}

// The sketch bits of every byte: a table lookup in place of the branches
// (the build sketches every distinct title, host and folder name).
inline constexpr auto bookmarkByteBits = [] {
    std::array<std::uint64_t, 256> bits{};
    for (int byte = 0; byte < 256; ++byte) bits[static_cast<std::size_t>(byte)] = bookmarkByteBit(static_cast<unsigned char>(byte));
    return bits;
}();

constexpr std::uint64_t bookmarkPairBit(unsigned char first, unsigned char second) {
    const std::uint32_t pair = (static_cast<std::uint32_t>(first) << 8) | second;
    return std::uint64_t{1} << ((pair * 0x9E3779B1u) >> 26);
}

inline std::uint64_t bookmarkByteSketch(std::string_view text) {
    std::uint64_t sketch = 0;
    for (char byte : text) sketch |= bookmarkByteBits[static_cast<unsigned char>(byte)];
    return sketch;
}

inline std::uint64_t bookmarkPairSketch(std::string_view text) {
    std::uint64_t sketch = 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        sketch |= bookmarkPairBit(static_cast<unsigned char>(text[i - 1]), static_cast<unsigned char>(text[i]));
    }
    return sketch;
}

// Up to the first 8 bytes of `text`, in memory order, zero-padded.
inline std::uint64_t bookmarkHead(std::string_view text) {
    std::uint64_t head = 0;
    std::memcpy(&head, text.data(), std::min<std::size_t>(text.size(), sizeof head));
    return head;
}

// The byte and the pair sketch of `text` in one pass.
inline void bookmarkSketches(std::string_view text, std::uint64_t& bytes, std::uint64_t& pairs) {
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size(); ++i) {
        bytes |= bookmarkByteBits[data[i]];
        if (i > 0) pairs |= bookmarkPairBit(data[i - 1], data[i]);
    }
}

struct BookmarkProfileFilter {
    std::uint64_t textBytes = 0;    // title and stem
    std::uint64_t textPairs = 0;
    std::uint64_t pinyinBytes = 0;  // full pinyin key
    std::uint64_t pinyinPairs = 0;
    std::uint64_t initialsHead = 0;
    std::uint64_t titleHead = 0;    // the first bytes of the title, of the stem and of the full pinyin key
    std::uint64_t stemHead = 0;
    std::uint64_t pinyinHead = 0;
    std::uint32_t initialsSize = 0;
    std::uint32_t stemCharacters = 0;
    std::uint32_t pinyinSize = 0;
    bool titleEmpty = true;
    bool wellFormed = true;  // the text the profile was made from is UTF-8

    static BookmarkProfileFilter of(const SearchTextProfile& profile) {
        BookmarkProfileFilter filter;
        // Pairs of the title and of the stem apart: a run never spans both.
        // A stem kept as the title's first bytes adds no byte or pair of its own.
        bookmarkSketches(profile.fullTitle(), filter.textBytes, filter.textPairs);
        if (profile.stem().data() != profile.fullTitle().data()) {
            bookmarkSketches(profile.stem(), filter.textBytes, filter.textPairs);
        }
        bookmarkSketches(profile.pinyinFull(), filter.pinyinBytes, filter.pinyinPairs);
        filter.initialsHead = bookmarkHead(profile.pinyinInitials());
        filter.titleHead = bookmarkHead(profile.fullTitle());
        filter.stemHead = bookmarkHead(profile.stem());
        filter.pinyinHead = bookmarkHead(profile.pinyinFull());
        filter.initialsSize = static_cast<std::uint32_t>(profile.pinyinInitials().size());
        filter.stemCharacters = profile.stemCharacterCount();
        filter.pinyinSize = static_cast<std::uint32_t>(profile.pinyinFull().size());
        filter.titleEmpty = profile.fullTitle().empty();
        return filter;
    }
};

// Texts by position, one after another in one block.
struct BookmarkTexts {
    std::string bytes;
    std::vector<std::size_t> ends;

    std::string_view operator[](std::size_t position) const {
        const std::size_t begin = position == 0 ? 0 : ends[position - 1];
        return std::string_view(bytes).substr(begin, ends[position] - begin);
    }
    void add(std::string_view text) {
        bytes.append(text);
        ends.push_back(bytes.size());
    }
};

// Profiles with their filters and the texts they were made from, by
// position.
struct BookmarkProfiles {
    std::vector<SearchTextProfile> profiles;
    std::vector<BookmarkProfileFilter> filters;
    BookmarkTexts texts;

    std::uint32_t add(SearchTextProfile profile) {
        filters.push_back(BookmarkProfileFilter::of(profile));
        profiles.push_back(std::move(profile));
        return static_cast<std::uint32_t>(profiles.size() - 1);
    }
};

// One profile per distinct title, and one per distinct host or folder name
// (the names); the folder lists of every entry, one after another; every
// entry's URL text, one after another; the sources' display names and ids. Titles are seldom shared, so they are kept apart
// from the names, whose few profiles every search remembers.
struct BookmarkProfileTable {
    BookmarkProfiles titles;
    BookmarkProfiles names;
    std::vector<std::uint32_t> folders;
    std::string urls;
    std::vector<std::string> sources;
    std::vector<Uuid> sourceUUIDs;
    std::vector<std::string> sourceIDs;  // as the entry ids write them
};

// The row order of one search (score, then the Finder-like title order,
// then the title's bytes, then the id) as the best three are kept: the
// collator is found once, and the title of the row a candidate must beat
// is prepared once while that row stays last.
class BookmarkRowOrder {
public:
    BookmarkRowOrder() = default;
    BookmarkRowOrder(const BookmarkRowOrder&) = delete;
    BookmarkRowOrder& operator=(const BookmarkRowOrder&) = delete;

    // Whether a row of `score`, `title` (`wellFormed` when known UTF-8) and
    // the id `id()` makes (asked only between equal titles) comes before `other`.
    template <class MakeID>
    bool precedes(std::int64_t score, std::string_view title, bool wellFormed, const MakeID& id,
                  const SearchResultItem& other) {
        if (score != other.score) return score > other.score;
        if (title != other.title) {
            if (!other_ || otherTitle_ != other.title) {
                otherTitle_ = other.title;
                other_.emplace(otherTitle_);
            }
            const NaturalCollation::Text text = wellFormed ? NaturalCollation::Text::wellFormed(title)
                                                           : NaturalCollation::Text(title);
            const auto order = collation_.compare(text, *other_);
            if (order != std::strong_ordering::equal) return order == std::strong_ordering::less;
            return title < other.title;
        }
        return id() < other.id;
    }

    // The rank of the third row's title once three rows are kept and the
    // index ranks its titles; none otherwise.
    std::optional<std::uint32_t> thirdRank() const { return thirdRank_; }
    void setThirdRank(std::optional<std::uint32_t> rank) { thirdRank_ = rank; }

private:
    NaturalCollation collation_;
    std::optional<std::uint32_t> thirdRank_;
    std::string otherTitle_;
    std::optional<NaturalCollation::Text> other_;  // views otherTitle_
};

// What one prepared query gives the profiles of a table: the value of a
// direct `matchScore` and of `typoMatchScore`, -1 for none. Titles are
// asked each time (nearly every title belongs to one bookmark); a name is
// asked at most once per search.
class BookmarkProfileMatches {
public:
    BookmarkProfileMatches(const BookmarkProfileTable& table, const PreparedSearchQuery& query)
        : table_(&table), query_(&query), nameDirect_(table.names.profiles.size(), unknown) {
        const std::string_view q = query.foldedUTF8;
        const std::string_view qp = query.pinyinFullUTF8;
        bytes_ = bookmarkByteSketch(q);
        pairs_ = bookmarkPairSketch(q);
        pinyinApplies_ = (query.isASCII || query.characterCount >= 2) && !qp.empty();
        pinyinBytes_ = bookmarkByteSketch(qp);
        pinyinPairs_ = bookmarkPairSketch(qp);
        head_ = bookmarkHead(q);
        headMask_ = headMask(q.size());
        pinyinHead_ = bookmarkHead(qp);
        pinyinHeadMask_ = headMask(qp.size());
        pinyinQuerySize_ = static_cast<std::uint32_t>(qp.size());
    }

    int titleDirect(std::uint32_t title) const { return computeDirect(table_->titles, title); }

    // At least what titleDirect gives, from the title's filter alone: the
    // value of the best step the filter does not rule out.
    int titleBound(std::uint32_t title) const {
        const BookmarkProfileFilter& f = table_->titles.filters[title];
        const std::string_view q = query_->foldedUTF8;
        if (q.empty() || f.titleEmpty) return -1;
        int bound = -1;
        if ((bytes_ & ~f.textBytes) == 0 && (pairs_ & ~f.textPairs) == 0) {
            const bool begins = (f.titleHead & headMask_) == head_ || (f.stemHead & headMask_) == head_;
            bound = begins ? exactValue : containsValue;
        }
        // An exact key or exact initials have the query's size; a longer
        // one that begins with it is worth the prefix step at most.
        if (bound < pinyinExactValue && pinyinApplies_ && (pinyinBytes_ & ~f.pinyinBytes) == 0 &&
            (pinyinPairs_ & ~f.pinyinPairs) == 0) {
            const bool begins = (f.pinyinHead & pinyinHeadMask_) == pinyinHead_;
            bound = std::max(bound, !begins                            ? pinyinContainsValue
                                    : f.pinyinSize == pinyinQuerySize_ ? pinyinExactValue
                                                                       : pinyinPrefixValue);
        }
        if (bound < initialsExactValue && query_->isASCII && f.initialsSize >= q.size() &&
            (f.initialsHead & headMask_) == head_) {
            bound = std::max(bound, f.initialsSize == q.size() ? initialsExactValue : initialsPrefixValue);
        }
        return bound;
    }

    int nameDirect(std::uint32_t name) {
        std::int16_t& value = nameDirect_[name];
        if (value == unknown) value = static_cast<std::int16_t>(computeDirect(table_->names, name));
        return value;
    }

    int titleTypo(std::uint32_t title) {
        if (!typoPrepared_) prepareTypo();
        return computeTypo(table_->titles, title);
    }

private:
    static constexpr std::int16_t unknown = INT16_MIN;
    // The matcher's values of the steps the bound tells apart; the least
    // direct value is what a verdict is asked for, so the letters-in-order
    // step (a suggestion) is never walked.
    static constexpr int exactValue = 1000;
    static constexpr int containsValue = 800;
    static constexpr int pinyinExactValue = 750;
    static constexpr int pinyinPrefixValue = 710;
    static constexpr int pinyinContainsValue = 680;
    static constexpr int initialsExactValue = 700;
    static constexpr int initialsPrefixValue = 650;
    static constexpr int leastDirectValue = 650;

    // Keeps the first `size` bytes of a head (all 8 from 8 on).
    static std::uint64_t headMask(std::size_t size) {
        return size >= 8 ? ~std::uint64_t{0} : bookmarkHead(std::string(size, '\xff'));
    }

    bool directPossible(const BookmarkProfileFilter& f) const {
        const std::string_view q = query_->foldedUTF8;
        if (q.empty() || f.titleEmpty) return false;
        if ((bytes_ & ~f.textBytes) == 0 && (pairs_ & ~f.textPairs) == 0) return true;
        if (pinyinApplies_ && (pinyinBytes_ & ~f.pinyinBytes) == 0 && (pinyinPairs_ & ~f.pinyinPairs) == 0) return true;
        return query_->isASCII && f.initialsSize >= q.size() && (f.initialsHead & headMask_) == head_;
    }

    int computeDirect(const BookmarkProfiles& profiles, std::uint32_t profile) const {
        if (!directPossible(profiles.filters[profile])) return -1;
        const auto verdict = matchVerdict(*query_, profiles.profiles[profile].view(), leastDirectValue);
        return verdict && verdict->confidence == SearchMatchConfidence::direct ? verdict->value : -1;
    }

    // The limits are the matcher's typo limits.
    static int nameLimit(std::size_t characters) { return characters <= 4 ? 1 : characters <= 8 ? 2 : 3; }
    static int pinyinLimit(std::size_t bytes) { return bytes <= 8 ? 1 : bytes <= 15 ? 2 : 3; }
    static std::size_t difference(std::size_t a, std::size_t b) { return a > b ? a - b : b - a; }

    void prepareTypo() {
        typoPrepared_ = true;
        const CharacterSequence characters = query_->characters();
        for (std::size_t i = 0; i < characters.size(); ++i) characterBits_.push_back(bookmarkByteSketch(characters[i]));
        for (char byte : query_->pinyinFullUTF8) pinyinByteBits_.push_back(bookmarkByteBit(static_cast<unsigned char>(byte)));
    }

    // Positions whose bits are not all in `sketch`: each is absent from the
    // sketched text and needs an edit of its own.
    static bool fewAbsent(const std::vector<std::uint64_t>& bits, std::uint64_t sketch, int limit) {
        int absent = 0;
        for (std::uint64_t b : bits) {
            if ((b & ~sketch) != 0 && ++absent > limit) return false;
        }
        return true;
    }

    bool typoPossible(const BookmarkProfileFilter& f) const {
        if (query_->characterCount < 2) return false;
        const int names = nameLimit(query_->characterCount);
        if (difference(query_->characters().size(), f.stemCharacters) <= static_cast<std::size_t>(names) &&
            fewAbsent(characterBits_, f.textBytes, names)) {
            return true;
        }
        const std::size_t qp = query_->pinyinFullUTF8.size();
        if (qp <= 3) return false;
        const int pinyin = pinyinLimit(qp);
        return difference(qp, f.pinyinSize) <= static_cast<std::size_t>(pinyin) &&
               fewAbsent(pinyinByteBits_, f.pinyinBytes, pinyin);
    }

    int computeTypo(const BookmarkProfiles& profiles, std::uint32_t profile) const {
        if (!typoPossible(profiles.filters[profile])) return -1;
        const auto match = typoMatchScore(*query_, profiles.profiles[profile]);
        return match ? match->value : -1;
    }

    const BookmarkProfileTable* table_;
    const PreparedSearchQuery* query_;
    std::vector<std::int16_t> nameDirect_;
    bool typoPrepared_ = false;
    std::uint64_t bytes_ = 0;
    std::uint64_t pairs_ = 0;
    std::uint64_t pinyinBytes_ = 0;
    std::uint64_t pinyinPairs_ = 0;
    std::uint64_t head_ = 0;
    std::uint64_t headMask_ = 0;
    std::uint64_t pinyinHead_ = 0;
    std::uint64_t pinyinHeadMask_ = 0;
    std::uint32_t pinyinQuerySize_ = 0;
    bool pinyinApplies_ = false;
    std::vector<std::uint64_t> characterBits_;
    std::vector<std::uint64_t> pinyinByteBits_;
};

// Where an entry's profiles are: its title among the titles, its host and
// its folders among the names.
struct BookmarkEntrySlot {
    std::uint32_t title = 0;
    std::uint32_t domain = 0;
    std::uint32_t firstFolder = 0;  // in the table's folder lists
    std::uint32_t folderCount = 0;
};

// Sets of entry positions, one bit each, 64 to a word.
using BookmarkEntryBits = std::vector<std::uint64_t>;

// The entries a search must look at, found without visiting each entry.
//
// For every bit of the title filters (byte and pair sketches of the text
// and of the pinyin key, the initials' first byte and first pair, the stem's
// character count and the pinyin key's byte count, counts of 63 and more
// sharing one bit) the set of entries whose title filter has it; for every
// name, the entries with it as host and as folder. A query's title
// candidates are then a few word-wise ANDs and ORs: the entries whose title
// filter holds every bit the query's bytes and pairs need (or its pinyin
// key's, or its first bytes at the start of the initials), and for the typo test the
// entries whose lengths are within the limit and whose title misses no
// more of the query's characters than the limit allows. The same
// necessary conditions as the filters: every entry a query can match is a
// candidate, and each candidate is then scored in full.
//
// Built with the entries' positions (a restricted index builds its own);
// about 8 x 64 bits per entry. Immutable; any thread may read it.
class BookmarkEntrySets {
public:
    BookmarkEntrySets() = default;

    // The bits of 64 entries at a time go into a block of their own, then
    // to their rows: the rows lie a block's worth of words apart, and
    // setting each entry's bits there directly missed the cache on nearly
    // every bit.
    BookmarkEntrySets(const BookmarkProfileTable& table, const std::vector<BookmarkEntrySlot>& slots)
        : count_(slots.size()), words_((slots.size() + 63) / 64), bits_(kinds * 64 * words_, 0),
          hosts_(table.names.profiles.size()), folders_(table.names.profiles.size()) {
        std::vector<std::uint64_t> block(kinds * 64);
        for (std::size_t word = 0; word < words_; ++word) {
            std::fill(block.begin(), block.end(), 0);
            const std::size_t end = std::min(slots.size(), (word + 1) * 64);
            for (std::size_t i = word * 64; i < end; ++i) {
                const BookmarkEntrySlot& slot = slots[i];
                const BookmarkProfileFilter& f = table.titles.filters[slot.title];
                const std::uint64_t bit = std::uint64_t{1} << (i % 64);
                setAll(block, textBytes, f.textBytes, bit);
                setAll(block, textPairs, f.textPairs, bit);
                setAll(block, pinyinBytes, f.pinyinBytes, bit);
                setAll(block, pinyinPairs, f.pinyinPairs, bit);
                if (f.initialsSize > 0) {
                    setAll(block, initials, bookmarkByteBit(static_cast<unsigned char>(f.initialsHead & 0xFF)), bit);
                }
                if (f.initialsSize > 1) {
                    setAll(block, initialPairs,
                           bookmarkPairBit(static_cast<unsigned char>(f.initialsHead & 0xFF),
                                           static_cast<unsigned char>(f.initialsHead >> 8 & 0xFF)),
                           bit);
                }
                block[static_cast<std::size_t>(stemLengths) * 64 + static_cast<std::size_t>(bucket(f.stemCharacters))] |= bit;
                block[static_cast<std::size_t>(pinyinLengths) * 64 + static_cast<std::size_t>(bucket(f.pinyinSize))] |= bit;
                hosts_[slot.domain].push_back(static_cast<std::uint32_t>(i));
                for (std::uint32_t k = 0; k < slot.folderCount; ++k) {
                    folders_[table.folders[slot.firstFolder + k]].push_back(static_cast<std::uint32_t>(i));
                }
            }
            for (std::size_t row = 0; row < block.size(); ++row) {
                if (block[row] != 0) bits_[row * words_ + word] = block[row];
            }
        }
    }

    BookmarkEntryBits none() const { return BookmarkEntryBits(words_, 0); }
    BookmarkEntryBits all() const {
        BookmarkEntryBits set(words_, ~std::uint64_t{0});
        if (count_ % 64 != 0) set.back() = (std::uint64_t{1} << (count_ % 64)) - 1;
        return set;
    }

    // Entries whose title may match `query` directly.
    void addTitleDirect(const PreparedSearchQuery& query, BookmarkEntryBits& out) const {
        const std::string_view q = query.foldedUTF8;
        if (q.empty() || words_ == 0) return;
        BookmarkEntryBits text = all();
        keepHolding(text, textBytes, bookmarkByteSketch(q));
        keepHolding(text, textPairs, bookmarkPairSketch(q));
        unite(out, text);
        const std::string_view qp = query.pinyinFullUTF8;
        if ((query.isASCII || query.characterCount >= 2) && !qp.empty()) {
            BookmarkEntryBits pinyin = all();
            keepHolding(pinyin, pinyinBytes, bookmarkByteSketch(qp));
            keepHolding(pinyin, pinyinPairs, bookmarkPairSketch(qp));
            unite(out, pinyin);
        }
        if (query.isASCII) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(q.data());
            const std::uint64_t* first = bitmap(initials, index(bookmarkByteBit(bytes[0])));
            const std::uint64_t* pair = q.size() > 1 ? bitmap(initialPairs, index(bookmarkPairBit(bytes[0], bytes[1]))) : first;
            for (std::size_t w = 0; w < words_; ++w) out[w] |= first[w] & pair[w];
        }
    }

    // Entries whose title may be a typo of `query`.
    void addTitleTypo(const PreparedSearchQuery& query, BookmarkEntryBits& out) const {
        if (query.characterCount < 2 || words_ == 0) return;
        const CharacterSequence characters = query.characters();
        std::vector<std::uint64_t> characterBits;
        for (std::size_t i = 0; i < characters.size(); ++i) characterBits.push_back(bookmarkByteSketch(characters[i]));
        const int names = query.characterCount <= 4 ? 1 : query.characterCount <= 8 ? 2 : 3;
        BookmarkEntryBits name = lengthsWithin(stemLengths, characters.size(), names);
        keepFewAbsent(name, textBytes, characterBits, names);
        unite(out, name);

        const std::string_view qp = query.pinyinFullUTF8;
        if (qp.size() <= 3) return;
        const int pinyin = qp.size() <= 8 ? 1 : qp.size() <= 15 ? 2 : 3;
        std::vector<std::uint64_t> byteBits;
        for (char byte : qp) byteBits.push_back(bookmarkByteBit(static_cast<unsigned char>(byte)));
        BookmarkEntryBits keys = lengthsWithin(pinyinLengths, qp.size(), pinyin);
        keepFewAbsent(keys, pinyinBytes, byteBits, pinyin);
        unite(out, keys);
    }

    // Entries with this name as their host, or among their folders.
    void addHost(std::uint32_t name, BookmarkEntryBits& out) const { add(hosts_[name], out); }
    void addFolder(std::uint32_t name, BookmarkEntryBits& out) const { add(folders_[name], out); }

    static void unite(BookmarkEntryBits& into, const BookmarkEntryBits& other) {
        for (std::size_t w = 0; w < into.size(); ++w) into[w] |= other[w];
    }
    static void intersect(BookmarkEntryBits& into, const BookmarkEntryBits& other) {
        for (std::size_t w = 0; w < into.size(); ++w) into[w] &= other[w];
    }

private:
    enum Kind { textBytes, textPairs, pinyinBytes, pinyinPairs, initials, initialPairs, stemLengths, pinyinLengths, kinds };

    static int index(std::uint64_t bit) { return __builtin_ctzll(bit); }
    static int bucket(std::uint32_t length) { return static_cast<int>(std::min<std::uint32_t>(length, 63)); }

    const std::uint64_t* bitmap(Kind kind, int bit) const {
        return bits_.data() + (static_cast<std::size_t>(kind) * 64 + static_cast<std::size_t>(bit)) * words_;
    }
    // Sets `bit` in the block's row of every bit of `sketch`.
    static void setAll(std::vector<std::uint64_t>& block, Kind kind, std::uint64_t sketch, std::uint64_t bit) {
        std::uint64_t* rows = block.data() + static_cast<std::size_t>(kind) * 64;
        for (; sketch != 0; sketch &= sketch - 1) rows[index(sketch & -sketch)] |= bit;
    }

    // Keeps the entries whose sketch of `kind` holds every bit of `sketch`.
    void keepHolding(BookmarkEntryBits& set, Kind kind, std::uint64_t sketch) const {
        for (; sketch != 0; sketch &= sketch - 1) {
            const std::uint64_t* holding = bitmap(kind, index(sketch & -sketch));
            for (std::size_t w = 0; w < words_; ++w) set[w] &= holding[w];
        }
    }

    // Entries whose length bucket is within `limit` of `length`.
    BookmarkEntryBits lengthsWithin(Kind kind, std::size_t length, int limit) const {
        BookmarkEntryBits set = none();
        const std::size_t low = length > static_cast<std::size_t>(limit) ? length - static_cast<std::size_t>(limit) : 0;
        const std::size_t high = length + static_cast<std::size_t>(limit);
        // Lengths of 63 and more share the last bucket.
        for (std::size_t b = std::min<std::size_t>(low, 63); b <= std::min<std::size_t>(high, 63); ++b) {
            const std::uint64_t* lengths = bitmap(kind, static_cast<int>(b));
            for (std::size_t w = 0; w < words_; ++w) set[w] |= lengths[w];
        }
        return set;
    }

    // Keeps the entries where at most `limit` of the positions (given by
    // the sketch bits of their bytes) miss a bit in the sketch of `kind`:
    // a two-bit count with an overflow bit per entry, limits 1 to 3.
    void keepFewAbsent(BookmarkEntryBits& set, Kind kind, const std::vector<std::uint64_t>& positions, int limit) const {
        for (std::size_t w = 0; w < words_; ++w) {
            if (set[w] == 0) continue;
            std::uint64_t low = 0, high = 0, over = 0;
            for (std::uint64_t sketch : positions) {
                std::uint64_t present = ~std::uint64_t{0};
                for (; sketch != 0; sketch &= sketch - 1) present &= bitmap(kind, index(sketch & -sketch))[w];
                const std::uint64_t absent = ~present;
                const std::uint64_t carry = low & absent;
                low ^= absent;
                over |= high & carry;
                high ^= carry;
            }
            const std::uint64_t tooMany = limit <= 1 ? (over | high) : limit == 2 ? (over | (high & low)) : over;
            set[w] &= ~tooMany;
        }
    }

    static void add(const std::vector<std::uint32_t>& entries, BookmarkEntryBits& out) {
        for (std::uint32_t e : entries) out[e / 64] |= std::uint64_t{1} << (e % 64);
    }

    std::size_t count_ = 0;
    std::size_t words_ = 0;
    std::vector<std::uint64_t> bits_;
    std::vector<std::vector<std::uint32_t>> hosts_;
    std::vector<std::vector<std::uint32_t>> folders_;
};

}  // namespace tavrin::detail
