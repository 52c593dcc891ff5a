#pragma once
// What a bookmark parser returns: the bookmarks in document order and the
// two counts of links it left out.

#include "sources/bookmarks/BrowserBookmarkImportError.h"
#include "sources/bookmarks/ImportedBrowserBookmark.h"

#include <cstdint>
#include <expected>
#include <vector>

namespace tavrin {

struct BrowserBookmarkParseResult {
    std::vector<ImportedBrowserBookmark> bookmarks;
    std::int64_t skippedUnsafeURLs = 0;
    std::int64_t skippedDuplicates = 0;

    bool operator==(const BrowserBookmarkParseResult&) const = default;
};

using BrowserBookmarkParsing = std::expected<BrowserBookmarkParseResult, BrowserBookmarkImportError>;

}  // namespace tavrin
