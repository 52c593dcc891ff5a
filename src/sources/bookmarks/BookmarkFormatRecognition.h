#pragma once
// Which reader a bookmark file chosen by hand needs, told from its content
// rather than its name or the browser the user picked:
//   chromium      a JSON object with a "roots" member (looked for as the
//                 key text; the parser judges the rest);
//   safari        a binary property list ("bplist00"), or an XML one (a
//                 "<plist" element near the start);
//   netscapeHTML  the Netscape bookmark header ("NETSCAPE-Bookmark-file",
//                 any case) near the start, or, as some browsers export
//                 it, a "<DL>" list with "<DT>" entries there without the
//                 header; in UTF-8 or UTF-16.
// A UTF-8 byte-order mark and leading white space are passed over.
// None when the bytes are none of these. Looks at the start of the file
// (and, for JSON, at its whole text once); pure.

#include "sources/bookmarks/BrowserBookmarkSourceFormat.h"

#include <cstdint>
#include <optional>
#include <span>

namespace tavrin {

std::optional<BrowserBookmarkSourceFormat> recognizeBookmarkFileFormat(std::span<const std::uint8_t> bytes);

}  // namespace tavrin
