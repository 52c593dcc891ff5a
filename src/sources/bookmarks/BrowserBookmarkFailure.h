#pragma once
// Any failure of preparing or importing a bookmark file: the access, read,
// parse and validation errors pass through unchanged, beside a cancellation
// noticed between them. `describe` gives the user-facing text.

#include "sources/bookmarks/BrowserBookmarkAccessError.h"
#include "sources/bookmarks/BrowserBookmarkFileError.h"
#include "sources/bookmarks/BrowserBookmarkImportError.h"
#include "sources/bookmarks/BrowserBookmarkVaultError.h"

#include <string>
#include <variant>

namespace tavrin {

struct BrowserBookmarkCancelled {
    bool operator==(const BrowserBookmarkCancelled&) const = default;
};

using BrowserBookmarkFailure = std::variant<BrowserBookmarkAccessError, BrowserBookmarkFileError,
                                            BrowserBookmarkImportError, BrowserBookmarkVaultError,
                                            BrowserBookmarkCancelled>;

std::string describe(const BrowserBookmarkFailure& failure);
// Whether the failure only says that the work was cancelled.
bool isCancellation(const BrowserBookmarkFailure& failure);

}  // namespace tavrin
