#pragma once
// The duplicate test the three parsers share. A bookmark repeats another
// when root, folder path, title and URL text are all equal; the first one
// is kept.
//
// The set holds no copies: an open-addressing table of positions in the
// result's list, with each entry's 64-bit hash beside it. A probe compares
// hashes first and the bookmark's parts only when they agree, so a hash
// collision never drops a bookmark. (It replaced a hash set of joined keys,
// which cost two allocations per bookmark: about 5 % of a large parse.)

#include "sources/bookmarks/BrowserBookmarkParseResult.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrin::detail {

class BookmarkIdentitySet {
public:
    // Appends `bookmark` to `result.bookmarks` unless it repeats one there,
    // which is counted in `result.skippedDuplicates` instead. Every
    // bookmark in `result` must have come through here.
    void append(BrowserBookmarkParseResult& result, ImportedBrowserBookmark&& bookmark) {
        assert(result.bookmarks.size() == hashes_.size());
        const std::uint64_t hash = hashOf(bookmark);
        if (slots_.size() < 2 * (hashes_.size() + 1)) grow();
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            const std::uint32_t entry = slots_[slot];
            if (entry == emptySlot) {
                slots_[slot] = static_cast<std::uint32_t>(hashes_.size());
                hashes_.push_back(hash);
                result.bookmarks.push_back(std::move(bookmark));
                return;
            }
            if (hashes_[entry] == hash && sameIdentity(result.bookmarks[entry], bookmark)) {
                ++result.skippedDuplicates;
                return;
            }
        }
    }

private:
    static constexpr std::uint32_t emptySlot = UINT32_MAX;

    static std::uint64_t mix(std::uint64_t hash, std::uint64_t part) {
        hash ^= part + 0x9E3779B97F4A7C15ULL + (hash << 6) + (hash >> 2);
        return hash;
    }

    static std::uint64_t hashOf(const ImportedBrowserBookmark& bookmark) {
        const std::hash<std::string_view> text;
        std::uint64_t hash = mix(static_cast<std::uint64_t>(bookmark.root), bookmark.folders.size());
        for (const std::string& folder : bookmark.folders) hash = mix(hash, text(folder));
        hash = mix(hash, text(bookmark.title));
        return mix(hash, text(bookmark.url.text()));
    }

    static bool sameIdentity(const ImportedBrowserBookmark& a, const ImportedBrowserBookmark& b) {
        return a.root == b.root && a.title == b.title && a.url.text() == b.url.text() && a.folders == b.folders;
    }

    // Doubles the table (at least 16 slots) and places every entry again.
    void grow() {
        std::vector<std::uint32_t> slots(std::max<std::size_t>(16, slots_.size() * 2), emptySlot);
        const std::size_t mask = slots.size() - 1;
        for (std::uint32_t entry = 0; entry < hashes_.size(); ++entry) {
            std::size_t slot = hashes_[entry] & mask;
            while (slots[slot] != emptySlot) slot = (slot + 1) & mask;
            slots[slot] = entry;
        }
        slots_ = std::move(slots);
    }

    std::vector<std::uint32_t> slots_;
    std::vector<std::uint64_t> hashes_;  // of result.bookmarks[i]
};

}  // namespace tavrin::detail
