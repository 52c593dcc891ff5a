#pragma once
// Which file on disk a source was read from: the device and inode numbers
// of the descriptor the bytes were read through (so it names the file that
// was actually read, not whatever the path names later). Two identities are
// the same file when both fields are equal. A stored source never has
// inode 0. A value.

#include <cstdint>

namespace tavrin {

struct BrowserBookmarkFileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    bool operator==(const BrowserBookmarkFileIdentity&) const = default;
};

}  // namespace tavrin
