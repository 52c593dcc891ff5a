#pragma once
// File handling shared by the stores that keep one small JSON file each
// (pins, usage). Private to core/stores.
//
// The rule they share: a missing file is "nothing stored yet"; a file that is
// there but cannot be read or decoded is never lost. It is set aside as a
// numbered "<name>.broken" copy (the store then starts a new file, and the
// application tells the user where the copy is), and when even that copy
// fails the store keeps its changes in memory only and never writes over the
// file for the rest of the run. A write the disk refuses stays pending and
// is written once the disk takes it again.
//
// An empty path means "no file": the store lives in memory only. Blocking
// disk I/O on the caller's thread; no state.

#include "core/base/Bytes.h"
#include "core/files/FileError.h"

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>

namespace tavrin::platform {
class DataFolders;
}

namespace tavrin::stores_detail {

// "<data home>/com.kordel.tavrin/<name>". Without a data home the private
// per-user temporary folder takes its place; when that folder is unsafe
// (another user's, or open to others) the result is empty: memory only.
std::filesystem::path defaultStoreFile(const platform::DataFolders& folders, std::string_view name);

// The file's bytes; nothing when the path is empty or the file is missing.
std::expected<std::optional<Bytes>, platform::FileError> readStoreFile(const std::filesystem::path& file,
                                                                       std::size_t maxBytes);

// Sets an unreadable or undecodable file aside as a numbered
// "<name>.broken" copy and removes it. Returns whether the store may now
// write the file again.
bool setAsideBrokenFile(const std::filesystem::path& file);

// Creates the folder (and missing parents, 0700) and replaces the file
// atomically with `bytes` (0600); a refused write stays pending (see
// platform::writeFileAtomicallyOrLater). An empty path writes nothing.
std::expected<void, platform::FileError> writeStoreFile(const std::filesystem::path& file, const Bytes& bytes);

// Deletes the file; a file that is already gone counts as deleted, any
// other failure is returned.
std::expected<void, platform::FileError> removeStoreFile(const std::filesystem::path& file);

}  // namespace tavrin::stores_detail
