#pragma once
// The Netscape bookmark file: the HTML export that browsers write
// (Firefox, Chromium, Safari). A folder is an H3 heading followed by a DL
// list; a bookmark is an A element with an HREF attribute; a closing DL
// ends the innermost folder.
//
// Read by one forward scan over the UTF-8 text that finds exactly what the
// bounded, case-insensitive pattern
//   <h3\b[^>]{0,500}>([^<]{0,400})</h3>|<a\b([^>]{0,4000})>([^<]{0,2000})</a>|</dl\b[^>]{0,200}>
// finds, in the same order, not with an HTML parser: every part has a
// bound in characters (heading attributes 500, heading text 400, link
// attributes 4000, link text 2000, closing tag 200). The ends of those
// runs are found by cursors that only move forward, so the work is linear
// in the input whatever it holds. A heading or link whose parts pass a
// bound, or whose text holds another tag, does not match and is passed
// over. Comments and the content of SCRIPT and STYLE elements are passed
// over as a browser passes them (nothing in them is a bookmark). Entities
// are decoded only in the captured texts and attribute values.
//
// The input must be UTF-8 or UTF-16 (with or without byte-order mark)
// and mention "netscape-bookmark-file" or "<dt>" (any case). Limits, each
// `limitExceeded`: 10000 headings and links together, 2048 bytes of folder
// name after trimming or of link text after decoding, 32 open folders.
// Every bookmark's root is `other`; a blank heading is "未命名文件夹", a
// link without text or host "网页书签". Pure; polls `cancellation` every
// 4 KiB of the text.

#include "core/async/CancellationToken.h"
#include "core/base/Uuid.h"
#include "sources/bookmarks/BrowserBookmarkParseResult.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tavrin {

BrowserBookmarkParsing parseNetscapeHTML(std::span<const std::uint8_t> bytes, const Uuid& sourceID,
                                         const CancellationToken& cancellation = {});

// "&amp;", "&lt;", "&gt;", "&quot;" and "&#39;" in that order, then the
// numeric references "&#65;", "&#x41;" (a value that is a surrogate or
// beyond U+10FFFF stays as written). Named references are case-sensitive.
std::string decodeHTMLEntities(std::string_view text);

// The first value of attribute `name` (any case) in a tag's attribute
// text: double-quoted, single-quoted or bare; character references decoded
// as browsers decode them in attribute values (numeric ones with or
// without ";", "&amp", "&lt", "&gt", "&quot" and the Latin-1 names also
// without ";" unless "=" or a letter or digit follows).
std::optional<std::string> attributeValue(std::string_view name, std::string_view attributes);

}  // namespace tavrin
