#pragma once
// A parsed and validated import that has not been stored: the snapshot and
// the SHA-256 of the exact bytes it was parsed from. A value.

#include "core/crypto/Digest.h"
#include "sources/bookmarks/BrowserBookmarkSnapshot.h"

namespace tavrin {

struct BrowserBookmarkPreparation {
    BrowserBookmarkSnapshot snapshot;
    Digest256 contentFingerprint{};

    bool operator==(const BrowserBookmarkPreparation&) const = default;
};

}  // namespace tavrin
