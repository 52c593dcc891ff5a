#pragma once
// The Chromium family's "Bookmarks" JSON (Chrome, Chromium, Edge, Brave,
// Vivaldi, Opera): {"version": 1, "roots": {"bookmark_bar", "other",
// "synced"}} where every root is a folder node and a node is {"type":
// "folder" | "url", "name", "children" | "url"}. Keys not named here are
// ignored; "roots": {} (a fresh AccountBookmarks file) gives no bookmarks.
//
// Limits, each `limitExceeded`: 8 MiB of input, 96 levels of JSON nesting
// (checked before nlohmann's parser runs, so a hostile file cannot drive
// it deep), 10000 nodes including the three roots, 2048 bytes of name
// (before trimming), 32 folder names in a path. Unsafe or missing URLs and
// repeats (same root, folders, title and URL) are counted and skipped. A
// folder with a blank name is "未命名文件夹"; a link without name or host
// is titled "网页书签". Root names never enter a folder path.
//
// Pure: reads only its arguments, keeps nothing. Polls `cancellation`
// before reading, after the fast reader or, in the byte pre-scan, at the
// first byte outside a string of every 16384, at every node and once at
// the end.
//
// Reading keeps only the fields above (a key written twice counts once,
// with its last value); a syntax error anywhere is `invalidDocument`
// before any other check, as for a parsed document. Which documents are
// JSON is nlohmann's definition: a fast reader takes the usual files
// itself and leaves everything it does not plainly accept to nlohmann's
// SAX parser (see ChromiumBookmarkOutline.cpp). Time and memory are linear
// in the input.

#include "core/async/CancellationToken.h"
#include "core/base/Uuid.h"
#include "sources/bookmarks/BrowserBookmarkParseResult.h"

#include <cstdint>
#include <span>

namespace tavrin {

BrowserBookmarkParsing parseChromiumJSON(std::span<const std::uint8_t> bytes, const Uuid& sourceID,
                                         const CancellationToken& cancellation = {});

}  // namespace tavrin
