#pragma once
// Safari's "Bookmarks.plist" (binary or XML property list, read with
// libplist): a tree of dictionaries. A node with "WebBookmarkType" of
// "WebBookmarkTypeList" and children is a folder (its "Title" becomes a
// folder name, except the root list "BookmarksRoot"); a node with
// "URLString" (or "URL") is a bookmark when it has no kind or the kind
// "WebBookmarkTypeLeaf". The reading list ("com.apple.ReadingList" or
// "ReadingList") is skipped whole. A leaf's title is "Title"/"title",
// else "title" under "URIDictionary" or "URLDictionary" (files written by
// Safari use the first, older tools the second), else the host, else
// "网页书签".
//
// Before libplist sees the bytes, their shape is checked in one linear
// pass (PropertyListShape_p.h): nesting deeper than 512, or a binary list
// that expands to more than a million objects, is `limitExceeded`; a
// binary list whose tables are broken or that contains itself is
// `invalidDocument`.
//
// Limits, each `limitExceeded`: 10000 dictionaries, 2048 bytes of title
// after trimming, 32 folder names, depth 96. Every bookmark's root is
// `other`. Repeats (same folders, title and URL) are counted, not kept.
// Pure; polls `cancellation` at every dictionary.

#include "core/async/CancellationToken.h"
#include "core/base/Uuid.h"
#include "sources/bookmarks/BrowserBookmarkParseResult.h"

#include <cstdint>
#include <span>

namespace tavrin {

BrowserBookmarkParsing parseSafariPlist(std::span<const std::uint8_t> bytes, const Uuid& sourceID,
                                        const CancellationToken& cancellation = {});

}  // namespace tavrin
