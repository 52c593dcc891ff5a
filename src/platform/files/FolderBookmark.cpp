#include "platform/files/FolderBookmark.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace tavrin::platform {
namespace {

constexpr std::array<std::uint8_t, 5> kHeader = {'T', 'V', 'F', 'B', 1};

bool isUsablePath(std::string_view path) {
    return path.starts_with('/') && path.find('\0') == std::string_view::npos;
}

// Whether a folder stands at `path` (symbolic links followed).
std::expected<void, FolderBookmarkError> checkFolder(const std::string& path) {
    struct stat info{};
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
    return {};
}

}  // namespace

std::string describe(FolderBookmarkError error) {
    switch (error) {
        case FolderBookmarkError::notFound: return "找不到这个文件夹。";
        case FolderBookmarkError::notFolder: return "这不是本机文件夹。";
        case FolderBookmarkError::accessDenied: return "没有访问这个文件夹的权限。";
        case FolderBookmarkError::invalidBookmark: return "保存的文件夹记录已损坏。";
        case FolderBookmarkError::ioFailure: return "读取文件夹信息失败。";
    }
    return "读取文件夹信息失败。";
}

std::expected<Bytes, FolderBookmarkError> makeFolderBookmark(std::string_view path) {
    if (!isUsablePath(path)) return std::unexpected(FolderBookmarkError::notFolder);
    if (auto checked = checkFolder(std::string(path)); !checked) return std::unexpected(checked.error());
    Bytes bookmark(kHeader.begin(), kHeader.end());
    bookmark.insert(bookmark.end(), path.begin(), path.end());
    return bookmark;
}

std::optional<std::string> folderBookmarkPath(std::span<const std::uint8_t> bookmark) {
    if (bookmark.size() <= kHeader.size() || !std::equal(kHeader.begin(), kHeader.end(), bookmark.begin())) {
        return std::nullopt;
    }
    std::string path(bookmark.begin() + kHeader.size(), bookmark.end());
    if (!isUsablePath(path)) return std::nullopt;
    return path;
}

std::expected<std::string, FolderBookmarkError> resolveFolderBookmark(std::span<const std::uint8_t> bookmark) {
    auto path = folderBookmarkPath(bookmark);
    if (!path) return std::unexpected(FolderBookmarkError::invalidBookmark);
    if (auto checked = checkFolder(*path); !checked) return std::unexpected(checked.error());
    return std::move(*path);
}

}  // namespace tavrin::platform
