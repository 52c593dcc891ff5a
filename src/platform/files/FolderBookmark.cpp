/*
 * Turns a chosen folder into bytes that can be stored, and back into its path. New bookmarks are
 * written as version 2, with the folder's device and inode before the path; version 1, which holds
 * the path alone, can still be read. One parser serves both readers: one merely extracts the path
 * without touching the disk, the other also checks that the same folder still stands there.
 */
#include "platform/files/FolderBookmark.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <utility>

namespace tavrin::platform {
namespace {

constexpr std::array<std::uint8_t, 4> kMagic = {'T', 'V', 'F', 'B'};
constexpr std::size_t kIdentityBytes = 16;

struct Recorded {
    std::string path;
    // Device and inode of the folder when it was chosen (version 2 only).
    std::optional<std::pair<std::uint64_t, std::uint64_t>> identity;
};

// Byte i is shifted by 8 * i bits, so 2, 1 and six zeros give 2 + 256 = 258. The caller must pass
// at least 8 bytes.
std::uint64_t readLittleEndian(std::span<const std::uint8_t> bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 8; ++i) value |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    return value;
}

void appendLittleEndian(Bytes& bytes, std::uint64_t value) {
    for (std::size_t i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The path goes to stat as a C string, so a zero byte inside it would cut it short.
bool isUsablePath(std::string_view path) {
    return path.starts_with('/') && path.find('\0') == std::string_view::npos;
}

// Whether a folder stands at `path` (symbolic links followed); its
// device and inode when one does.
std::expected<std::pair<std::uint64_t, std::uint64_t>, FolderBookmarkError> checkFolder(const std::string& path) {
    struct stat info{};
    // Since links are followed, the identity is that of the target: pointing a link at another
    // folder later counts as a replacement.
    if (::stat(path.c_str(), &info) != 0) {
        switch (errno) {
            case ENOENT: return std::unexpected(FolderBookmarkError::notFound);
            case ENOTDIR: return std::unexpected(FolderBookmarkError::notFolder);
            case EACCES:
            case EPERM: return std::unexpected(FolderBookmarkError::accessDenied);
            default: return std::unexpected(FolderBookmarkError::ioFailure);
        }
    }
    if (!S_ISDIR(info.st_mode)) return std::unexpected(FolderBookmarkError::notFolder);
    return std::pair{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// Gives none for anything malformed. No disk access happens here, so a result says nothing about
// whether the folder exists.
std::optional<Recorded> parse(std::span<const std::uint8_t> bookmark) {
    // Needs the magic, the version and at least one more byte, so 6 bytes at the least. The size
    // is tested first because the comparison reads 4 bytes.
    if (bookmark.size() <= kMagic.size() + 1 || !std::equal(kMagic.begin(), kMagic.end(), bookmark.begin())) {
        return std::nullopt;
    }
    const std::uint8_t version = bookmark[kMagic.size()];
    std::span<const std::uint8_t> rest = bookmark.subspan(kMagic.size() + 1);
    Recorded recorded;
    if (version == 2) {
        // More than 16 bytes must remain, or there would be no path after the identity. The
        // shortest version 2 bookmark thus has 4 + 1 + 16 + 1 = 22 bytes.
        if (rest.size() <= kIdentityBytes) return std::nullopt;
        recorded.identity = std::pair{readLittleEndian(rest.first(8)), readLittleEndian(rest.subspan(8, 8))};
        rest = rest.subspan(kIdentityBytes);
    } else if (version != 1) {
        // An unknown version is refused, since its bytes could not be told apart into identity and
        // path.
        return std::nullopt;
    }
    recorded.path.assign(rest.begin(), rest.end());
    if (!isUsablePath(recorded.path)) return std::nullopt;
    return recorded;
}

}  // namespace

std::string describe(FolderBookmarkError error) {
    switch (error) {
        case FolderBookmarkError::notFound: return "找不到这个文件夹。";
        case FolderBookmarkError::notFolder: return "这不是本机文件夹。";
        case FolderBookmarkError::accessDenied: return "没有访问这个文件夹的权限。";
        case FolderBookmarkError::invalidBookmark: return "保存的文件夹记录已损坏。";
        case FolderBookmarkError::ioFailure: return "读取文件夹信息失败。";
        case FolderBookmarkError::replaced: return "这个位置的文件夹已被替换，请重新选择。";
    }
    // Reached only by a value outside the enumerators; without it the function would end with no
    // result.
    return "读取文件夹信息失败。";
}

std::expected<Bytes, FolderBookmarkError> makeFolderBookmark(std::string_view path) {
    if (!isUsablePath(path)) return std::unexpected(FolderBookmarkError::notFolder);
    auto checked = checkFolder(std::string(path));
    if (!checked) return std::unexpected(checked.error());
    Bytes bookmark(kMagic.begin(), kMagic.end());
    // The version byte, which tells parse() to expect an identity before the path.
    bookmark.push_back(2);
    appendLittleEndian(bookmark, checked->first);
    appendLittleEndian(bookmark, checked->second);
    bookmark.insert(bookmark.end(), path.begin(), path.end());
    return bookmark;
}

std::optional<std::string> folderBookmarkPath(std::span<const std::uint8_t> bookmark) {
    auto recorded = parse(bookmark);
    if (!recorded) return std::nullopt;
    // The path is a member of a local, not a local itself, so it would be copied without the move.
    return std::move(recorded->path);
}

std::expected<std::string, FolderBookmarkError> resolveFolderBookmark(std::span<const std::uint8_t> bookmark) {
    auto recorded = parse(bookmark);
    if (!recorded) return std::unexpected(FolderBookmarkError::invalidBookmark);
    auto checked = checkFolder(recorded->path);
    if (!checked) return std::unexpected(checked.error());
    // Version 1 bookmarks carry no identity and skip this check, so any folder now at the path is
    // accepted for them.
    if (recorded->identity && *recorded->identity != *checked) return std::unexpected(FolderBookmarkError::replaced);
    return std::move(recorded->path);
}

}  // namespace tavrin::platform
