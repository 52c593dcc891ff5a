#pragma once
// A saved reference to a file the user chose (a browser's bookmark file),
// kept so the file can be read again in a later session.
//
// Linux grants no per-file access that would have to be stored, so a file
// bookmark records the file's absolute path and the device and inode of
// the file that stood there when it was made. Resolving it looks at the
// path again (without following a final symbolic link): nothing there is
// an error; another file there (a different device or inode, as after a
// program renamed a new file over the old one) resolves as stale. The
// bytes never change for an unchanged file, so a stored bookmark is never
// rewritten. Holding one grants and changes nothing.
//
// Format: the four bytes "TVFL", the version byte 1, the device and the
// inode as 8 little-endian bytes each, then the path's bytes (no
// terminator). Paths are bytes: nothing here assumes UTF-8.
//
// Each call reads the disk once (lstat). Any thread.

#include "core/base/Bytes.h"

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace tavrin::platform {

enum class FileBookmarkError {
    notFound,         // nothing stands at the path
    notFile,          // a folder, link or special file stands there, or the path is not absolute
    accessDenied,     // a folder on the way may not be entered
    invalidBookmark,  // the bytes are not a bookmark of this format
    ioFailure,        // any other failure of the file system
};

struct ResolvedFileBookmark {
    std::string path;
    bool isStale = false;  // another file stands at the path now

    bool operator==(const ResolvedFileBookmark&) const = default;
};

// A bookmark of the regular file at the absolute path `path`.
std::expected<Bytes, FileBookmarkError> makeFileBookmark(std::string_view path);

std::expected<ResolvedFileBookmark, FileBookmarkError> resolveFileBookmark(std::span<const std::uint8_t> bookmark);

}  // namespace tavrin::platform
