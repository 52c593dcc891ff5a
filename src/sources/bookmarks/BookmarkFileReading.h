#pragma once
// The two guards between the outside world and the bookmark library.
//
// readBookmarkFile is the only way a browser's bookmark file is read. It
// opens the path without following a final symbolic link (O_NOFOLLOW) and
// without blocking on a FIFO or device (O_NONBLOCK), checks the open
// descriptor (a regular file of at most 8 MiB, and, when an expected
// identity is given, the same device and inode), reads it through one
// 64 KiB buffer asking for at most one byte past the limit, and proves
// afterwards that the bytes are the whole content of one unchanged file:
// a second fstat and an lstat of the path must agree with the first fstat
// on identity, size, modification and status-change times, and the byte
// count must equal the size. A browser that renames a new file over the
// old one mid-read therefore gives `changed`, never a mix of two files.
//
// Blocking: call it off the main thread. It polls `cancellation` before
// opening, before every read and after verifying. The descriptor is closed
// on every path. Stateless; any thread.
//
// sanitizedBookmarkURL decides which bookmark URLs the program accepts at
// all: plain http and https URLs with a host, without credentials, at most
// 8192 bytes after trimming, with no white space, control character or
// backslash inside, accepted by the strict URL parser as written. It
// returns the trimmed text as written (an upper-case scheme stays). Pure.
// isSanitizedBookmarkURL answers whether sanitizedBookmarkURL(url.text())
// gives `url` again without parsing it again: a Url keeps the exact text it
// was parsed from and parsing is deterministic, so only the checks around
// the parse are repeated (the index build checks every stored bookmark's
// URL this way; the parse was 11% of the build).

#include "core/async/CancellationToken.h"
#include "core/base/Bytes.h"
#include "core/url/Url.h"
#include "sources/bookmarks/BrowserBookmarkFileError.h"
#include "sources/bookmarks/BrowserBookmarkFileIdentity.h"

#include <cstddef>
#include <expected>
#include <optional>
#include <string_view>

namespace tavrin {

inline constexpr std::size_t maximumBookmarkFileBytes = 8 * 1024 * 1024;
inline constexpr std::size_t maximumBookmarkURLBytes = 8192;

struct BookmarkFileContents {
    Bytes bytes;
    BrowserBookmarkFileIdentity identity;  // of the file actually read
};

// `fileURL` must be a file URL without query or fragment, with no host or
// the host "localhost".
std::expected<BookmarkFileContents, BrowserBookmarkFileError> readBookmarkFile(
    const Url& fileURL, std::optional<BrowserBookmarkFileIdentity> expected,
    const CancellationToken& cancellation = {});

std::optional<Url> sanitizedBookmarkURL(std::string_view text);
bool isSanitizedBookmarkURL(const Url& url);

}  // namespace tavrin
