#pragma once
// Everything imported from one source, kept and replaced as one unit.
// A value; compared field by field, the bookmarks in order.
//
// JSON form (the vault's plaintext): objects whose keys are exactly the
// field names; UUIDs as 36-character text, bytes as standard Base64, URLs
// as their absolute text, the enumerations as their raw values. Decoding
// requires every key (unknown keys are ignored), except that a source
// without "format" is a Chromium source. Decoding checks shapes only: the
// limits are validateSnapshot's.

#include "sources/bookmarks/BrowserBookmarkSource.h"
#include "sources/bookmarks/ImportedBrowserBookmark.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

struct BrowserBookmarkSnapshot {
    std::int64_t schemaVersion = 1;
    BrowserBookmarkSource source;
    std::vector<ImportedBrowserBookmark> bookmarks;  // in the order the parser met them
    std::int64_t skippedUnsafeURLs = 0;              // missing or refused URLs
    std::int64_t skippedDuplicates = 0;              // repeats of a bookmark already taken

    bool operator==(const BrowserBookmarkSnapshot&) const = default;
};

std::string encodeSnapshotJSON(const BrowserBookmarkSnapshot& snapshot);
// Nothing when the text is not a snapshot of this shape.
std::optional<BrowserBookmarkSnapshot> decodeSnapshotJSON(std::string_view text);

}  // namespace tavrin
