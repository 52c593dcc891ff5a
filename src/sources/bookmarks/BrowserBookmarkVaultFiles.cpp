/*
 * Stores sealed snapshots and empty markers as files in one private folder, where the file name
 * alone tells the source and the kind. Reads accept only a folder and files with the expected
 * owner, type and exact mode, and treat a missing folder as empty. Writes create or repair the
 * folder and go through one routine that fills a temporary file, syncs it and renames it into
 * place. Snapshot updates may instead wait as pending writes, so reading consults those first,
 * while a direct write or a removal drops them. Listing and removal also recognise leftover
 * temporary files, so a source interrupted early can still be found and cleaned up.
 */
#include "sources/bookmarks/BrowserBookmarkVaultFiles.h"
#include "core/files/FileDescriptor.h"
#include "core/files/Files.h"

#include "sources/bookmarks/SnapshotValidation.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <string>
#include <utility>

namespace tavrin {

namespace {

using Error = BrowserBookmarkVaultError;
using Kind = BrowserBookmarkVaultFileKind;

// The count includes the "." and ".." entries that readdir returns, so 9998 real entries pass and
// one more gives limitExceeded.
constexpr std::size_t maximumEntries = 10000;
// Copies of damaged sealed files kept per source; past it no more are made.
constexpr int maximumDamagedCopies = 100;
constexpr std::size_t readBufferBytes = 65536;

using Descriptor = platform::FileDescriptor;
using platform::FileError;

// These endings are the on-disk format, and storedSourceID compares against the same three texts;
// a kind added here but not there would never be listed.
std::string_view extension(Kind kind) {
    switch (kind) {
    case Kind::sealedSnapshot: return "enc";
    case Kind::importMarker: return "importing";
    case Kind::removalMarker: return "removing";
    }
    return "enc";
}

// Markers may hold no bytes at all: writing a non-empty one fails, and one found with content
// reads as unreadable.
std::size_t limit(Kind kind) { return kind == Kind::sealedSnapshot ? maximumSealedSnapshotBytes : 0; }

std::string fileName(const Uuid& id, Kind kind) { return id.toLowerString() + "." + std::string(extension(kind)); }

// Demands the exact spelling toLowerString gives, so an id taken from a name leads fileName back
// to that same file; an upper-case name is not recognised.
std::optional<Uuid> exactLowerUuid(std::string_view text) {
    auto id = Uuid::fromString(text);
    if (!id || id->toLowerString() != text) return std::nullopt;
    return id;
}

// Empty parts are kept, which is how a leading period shows: ".a.b.tmp" gives "", "a", "b" and
// "tmp". The parts are views into `name` and must not outlive it.
std::vector<std::string_view> splitAtPeriods(std::string_view name) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t dot; (dot = name.find('.', start)) != std::string_view::npos; start = dot + 1) {
        parts.push_back(name.substr(start, dot - start));
    }
    parts.push_back(name.substr(start));
    return parts;
}

// ".<id>.<uuid>.tmp" gives the id.
std::optional<Uuid> temporarySourceID(std::string_view name) {
    const auto parts = splitAtPeriods(name);
    if (parts.size() != 4 || !parts[0].empty() || parts[3] != "tmp") return std::nullopt;
    // The random part must be a well-formed id too, so that a foreign file of similar shape is not
    // taken for ours and deleted by remove.
    if (!exactLowerUuid(parts[2])) return std::nullopt;
    return exactLowerUuid(parts[1]);
}

// A leftover temporary file counts as its source, so a write that stopped before the rename is
// still listed. A damaged copy such as "<id>.enc.broken" has three parts and matches neither form,
// so it does not keep a removed source listed.
std::optional<Uuid> storedSourceID(std::string_view name) {
    if (auto temporary = temporarySourceID(name)) return temporary;
    const auto parts = splitAtPeriods(name);
    if (parts.size() != 2) return std::nullopt;
    if (parts[1] != "enc" && parts[1] != "importing" && parts[1] != "removing") return std::nullopt;
    return exactLowerUuid(parts[0]);
}

// The checked folder descriptor for reading; an invalid one when the folder
// does not exist.
std::expected<Descriptor, Error> openDirectory(const std::filesystem::path& directory) {
    if (directory.empty() || !directory.is_absolute()) return std::unexpected(Error::unreadable);
    // O_NOFOLLOW refuses a symbolic link in place of the folder itself; links higher up in the
    // path are still followed.
    Descriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT) return Descriptor();
        return std::unexpected(Error::unreadable);
    }
    struct stat info{};
    // Checked on the open descriptor, not the path, so the answer holds for the very folder used
    // afterwards. The mask includes the set-id and sticky bits, so the mode must be 0700 exactly.
    if (::fstat(fd.get(), &info) != 0 || info.st_uid != ::geteuid() || !S_ISDIR(info.st_mode) ||
        (info.st_mode & 07777) != 0700) {
        return std::unexpected(Error::unreadable);
    }
    return fd;
}

// Reads errno when called, so it must directly follow the failing call, before anything else can
// change errno.
std::unexpected<FileError> lastFileError() { return std::unexpected(platform::fileErrorFromErrno(errno)); }

// The folder for a write, made (0700) when missing and set back to 0700;
// why not, as a file error (the write-failure notice names it).
std::expected<Descriptor, FileError> openDirectoryToWrite(const std::filesystem::path& directory) {
    if (directory.empty() || !directory.is_absolute()) return std::unexpected(FileError::notFound);
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error) return std::unexpected(platform::fileErrorFromErrno(error.value()));
    ::chmod(directory.c_str(), 0700);  // a new folder; an existing one is checked below
    Descriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) return lastFileError();
    struct stat info{};
    if (::fstat(fd.get(), &info) != 0) return lastFileError();
    if (info.st_uid != ::geteuid() || !S_ISDIR(info.st_mode)) return std::unexpected(FileError::unsafeFolder);
    // openDirectory accepts no mode but 0700, so a folder found at 0755, say, is tightened here
    // and can be read again afterwards.
    if (::fchmod(fd.get(), 0700) != 0) return lastFileError();
    return fd;
}

// A regular file of ours in `directory` (mode 0600, one link) of at most
// `maximum` bytes; none when it does not exist.
std::expected<std::optional<Bytes>, Error> readRegularFile(int directory, const std::string& name,
                                                           std::size_t maximum) {
    // O_NONBLOCK keeps the open from waiting for a writer if the name turns out to be a FIFO; the
    // regular-file check below then refuses it.
    Descriptor file(::openat(directory, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (file.get() < 0) {
        if (errno == ENOENT) return std::optional<Bytes>();
        return std::unexpected(Error::unreadable);
    }
    struct stat info{};
    // A second hard link would let the content be reached under another name, so the link count
    // must be one. A file above `maximum` is reported as unreadable, not as limitExceeded.
    if (::fstat(file.get(), &info) != 0 || info.st_uid != ::geteuid() || !S_ISREG(info.st_mode) ||
        (info.st_mode & 07777) != 0600 || info.st_nlink != 1 || info.st_size < 0 ||
        static_cast<std::uint64_t>(info.st_size) > maximum) {
        return std::unexpected(Error::unreadable);
    }
    Bytes bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    std::vector<std::uint8_t> buffer(readBufferBytes);
    for (;;) {
        // Asks for up to one byte beyond the limit so that a file growing during the read is
        // noticed. The loop keeps bytes.size() at or below `maximum`, so the request is at least
        // one byte, even for markers with a limit of 0, and a count of 0 really means the end.
        const std::size_t wanted = std::min(maximum + 1 - bytes.size(), readBufferBytes);
        const ssize_t count = ::read(file.get(), buffer.data(), wanted);
        if (count < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(Error::unreadable);
        }
        if (count == 0) break;
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + count);
        if (bytes.size() > maximum) return std::unexpected(Error::unreadable);
    }
    // A different length than fstat gave means the file changed while it was being read.
    if (bytes.size() != static_cast<std::size_t>(info.st_size)) return std::unexpected(Error::unreadable);
    return std::optional<Bytes>(std::move(bytes));
}

using CrashPoint = std::function<bool(BrowserBookmarkVaultFiles::WriteStep)>;

// Writes `bytes` to a new ".<id>.<random>.tmp" in `directory` and moves it
// to `name`: replacing what stands there, or, with `replace` false, only
// where nothing does (`*taken` set when something did). `crashAfter` may
// stop it after a step, leaving the temporary file as a crash would.
std::expected<void, FileError> placeFile(const std::filesystem::path& directory, const Uuid& id,
                                         const std::string& name, std::span<const std::uint8_t> bytes,
                                         bool* taken = nullptr, const CrashPoint& crashAfter = {}) {
    using Step = BrowserBookmarkVaultFiles::WriteStep;
    auto opened = openDirectoryToWrite(directory);
    if (!opened) return std::unexpected(opened.error());
    const int dir = opened->get();
    const std::string temporary = "." + id.toLowerString() + "." + Uuid::random().toLowerString() + ".tmp";
    const auto crashed = [&](Step step) { return crashAfter && crashAfter(step); };
    const auto stopped = std::unexpected(FileError::ioFailure);

    // O_EXCL guarantees a new file, and creating it in the target folder keeps the later rename
    // within one file system, where it is atomic.
    Descriptor file(::openat(dir, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.get() < 0) return lastFileError();
    if (crashed(Step::temporaryCreated)) return stopped;
    const auto outcome = [&]() -> std::expected<void, FileError> {
        // The mode given to openat is reduced by the umask, while readRegularFile insists on
        // exactly 0600.
        if (::fchmod(file.get(), 0600) != 0) return lastFileError();
        std::size_t written = 0;
        while (written < bytes.size()) {
            // A write may take only part: if 60 of 100 bytes are accepted, the next round offers
            // the remaining 40 from offset 60.
            const ssize_t count = ::write(file.get(), bytes.data() + written, bytes.size() - written);
            if (count < 0 && errno == EINTR) continue;
            if (count < 0) return lastFileError();
            if (count == 0) return std::unexpected(FileError::ioFailure);
            written += static_cast<std::size_t>(count);
        }
        if (crashed(Step::written)) return stopped;
        // The content must be on disk before the rename; otherwise a power loss could leave the
        // final name pointing at incomplete data.
        if (::fsync(file.get()) != 0) return lastFileError();
        if (crashed(Step::synced)) return stopped;
        const int moved = taken == nullptr
                              ? ::renameat(dir, temporary.c_str(), dir, name.c_str())
                              : ::renameat2(dir, temporary.c_str(), dir, name.c_str(), RENAME_NOREPLACE);
        if (moved != 0) {
            // EEXIST is the only failure that sets `taken`; it lets the caller try another name,
            // while any other error is final.
            if (taken != nullptr) *taken = errno == EEXIST;
            return lastFileError();
        }
        if (crashed(Step::renamed)) return stopped;
        // Makes the rename itself durable. A failure from here on is reported although the new
        // file already stands under its name, so an error does not prove that the old content is
        // still there.
        if (::fsync(dir) != 0) return lastFileError();
        if (crashed(Step::folderSynced)) return stopped;
        return {};
    }();
    // A simulated crash leaves the temporary file behind, as a real one would.
    if (!outcome && crashAfter) return outcome;
    ::unlinkat(dir, temporary.c_str(), 0);
    // After a successful rename the temporary name is gone and the unlink has no effect; after a
    // failure it clears the leftover.
    return outcome;
}

std::expected<std::vector<std::string>, Error> entryNames(int directory) {
    // closedir closes the descriptor it was given, so the stream gets a duplicate and the caller's
    // stays open. Both share one read position, which is why the stream is rewound before listing.
    const int duplicate = ::dup(directory);
    if (duplicate < 0) return std::unexpected(Error::unreadable);
    DIR* stream = ::fdopendir(duplicate);
    if (stream == nullptr) {
        ::close(duplicate);
        return std::unexpected(Error::unreadable);
    }
    ::rewinddir(stream);
    std::vector<std::string> names;
    std::optional<Error> failure;
    for (;;) {
        // readdir returns null both at the end and on failure; only an errno cleared beforehand
        // tells them apart.
        errno = 0;
        const dirent* entry = ::readdir(stream);
        if (entry == nullptr) {
            if (errno != 0) failure = Error::unreadable;
            break;
        }
        names.emplace_back(entry->d_name);
        if (names.size() > maximumEntries) {
            failure = Error::limitExceeded;
            break;
        }
    }
    ::closedir(stream);
    if (failure) return std::unexpected(*failure);
    return names;
}

}  // namespace

std::expected<std::vector<Uuid>, Error> BrowserBookmarkVaultFiles::storedSourceIDs() {
    auto directory = openDirectory(directory_);
    if (!directory) return std::unexpected(directory.error());
    if (directory->get() < 0) return std::vector<Uuid>{};
    auto names = entryNames(directory->get());
    if (!names) return std::unexpected(names.error());
    // One source can have a snapshot, markers and temporary files at once; the set reduces them to
    // a single id.
    std::set<Uuid> ids;
    for (const std::string& name : *names) {
        if (auto id = storedSourceID(name)) ids.insert(*id);
    }
    std::vector<Uuid> sorted(ids.begin(), ids.end());
    // Orders by the text form, so the result does not depend on how Uuid itself compares.
    std::sort(sorted.begin(), sorted.end(), [](const Uuid& a, const Uuid& b) { return a.toString() < b.toString(); });
    return sorted;
}

std::expected<std::optional<Bytes>, Error> BrowserBookmarkVaultFiles::read(const Uuid& id, Kind kind) {
    // A snapshot the disk refused is what the source holds until it lands.
    if (kind == Kind::sealedSnapshot) {
        // The pending bytes win over the file on disk, which still holds the older snapshot.
        // Markers are never deferred and are read straight from the folder.
        if (auto pending = platform::pendingWriteOf(directory_ / fileName(id, kind))) {
            return std::optional<Bytes>(std::move(*pending));
        }
    }
    auto directory = openDirectory(directory_);
    if (!directory) return std::unexpected(directory.error());
    if (directory->get() < 0) return std::optional<Bytes>();
    return readRegularFile(directory->get(), fileName(id, kind), limit(kind));
}

std::expected<void, Error> BrowserBookmarkVaultFiles::write(std::span<const std::uint8_t> bytes, const Uuid& id,
                                                            Kind kind) {
    if (bytes.size() > limit(kind)) return std::unexpected(Error::saveFailed);
    // Dropped before the new file is placed, or a later retry of the older bytes could replace it.
    if (kind == Kind::sealedSnapshot) platform::dropPendingWrite(directory_ / fileName(id, kind));
    if (!placeFile(directory_, id, fileName(id, kind), bytes, nullptr, crashAfter_)) {
        return std::unexpected(Error::saveFailed);
    }
    return {};
}

// Only an oversized input is reported as an error. Success therefore means accepted, not
// necessarily on disk, and until the bytes land read returns them from the pending write.
std::expected<void, Error> BrowserBookmarkVaultFiles::writeOrLater(std::span<const std::uint8_t> bytes, const Uuid& id) {
    if (bytes.size() > maximumSealedSnapshotBytes) return std::unexpected(Error::saveFailed);
    const std::string name = fileName(id, Kind::sealedSnapshot);
    // Self-contained: a retry may come after this object is gone.
    auto replace = [directory = directory_, id, name](std::span<const std::uint8_t> sealed) {
        return placeFile(directory, id, name, sealed);
    };
    // Refused, the bytes are kept and the refusal told: the update stands.
    (void)platform::writeFileOrLater(directory_ / name, bytes, std::move(replace));
    return {};
}

std::expected<std::filesystem::path, Error> BrowserBookmarkVaultFiles::keepDamagedCopy(
    const Uuid& id, std::span<const std::uint8_t> sealed) {
    const std::string name = fileName(id, Kind::sealedSnapshot);
    const auto kept = [&]() -> std::expected<std::filesystem::path, Error> {
        for (int number = 1; number <= maximumDamagedCopies; ++number) {
            // The copies are named "<id>.enc.broken", then "<id>.enc.broken.2" and so on up to
            // ".100".
            const std::string copy = name + ".broken" + (number == 1 ? std::string() : "." + std::to_string(number));
            // The same bytes kept already (the same damage found at every
            // start): that copy serves. Anything else there is never replaced.
            auto directory = openDirectory(directory_);
            if (!directory || directory->get() < 0) return std::unexpected(Error::unreadable);
            auto earlier = readRegularFile(directory->get(), copy, maximumSealedSnapshotBytes);
            if (earlier && *earlier && **earlier == Bytes(sealed.begin(), sealed.end())) return directory_ / copy;
            // Only a free name is used. A name holding other bytes, or a file that cannot be read,
            // falls through to the next number.
            if (earlier && !*earlier) {
                bool taken = false;
                if (placeFile(directory_, id, copy, sealed, &taken)) return directory_ / copy;
                // Something took the name between the check and the rename, so the next number is
                // tried; any other failure ends the search.
                if (!taken) return std::unexpected(Error::saveFailed);
            }
        }
        return std::unexpected(Error::limitExceeded);
    }();
    // Where the bytes are kept: the copy, or else the sealed file itself,
    // which the vault never writes over.
    platform::tellDamagedFile(directory_ / name, kept ? *kept : directory_ / name);
    return kept;
}

std::expected<void, Error> BrowserBookmarkVaultFiles::remove(const Uuid& id, Kind kind) {
    // A kept write must go first, or its retry could bring the snapshot back after the removal.
    if (kind == Kind::sealedSnapshot) platform::dropPendingWrite(directory_ / fileName(id, kind));
    auto directory = openDirectory(directory_);
    if (!directory) return std::unexpected(directory.error());
    if (directory->get() < 0) return {};
    const int dir = directory->get();
    // A file already gone counts as removed, so an interrupted removal can be repeated from its
    // first step.
    if (::unlinkat(dir, fileName(id, kind).c_str(), 0) != 0 && errno != ENOENT) {
        return std::unexpected(Error::cleanupIncomplete);
    }
    // Whatever the kind, this source's temporary files are swept too, since a single leftover
    // would keep the id in storedSourceIDs.
    auto names = entryNames(dir);
    if (!names) return std::unexpected(names.error());
    for (const std::string& name : *names) {
        // Names that are not temporary files give an empty optional, which never equals an id, so
        // the source's other files and its damaged copies are left alone.
        if (temporarySourceID(name) != id) continue;
        if (::unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT) return std::unexpected(Error::cleanupIncomplete);
    }
    return {};
}

}  // namespace tavrin
