#include "sources/bookmarks/BrowserBookmarkVaultFiles.h"
#include "core/files/FileDescriptor.h"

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

constexpr std::size_t maximumEntries = 10000;
constexpr std::size_t readBufferBytes = 65536;

using Descriptor = platform::FileDescriptor;

std::string_view extension(Kind kind) {
    switch (kind) {
    case Kind::sealedSnapshot: return "enc";
    case Kind::importMarker: return "importing";
    case Kind::removalMarker: return "removing";
    }
    return "enc";
}

std::size_t limit(Kind kind) { return kind == Kind::sealedSnapshot ? maximumSealedSnapshotBytes : 0; }

std::string fileName(const Uuid& id, Kind kind) { return id.toLowerString() + "." + std::string(extension(kind)); }

std::optional<Uuid> exactLowerUuid(std::string_view text) {
    auto id = Uuid::fromString(text);
    if (!id || id->toLowerString() != text) return std::nullopt;
    return id;
}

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
    if (!exactLowerUuid(parts[2])) return std::nullopt;
    return exactLowerUuid(parts[1]);
}

std::optional<Uuid> storedSourceID(std::string_view name) {
    if (auto temporary = temporarySourceID(name)) return temporary;
    const auto parts = splitAtPeriods(name);
    if (parts.size() != 2) return std::nullopt;
    if (parts[1] != "enc" && parts[1] != "importing" && parts[1] != "removing") return std::nullopt;
    return exactLowerUuid(parts[0]);
}

// The checked folder descriptor; an invalid one when the folder does not
// exist and `create` is false.
std::expected<Descriptor, Error> openDirectory(const std::filesystem::path& directory, bool create) {
    if (directory.empty() || !directory.is_absolute()) return std::unexpected(Error::unreadable);
    if (create) {
        std::error_code error;
        std::filesystem::create_directories(directory, error);
        if (error) return std::unexpected(Error::saveFailed);
        ::chmod(directory.c_str(), 0700);  // a new folder; an existing one is checked below
    }
    Descriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT && !create) return Descriptor();
        return std::unexpected(Error::unreadable);
    }
    struct stat info{};
    if (::fstat(fd.get(), &info) != 0 || info.st_uid != ::geteuid() || !S_ISDIR(info.st_mode)) {
        return std::unexpected(Error::unreadable);
    }
    if (create) {
        if (::fchmod(fd.get(), 0700) != 0) return std::unexpected(Error::unreadable);
    } else if ((info.st_mode & 07777) != 0700) {
        return std::unexpected(Error::unreadable);
    }
    return fd;
}

std::expected<std::vector<std::string>, Error> entryNames(int directory) {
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
    auto directory = openDirectory(directory_, false);
    if (!directory) return std::unexpected(directory.error());
    if (directory->get() < 0) return std::vector<Uuid>{};
    auto names = entryNames(directory->get());
    if (!names) return std::unexpected(names.error());
    std::set<Uuid> ids;
    for (const std::string& name : *names) {
        if (auto id = storedSourceID(name)) ids.insert(*id);
    }
    std::vector<Uuid> sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end(), [](const Uuid& a, const Uuid& b) { return a.toString() < b.toString(); });
    return sorted;
}

std::expected<std::optional<Bytes>, Error> BrowserBookmarkVaultFiles::read(const Uuid& id, Kind kind) {
    auto directory = openDirectory(directory_, false);
    if (!directory) return std::unexpected(directory.error());
    if (directory->get() < 0) return std::optional<Bytes>();
    Descriptor file(::openat(directory->get(), fileName(id, kind).c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (file.get() < 0) {
        if (errno == ENOENT) return std::optional<Bytes>();
        return std::unexpected(Error::unreadable);
    }
    struct stat info{};
    const std::size_t maximum = limit(kind);
    if (::fstat(file.get(), &info) != 0 || info.st_uid != ::geteuid() || !S_ISREG(info.st_mode) ||
        (info.st_mode & 07777) != 0600 || info.st_nlink != 1 || info.st_size < 0 ||
        static_cast<std::uint64_t>(info.st_size) > maximum) {
        return std::unexpected(Error::unreadable);
    }
    Bytes bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    std::vector<std::uint8_t> buffer(readBufferBytes);
    for (;;) {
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
    if (bytes.size() != static_cast<std::size_t>(info.st_size)) return std::unexpected(Error::unreadable);
    return std::optional<Bytes>(std::move(bytes));
}

std::expected<void, Error> BrowserBookmarkVaultFiles::write(std::span<const std::uint8_t> bytes, const Uuid& id,
                                                            Kind kind) {
    if (bytes.size() > limit(kind)) return std::unexpected(Error::saveFailed);
    auto directory = openDirectory(directory_, true);
    if (!directory) return std::unexpected(directory.error());
    if (directory->get() < 0) return std::unexpected(Error::saveFailed);
    const std::string temporary = "." + id.toLowerString() + "." + Uuid::random().toLowerString() + ".tmp";
    const int dir = directory->get();
    const auto crashed = [this](WriteStep step) { return crashAfter_ && crashAfter_(step); };

    Descriptor file(::openat(dir, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.get() < 0) return std::unexpected(Error::saveFailed);
    if (crashed(WriteStep::temporaryCreated)) return std::unexpected(Error::saveFailed);
    const auto outcome = [&]() -> std::expected<void, Error> {
        if (::fchmod(file.get(), 0600) != 0) return std::unexpected(Error::saveFailed);
        std::size_t written = 0;
        while (written < bytes.size()) {
            const ssize_t count = ::write(file.get(), bytes.data() + written, bytes.size() - written);
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) return std::unexpected(Error::saveFailed);
            written += static_cast<std::size_t>(count);
        }
        if (crashed(WriteStep::written)) return std::unexpected(Error::saveFailed);
        if (::fsync(file.get()) != 0) return std::unexpected(Error::saveFailed);
        if (crashed(WriteStep::synced)) return std::unexpected(Error::saveFailed);
        if (::renameat(dir, temporary.c_str(), dir, fileName(id, kind).c_str()) != 0) {
            return std::unexpected(Error::saveFailed);
        }
        if (crashed(WriteStep::renamed)) return std::unexpected(Error::saveFailed);
        if (::fsync(dir) != 0) return std::unexpected(Error::saveFailed);
        if (crashed(WriteStep::folderSynced)) return std::unexpected(Error::saveFailed);
        return {};
    }();
    // A simulated crash leaves the temporary file behind, as a real one would.
    if (!outcome && crashAfter_) return outcome;
    ::unlinkat(dir, temporary.c_str(), 0);
    return outcome;
}

std::expected<void, Error> BrowserBookmarkVaultFiles::remove(const Uuid& id, Kind kind) {
    auto directory = openDirectory(directory_, false);
    if (!directory) return std::unexpected(directory.error());
    if (directory->get() < 0) return {};
    const int dir = directory->get();
    if (::unlinkat(dir, fileName(id, kind).c_str(), 0) != 0 && errno != ENOENT) {
        return std::unexpected(Error::cleanupIncomplete);
    }
    auto names = entryNames(dir);
    if (!names) return std::unexpected(names.error());
    for (const std::string& name : *names) {
        if (temporarySourceID(name) != id) continue;
        if (::unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT) return std::unexpected(Error::cleanupIncomplete);
    }
    return {};
}

}  // namespace tavrin
