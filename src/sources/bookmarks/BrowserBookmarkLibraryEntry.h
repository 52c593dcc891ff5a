#pragma once
// One stored source as the library shows it, and one waiting batch preview.
// Values; compared field by field.

#include "core/base/Uuid.h"
#include "sources/bookmarks/BrowserBookmarkSnapshot.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tavrin {

struct BrowserBookmarkLibraryEntry {
    Uuid id;
    // None when loading failed, or while the source is being revoked or cleared.
    std::optional<BrowserBookmarkSnapshot> snapshot;
    // Why there is no snapshot, or the progress of a removal.
    std::optional<std::string> errorMessage;

    bool operator==(const BrowserBookmarkLibraryEntry&) const = default;
};

struct BrowserBookmarkBatchPreview {
    Uuid id;  // the candidate's id, which a confirmed import stores the source under
    BrowserBookmarkSource source;
    std::int64_t bookmarkCount = 0;
    std::int64_t skippedCount = 0;  // unsafe plus duplicates

    bool operator==(const BrowserBookmarkBatchPreview&) const = default;
};

enum class BrowserBookmarkLibraryPhase { idle, loading, reading, verifying, saving, clearing };

}  // namespace tavrin
