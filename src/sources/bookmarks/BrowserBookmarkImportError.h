#pragma once
// Errors of the three bookmark parsers. Each fails the whole import; what a
// parser skips (unsafe URLs, duplicates) is counted, not an error.
// `describe` gives the user-facing text.

#include <string>

namespace tavrin {

enum class BrowserBookmarkImportError {
    invalidDocument,    // not well formed, or a node shaped wrongly
    unsupportedFormat,  // well formed, but not a bookmark file of this kind
    unrecognizedFormat,  // a file chosen by hand that is none of the formats read
    limitExceeded,      // a size, depth, count or length limit
    cancelled,
};

std::string describe(BrowserBookmarkImportError error);

}  // namespace tavrin
