/*
 * Turns the path of a regular file into bytes that can be stored, and back again. Making a
 * bookmark checks the path, looks at the file and writes header, device, inode and path; resolving
 * checks the bytes, looks at the path again and compares the identity. Both directions share the
 * same path rule and the same file check, so they report file system errors alike.
 */
#include "platform/files/FileBookmark.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace tavrin::platform {
namespace {

constexpr std::array<std::uint8_t, 5> kHeader = {'T', 'V', 'F', 'L', 1};
// 5 + 16 = 21 bytes stand before the path, so "/a/b" gives a bookmark of 25 bytes.
constexpr std::size_t kFixedBytes = kHeader.size() + 16;

// A zero byte would end the path early in lstat, so a different path would be checked than the one
// recorded.
bool isUsablePath(std::string_view path) {
    return path.starts_with('/') && path.find('\0') == std::string_view::npos;
}

std::expected<struct stat, FileBookmarkError> regularFileAt(const std::string& path) {
    struct stat info{};
    if (::lstat(path.c_str(), &info) != 0) {
        switch (errno) {
            case ENOENT: return std::unexpected(FileBookmarkError::notFound);
            case ENOTDIR: return std::unexpected(FileBookmarkError::notFile);
            case EACCES:
            case EPERM: return std::unexpected(FileBookmarkError::accessDenied);
            default: return std::unexpected(FileBookmarkError::ioFailure);
        }
    }
    if (!S_ISREG(info.st_mode)) return std::unexpected(FileBookmarkError::notFile);
    return info;
}

// Lowest byte first, whatever the machine's own order: 258 is written as 2, 1 and six zeros.
void appendLittleEndian(Bytes& out, std::uint64_t value) {
    for (int shift = 0; shift < 64; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Goes from the highest byte down, shifting as it goes. Needs at least 8 bytes, which the length
// check in resolveFileBookmark ensures.
std::uint64_t readLittleEndian(std::span<const std::uint8_t> bytes) {
    std::uint64_t value = 0;
    for (int index = 7; index >= 0; --index) value = (value << 8) | bytes[static_cast<std::size_t>(index)];
    return value;
}

}  // namespace

std::expected<Bytes, FileBookmarkError> makeFileBookmark(std::string_view path) {
    if (!isUsablePath(path)) return std::unexpected(FileBookmarkError::notFile);
    auto info = regularFileAt(std::string(path));
    if (!info) return std::unexpected(info.error());
    Bytes bookmark(kHeader.begin(), kHeader.end());
    appendLittleEndian(bookmark, static_cast<std::uint64_t>(info->st_dev));
    appendLittleEndian(bookmark, static_cast<std::uint64_t>(info->st_ino));
    bookmark.insert(bookmark.end(), path.begin(), path.end());
    return bookmark;
}

std::expected<ResolvedFileBookmark, FileBookmarkError> resolveFileBookmark(std::span<const std::uint8_t> bookmark) {
    // The length comes first because the comparison and the reads below rely on it. A bookmark of
    // exactly 21 bytes has no path and is refused.
    if (bookmark.size() <= kFixedBytes || !std::equal(kHeader.begin(), kHeader.end(), bookmark.begin())) {
        return std::unexpected(FileBookmarkError::invalidBookmark);
    }
    const std::uint64_t device = readLittleEndian(bookmark.subspan(kHeader.size(), 8));
    const std::uint64_t inode = readLittleEndian(bookmark.subspan(kHeader.size() + 8, 8));
    std::string path(bookmark.begin() + kFixedBytes, bookmark.end());
    if (!isUsablePath(path)) return std::unexpected(FileBookmarkError::invalidBookmark);
    auto info = regularFileAt(path);
    if (!info) return std::unexpected(info.error());
    // A differing identity is not an error: the path is still returned, and the caller decides
    // what a stale one means.
    const bool stale = static_cast<std::uint64_t>(info->st_dev) != device || static_cast<std::uint64_t>(info->st_ino) != inode;
    return ResolvedFileBookmark{std::move(path), stale};
}

}  // namespace tavrin::platform
