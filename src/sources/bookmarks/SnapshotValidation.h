#pragma once
// The one set of limits and safety rules every bookmark snapshot must
// meet. Runs when a snapshot is prepared from a browser file, before the
// vault stores one, after the vault opens one, and when the index is built.
//
// `invalidSnapshot` unless the snapshot has schema version 1, the expected
// source id (also on every bookmark), a non-blank browser name and names
// of at most 256 bytes, 1 to 65536 bytes of authorisation, a non-zero
// inode, at most 10000 bookmarks and skips (each and together), titles and
// folder names of 1 to 2048 bytes, at most 32 folders a bookmark, and URLs
// that sanitizedBookmarkURL returns unchanged. `limitExceeded` when the
// estimated encoded size passes 32 MiB (6 per byte of text, 2 per byte of
// authorisation, 4 per folder, 512 per bookmark, 1024 once), so a huge
// snapshot is refused before anything is encoded. Pure.

#include "core/base/Uuid.h"
#include "sources/bookmarks/BrowserBookmarkSnapshot.h"
#include "sources/bookmarks/BrowserBookmarkVaultError.h"

#include <cstddef>
#include <expected>

namespace tavrin {

inline constexpr std::size_t maximumSealedSnapshotBytes = 32 * 1024 * 1024;

std::expected<void, BrowserBookmarkVaultError> validateSnapshot(const BrowserBookmarkSnapshot& snapshot,
                                                                const Uuid& expectedSourceID);

}  // namespace tavrin
