#pragma once
// Whole-file operations on local paths.
//
// Paths are std::filesystem::path, i.e. raw bytes on Linux: nothing here
// assumes a name is valid UTF-8. Every function blocks on disk I/O and may be
// called from any thread; none of them follows the caller's locks or keeps
// state. Failures come back as FileError, never as exceptions.
//
// Atomic writes: the bytes go to a new temporary file in the same folder,
// created with the final mode (no window in which the data is readable by
// others), are flushed with fsync, and the file is renamed over the target;
// the folder is then fsynced so the rename itself survives a crash. A reader
// sees either the old file or the new one, never a mix, and a failed write
// leaves the old file untouched.

#include "core/base/Bytes.h"
#include "core/files/FileError.h"

#include <sys/types.h>

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace tavrin::platform {

// Replaces `path` with `bytes` atomically; the file ends with exactly `mode`
// (the umask does not apply). The folder must exist.
std::expected<void, FileError> writeFileAtomically(const std::filesystem::path& path,
                                                   std::span<const std::uint8_t> bytes,
                                                   mode_t mode = 0600);

// Called after any write of writeFileAtomically failed, with the target and
// the failure, on the writing thread (so it must be thread-safe and quick).
// One observer per process: the application sets it at start-up so that no
// failed save goes unreported; an empty function removes it.
using WriteFailureObserver = std::function<void(const std::filesystem::path& path, FileError error)>;
void setWriteFailureObserver(WriteFailureObserver observer);

// A store's own file, written so that a change the disk refuses now is not
// lost: the folder (and missing parents) is made 0700 when missing, the
// file replaced as writeFileAtomically does, and when either fails the bytes
// are kept in memory as the file's pending write and the failure returned
// (told to the write-failure observer too). retryPendingWrites() writes
// what is pending once the disk takes it (a read-only disk mounted
// writable again, space freed); a later write of the same file through
// this function, or its removal through removeFile, replaces or drops it.
// Writes of one file through here and retries never interleave.
std::expected<void, FileError> writeFileAtomicallyOrLater(const std::filesystem::path& path,
                                                          std::span<const std::uint8_t> bytes, mode_t mode = 0600);

// The same for a file a store replaces by its own means (relative to a
// folder it opened and checked, say): `write` replaces the file with the
// bytes it is given and answers why it could not; it is called now and, while
// it fails, by retryPendingWrites with the same bytes. It must be
// self-contained (it may outlive the store) and quick to fail. A failure is
// told to the write-failure observer too.
using FileWriter = std::function<std::expected<void, FileError>(std::span<const std::uint8_t> bytes)>;
std::expected<void, FileError> writeFileOrLater(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                                                FileWriter write);

// The bytes pending for `path`, if the disk refused its last write: what a
// store reads in place of the file until the retry lands.
std::optional<Bytes> pendingWriteOf(const std::filesystem::path& path);

// Drops the pending write of a file that a store removes by its own means.
void dropPendingWrite(const std::filesystem::path& path);

// Tries every pending write once; answers how many are still pending.
// Blocks on disk I/O; any thread.
std::size_t retryPendingWrites();

// Reads a whole regular file of at most `maxBytes` bytes; a larger file is
// `tooLarge` (nothing of it is returned), a folder or device `notRegularFile`.
std::expected<Bytes, FileError> readFile(const std::filesystem::path& path, std::size_t maxBytes);

// A large file's bytes (model weights), read into memory that was never
// zeroed first and that the kernel is asked to back with huge pages (fewer
// page faults for a file of hundreds of megabytes). Same checks and
// outcomes as readFile; `data` holds `size` bytes.
struct LargeFile {
    std::shared_ptr<const std::uint8_t[]> data;
    std::size_t size = 0;
};
std::expected<LargeFile, FileError> readLargeFile(const std::filesystem::path& path, std::size_t maxBytes);

// Uninitialised memory for `bytes` bytes, aligned to `alignment` (a power of
// two); a block of megabytes is also backed by huge pages where the kernel
// offers them on request. For buffers filled right after.
std::shared_ptr<std::uint8_t[]> largeBuffer(std::size_t bytes, std::size_t alignment = 64);

// Asks the kernel to back [data, data + bytes) with huge pages, for the
// whole 2 MiB pages inside it, before it is first written. Only advice:
// nothing changes where the kernel does not offer them.
void adviseHugePages(void* data, std::size_t bytes);

// Removes a file (not a folder), and drops the file's pending write if it
// has one. A missing file is `notFound`, so that callers who only want it
// gone can accept that case and report the others.
std::expected<void, FileError> removeFile(const std::filesystem::path& path);

// Copies an unreadable or undecodable file aside as "<path><suffix>" (for
// example "snippets-v1.json.broken") with `mode`, atomically. An earlier copy
// is never replaced: a later one is numbered ("snippets-v1.json.broken.2",
// ".broken.3", ...), and a copy that already holds the same bytes is reused;
// anything but a file standing at one of those names makes the copy fail.
// The original is left in place. Returns the copy's path.
std::expected<std::filesystem::path, FileError> copyAside(const std::filesystem::path& path,
                                                          std::string_view suffix = ".broken",
                                                          mode_t mode = 0600);

// Sets a store's damaged file aside so that the store can start a new one:
// the bytes are copied aside as copyAside does, then the original is
// removed, so the next start reads a fresh file and says nothing again.
// A file too large to copy (readFile's `tooLarge`) is moved to the copy's
// name instead, without replacing anything there.
// When the copy fails the original stays where it is and the failure is
// returned: the store must then never write over it. When only the removal
// fails the copy's path is still returned (the store's next write replaces
// the original). Every copy made is told to the damaged-file observer.
std::expected<std::filesystem::path, FileError> setAsideDamagedFile(const std::filesystem::path& path,
                                                                    std::string_view suffix = ".broken",
                                                                    mode_t mode = 0600);

// Called after setAsideDamagedFile kept a copy, with the damaged file's path
// and the copy's, on the calling thread (so it must be thread-safe and
// quick). One observer per process, set by the application at start-up so
// that no damaged file is set aside unseen; an empty function removes it.
using DamagedFileObserver =
    std::function<void(const std::filesystem::path& damaged, const std::filesystem::path& keptCopy)>;
void setDamagedFileObserver(DamagedFileObserver observer);

// Tells the damaged-file observer of a damaged file a store set aside by its
// own means, with where its bytes are kept.
void tellDamagedFile(const std::filesystem::path& damaged, const std::filesystem::path& keptCopy);

// Keeps `bytes` aside under the numbered names copyAside uses for `path`
// (for a value that exists only in memory). Returns the copy's path.
std::expected<std::filesystem::path, FileError> keepAside(const std::filesystem::path& path,
                                                          std::span<const std::uint8_t> bytes,
                                                          std::string_view suffix = ".broken", mode_t mode = 0600);

// Creates `folder` and any missing parents; folders made here get `mode`
// (existing ones are left as they are).
std::expected<void, FileError> createFolders(const std::filesystem::path& folder, mode_t mode = 0700);

}  // namespace tavrin::platform
