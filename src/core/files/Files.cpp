#include "core/files/Files.h"
#include "core/files/FileDescriptor.h"

#include "core/crypto/SecureRandom.h"
#include "core/crypto/Hex.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <cerrno>
#include <cstdint>
#include <new>
#include <memory>
#include <mutex>
#include <string>

namespace tavrin::platform {
namespace fs = std::filesystem;
namespace {

using Descriptor = FileDescriptor;

std::unexpected<FileError> lastErrno() { return std::unexpected(fileErrorFromErrno(errno)); }

fs::path folderOf(const fs::path& path) {
    fs::path parent = path.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// A name no other writer picks: the target's name, a dot prefix, a random tag.
fs::path temporarySibling(const fs::path& path) {
    auto tag = secureRandomBytes(8);
    std::string suffix = tag ? hexLower(*tag) : std::to_string(::getpid());
    fs::path name = "." + path.filename().native() + ".tmp-" + suffix;
    return folderOf(path) / name;
}

std::mutex observerMutex;
std::shared_ptr<const WriteFailureObserver> writeObserver;

std::expected<void, FileError> writeFileAtomicallyUnobserved(const fs::path& path, std::span<const std::uint8_t> bytes,
                                                             mode_t mode);

}  // namespace

void setWriteFailureObserver(WriteFailureObserver observer) {
    std::lock_guard lock(observerMutex);
    writeObserver = observer ? std::make_shared<const WriteFailureObserver>(std::move(observer)) : nullptr;
}

std::expected<void, FileError> writeFileAtomically(const fs::path& path, std::span<const std::uint8_t> bytes,
                                                   mode_t mode) {
    auto written = writeFileAtomicallyUnobserved(path, bytes, mode);
    if (!written) {
        std::shared_ptr<const WriteFailureObserver> observer;
        {
            std::lock_guard lock(observerMutex);
            observer = writeObserver;
        }
        if (observer) (*observer)(path, written.error());
    }
    return written;
}

namespace {

std::expected<void, FileError> writeFileAtomicallyUnobserved(const fs::path& path, std::span<const std::uint8_t> bytes,
                                                             mode_t mode) {
    const fs::path temporary = temporarySibling(path);
    Descriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode & 07777));
    if (file.get() < 0) return lastErrno();
    auto fail = [&](int code) -> std::unexpected<FileError> {
        ::unlink(temporary.c_str());
        return std::unexpected(fileErrorFromErrno(code));
    };
    // O_CREAT applies the umask; the file must end with exactly `mode`.
    if (::fchmod(file.get(), mode & 07777) != 0) return fail(errno);
    if (!writeAll(file.get(), bytes)) return fail(errno);
    if (::fsync(file.get()) != 0) return fail(errno);
    if (!file.close()) return fail(errno);
    if (::rename(temporary.c_str(), path.c_str()) != 0) return fail(errno);

    Descriptor folder(::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0) ::fsync(folder.get());  // the data is in place; this only hardens the rename
    return {};
}

// Opens a regular file of at most `maxBytes` for reading: its descriptor and the size fstat reports.
std::expected<std::pair<Descriptor, std::size_t>, FileError> openRegularFile(const fs::path& path, std::size_t maxBytes) {
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) return lastErrno();
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return lastErrno();
    if (!S_ISREG(info.st_mode)) return std::unexpected(FileError::notRegularFile);
    if (static_cast<std::uintmax_t>(info.st_size) > maxBytes) return std::unexpected(FileError::tooLarge);
    return std::pair<Descriptor, std::size_t>{std::move(file), static_cast<std::size_t>(info.st_size)};
}

}  // namespace

std::expected<Bytes, FileError> readFile(const fs::path& path, std::size_t maxBytes) {
    auto opened = openRegularFile(path, maxBytes);
    if (!opened) return std::unexpected(opened.error());
    auto& [file, size] = *opened;

    // Read straight into the result, sized by fstat (one copy, not two:
    // model weights are read here). Past that size, reads go through a small
    // buffer: the file may have grown since fstat, or report no size.
    Bytes out(size);
    std::size_t filled = 0;
    std::uint8_t buffer[64 * 1024];
    for (;;) {
        const bool inPlace = filled < out.size();
        const ssize_t n = inPlace ? ::read(file.get(), out.data() + filled, out.size() - filled)
                                  : ::read(file.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return lastErrno();
        }
        if (n == 0) break;
        if (filled + static_cast<std::size_t>(n) > maxBytes) return std::unexpected(FileError::tooLarge);
        if (!inPlace) out.insert(out.end(), buffer, buffer + n);
        filled += static_cast<std::size_t>(n);
    }
    out.resize(filled);  // the file may have shrunk
    return out;
}

std::expected<LargeFile, FileError> readLargeFile(const fs::path& path, std::size_t maxBytes) {
    auto opened = openRegularFile(path, maxBytes);
    if (!opened) return std::unexpected(opened.error());
    auto& [file, size] = *opened;
    const std::size_t expected = size;
    auto buffer = largeBuffer(std::max<std::size_t>(expected, 1));
    std::size_t filled = 0;
    while (filled < expected) {
        const ssize_t n = ::read(file.get(), buffer.get() + filled, expected - filled);
        if (n < 0) {
            if (errno == EINTR) continue;
            return lastErrno();
        }
        if (n == 0) break;  // the file shrank
        filled += static_cast<std::size_t>(n);
    }
    if (filled == expected) {
        // A file that grew since fstat, or reports no size (some special
        // files): read it the general way.
        std::uint8_t probe = 0;
        ssize_t n;
        do n = ::read(file.get(), &probe, 1);
        while (n < 0 && errno == EINTR);
        if (n < 0) return lastErrno();
        if (n > 0) {
            auto bytes = readFile(path, maxBytes);
            if (!bytes) return std::unexpected(bytes.error());
            auto copy = largeBuffer(std::max<std::size_t>(bytes->size(), 1));
            std::copy(bytes->begin(), bytes->end(), copy.get());
            return LargeFile{std::move(copy), bytes->size()};
        }
    }
    return LargeFile{std::move(buffer), filled};
}

std::shared_ptr<std::uint8_t[]> largeBuffer(std::size_t bytes, std::size_t alignment) {
    constexpr std::size_t hugePage = std::size_t{2} << 20;
    // Blocks of several huge pages start on one, so all of them can be used.
    if (bytes >= 4 * hugePage) alignment = std::max(alignment, hugePage);
    const std::align_val_t align{alignment};
    auto* data = static_cast<std::uint8_t*>(::operator new[](bytes, align));
    adviseHugePages(data, bytes);
    return std::shared_ptr<std::uint8_t[]>(data, [align](std::uint8_t* p) { ::operator delete[](p, align); });
}

void adviseHugePages(void* data, std::size_t bytes) {
    constexpr std::uintptr_t hugePage = std::uintptr_t{2} << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + hugePage - 1) & ~(hugePage - 1);
    const std::uintptr_t last = (start + bytes) & ~(hugePage - 1);
    if (last <= first) return;
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

namespace {

// The writes the disk refused, by file; guarded by pendingWritesMutex, which
// is also held across every write and removal of such a file so that a
// retry never lands after a newer write.
struct PendingFileWrite {
    Bytes bytes;
    mode_t mode = 0600;
    FileWriter writer;  // none: written as writeFileAtomically does
};
std::mutex pendingWritesMutex;
std::map<fs::path, PendingFileWrite>& pendingWrites() {
    static std::map<fs::path, PendingFileWrite> writes;
    return writes;
}

void tellWriteFailure(const fs::path& path, FileError error) {
    std::shared_ptr<const WriteFailureObserver> observer;
    {
        std::lock_guard lock(observerMutex);
        observer = writeObserver;
    }
    if (observer) (*observer)(path, error);
}

// With pendingWritesMutex held.
std::expected<void, FileError> writeWithFolderLocked(const fs::path& path, std::span<const std::uint8_t> bytes,
                                                     mode_t mode) {
    if (auto made = createFolders(folderOf(path), 0700); !made) {
        tellWriteFailure(path, made.error());
        return made;
    }
    return writeFileAtomically(path, bytes, mode);
}

// With pendingWritesMutex held.
std::expected<void, FileError> writePendingLocked(const fs::path& path, const PendingFileWrite& pending) {
    if (!pending.writer) return writeWithFolderLocked(path, pending.bytes, pending.mode);
    auto written = pending.writer(pending.bytes);
    if (!written) tellWriteFailure(path, written.error());
    return written;
}

}  // namespace

std::expected<void, FileError> writeFileOrLater(const fs::path& path, std::span<const std::uint8_t> bytes,
                                                FileWriter write) {
    std::lock_guard lock(pendingWritesMutex);
    PendingFileWrite pending{Bytes(bytes.begin(), bytes.end()), 0600, std::move(write)};
    auto written = writePendingLocked(path, pending);
    if (written) {
        pendingWrites().erase(path);
    } else {
        pendingWrites().insert_or_assign(path, std::move(pending));
    }
    return written;
}

std::optional<Bytes> pendingWriteOf(const fs::path& path) {
    std::lock_guard lock(pendingWritesMutex);
    const auto found = pendingWrites().find(path);
    if (found == pendingWrites().end()) return std::nullopt;
    return found->second.bytes;
}

void dropPendingWrite(const fs::path& path) {
    std::lock_guard lock(pendingWritesMutex);
    pendingWrites().erase(path);
}

std::expected<void, FileError> writeFileAtomicallyOrLater(const fs::path& path, std::span<const std::uint8_t> bytes,
                                                          mode_t mode) {
    std::lock_guard lock(pendingWritesMutex);
    auto written = writeWithFolderLocked(path, bytes, mode);
    if (written) {
        pendingWrites().erase(path);
    } else {
        pendingWrites().insert_or_assign(path, PendingFileWrite{Bytes(bytes.begin(), bytes.end()), mode, {}});
    }
    return written;
}

std::size_t retryPendingWrites() {
    std::lock_guard lock(pendingWritesMutex);
    auto& writes = pendingWrites();
    for (auto it = writes.begin(); it != writes.end();) {
        if (writePendingLocked(it->first, it->second)) {
            it = writes.erase(it);
        } else {
            ++it;
        }
    }
    return writes.size();
}

std::expected<void, FileError> removeFile(const fs::path& path) {
    std::lock_guard lock(pendingWritesMutex);
    pendingWrites().erase(path);
    if (::unlink(path.c_str()) != 0) return lastErrno();
    return {};
}

std::expected<fs::path, FileError> copyAside(const fs::path& path, std::string_view suffix, mode_t mode) {
    // Files kept aside are the ones a store could not decode; they are small,
    // but an unbounded copy of an arbitrary file would not be.
    constexpr std::size_t kMaxCopy = 256u << 20;
    auto bytes = readFile(path, kMaxCopy);
    if (!bytes) return std::unexpected(bytes.error());
    return keepAside(path, *bytes, suffix, mode);
}

namespace {
std::mutex damagedObserverMutex;
std::shared_ptr<const DamagedFileObserver> damagedObserver;
}  // namespace

void setDamagedFileObserver(DamagedFileObserver observer) {
    std::lock_guard lock(damagedObserverMutex);
    damagedObserver = observer ? std::make_shared<const DamagedFileObserver>(std::move(observer)) : nullptr;
}

namespace {

// Moves a file too large to copy to the first free numbered name beside it
// ("<name><suffix>", "<name><suffix>.2", ...), replacing nothing: its bytes
// stay where they were on the disk, whatever their size. The moved file gets
// `mode`.
std::expected<fs::path, FileError> moveAsideWithoutCopying(const fs::path& path, std::string_view suffix,
                                                           mode_t mode) {
    constexpr int kMaxNames = 1000;
    for (int number = 1; number <= kMaxNames; ++number) {
        fs::path aside = path;
        aside += fs::path(std::string(suffix) + (number == 1 ? std::string() : "." + std::to_string(number)));
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
            (void)::chmod(aside.c_str(), mode & 07777);
            return aside;
        }
        if (errno == EEXIST) continue;
        if (errno != EINVAL) return lastErrno();
        // A file system without an exclusive rename: a new link fails where
        // the name is taken, then the old name goes.
        if (::link(path.c_str(), aside.c_str()) == 0) {
            ::unlink(path.c_str());
            (void)::chmod(aside.c_str(), mode & 07777);
            return aside;
        }
        if (errno != EEXIST) return lastErrno();
    }
    return std::unexpected(FileError::ioFailure);
}

}  // namespace

std::expected<fs::path, FileError> setAsideDamagedFile(const fs::path& path, std::string_view suffix, mode_t mode) {
    auto aside = copyAside(path, suffix, mode);
    // A file over the size a copy may take (a runaway or sparse file) is kept
    // by moving it aside instead; the store then starts a fresh file.
    if (!aside && aside.error() == FileError::tooLarge) {
        aside = moveAsideWithoutCopying(path, suffix, mode);
        if (aside) tellDamagedFile(path, *aside);
        return aside;
    }
    if (!aside) return aside;
    // The bytes are safe in the copy; a removal that fails leaves the
    // original for the store's next write to replace.
    (void)removeFile(path);
    tellDamagedFile(path, *aside);
    return aside;
}

void tellDamagedFile(const fs::path& damaged, const fs::path& keptCopy) {
    std::shared_ptr<const DamagedFileObserver> observer;
    {
        std::lock_guard lock(damagedObserverMutex);
        observer = damagedObserver;
    }
    if (observer) (*observer)(damaged, keptCopy);
}

std::expected<fs::path, FileError> keepAside(const fs::path& path, std::span<const std::uint8_t> bytes,
                                             std::string_view suffix, mode_t mode) {
    constexpr std::size_t kMaxCopy = 256u << 20;
    // Enough for years of corruptions; past it the copy fails rather than
    // replacing one.
    constexpr int kMaxCopies = 1000;
    // Written under a private name first, then moved to the first free
    // numbered name without replacing anything there.
    const fs::path staged = temporarySibling(path);
    if (auto written = writeFileAtomically(staged, bytes, mode); !written) return std::unexpected(written.error());
    const Bytes wanted(bytes.begin(), bytes.end());
    for (int number = 1; number <= kMaxCopies; ++number) {
        fs::path aside = path;
        aside += fs::path(std::string(suffix) + (number == 1 ? std::string() : "." + std::to_string(number)));
        // Something other than a file where a copy goes (a folder, a link):
        // refused, rather than scattering copies past it.
        struct stat existing {};
        if (::lstat(aside.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
            ::unlink(staged.c_str());
            return std::unexpected(FileError::notRegularFile);
        }
        // The same bytes kept aside already (the same broken file found at
        // every start): that copy serves.
        if (auto earlier = readFile(aside, kMaxCopy); earlier && *earlier == wanted) {
            ::unlink(staged.c_str());
            return aside;
        }
        if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
        if (errno != EEXIST) {
            const int code = errno;
            ::unlink(staged.c_str());
            return std::unexpected(fileErrorFromErrno(code));
        }
    }
    ::unlink(staged.c_str());
    return std::unexpected(FileError::ioFailure);
}

std::expected<void, FileError> createFolders(const fs::path& folder, mode_t mode) {
    if (folder.empty()) return std::unexpected(FileError::notFound);
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return {};
        return std::unexpected(FileError::notRegularFile);
    }
    if (errno != ENOENT) return lastErrno();
    const fs::path parent = folder.parent_path();
    if (!parent.empty() && parent != folder) {
        auto made = createFolders(parent, mode);
        if (!made) return made;
    }
    if (::mkdir(folder.c_str(), mode & 07777) != 0) {
        if (errno == EEXIST) return {};  // made by someone else meanwhile
        return lastErrno();
    }
    // mkdir applies the umask; a folder we made gets exactly `mode`.
    if (::chmod(folder.c_str(), mode & 07777) != 0) return lastErrno();
    return {};
}

}  // namespace tavrin::platform
