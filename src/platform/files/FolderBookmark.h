#pragma once
// A saved reference to a folder the user chose, kept so the folder can be
// found again in a later session.
//
// Linux grants no per-folder access that would have to be stored, so a
// bookmark records the folder's path and the identity (device and inode) of
// the folder that stood there when it was chosen. It resolves while that
// same folder (symbolic links followed) stands at the path: a folder that
// was removed, or an unmounted disk, resolves to nothing until it is back,
// and a different folder put in its place is reported as `replaced`, so the
// user chooses it again knowingly. Every bookmark is read-only: holding one
// grants and changes nothing.
//
// Format: the four bytes "TVFB", the version byte 2, the device and the
// inode as 64-bit little-endian numbers, then the absolute path's bytes (no
// terminator). Version 1 (no identity) still resolves by its path alone.
// Paths are bytes: nothing here assumes UTF-8.
//
// `makeFolderBookmark` and `resolveFolderBookmark` read the disk (one stat);
// `folderBookmarkPath` does not. Any thread.

#include "core/base/Bytes.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tavrin::platform {

enum class FolderBookmarkError {
    notFound,         // nothing stands at the path
    notFolder,        // something other than a folder stands there, or the path is not absolute
    accessDenied,     // a folder on the way may not be entered
    invalidBookmark,  // the bytes are not a bookmark of this format
    ioFailure,        // any other failure of the file system
    replaced,         // another folder now stands at the recorded path
};

// The user-facing simplified-Chinese description, localised when shown.
std::string describe(FolderBookmarkError error);

// A bookmark of the folder at the absolute path `path`, which must exist.
std::expected<Bytes, FolderBookmarkError> makeFolderBookmark(std::string_view path);

// The path of the bookmarked folder while a folder stands there.
std::expected<std::string, FolderBookmarkError> resolveFolderBookmark(std::span<const std::uint8_t> bookmark);

// The path a bookmark records, without looking at the disk.
std::optional<std::string> folderBookmarkPath(std::span<const std::uint8_t> bookmark);

}  // namespace tavrin::platform
