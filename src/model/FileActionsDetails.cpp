/*
 * Reads one item's metadata for display, or puts a file URL on the clipboard. Both functions turn
 * away a URL that is not a file URL before touching the disk, and both follow symbolic links. The
 * details path keeps the user's spelling for the name while size, kind bit and dates come from the
 * link's target. They share no state, so either can be called alone.
 */
#include "model/FileActionsDetails.h"

#include "core/text/Utf8.h"
#include "sources/files/FileKindDescription.h"

#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrin {

namespace {

// Seconds and nanoseconds are added at nanosecond precision first, then cut to the clock's own
// tick, so the fraction survives as far as the clock can hold it.
std::chrono::system_clock::time_point timePointOf(const timespec& time) {
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(time.tv_sec) +
                                                                         std::chrono::nanoseconds(time.tv_nsec)));
}

// The path with "." and ".." resolved by name (as the user wrote it, links
// not followed) and without a trailing separator.
std::filesystem::path normalFileDetailsPath(const std::string& path) {
    // "/a/b/../c/" becomes "/a/c/" here, which still has an empty file name.
    std::filesystem::path normal = std::filesystem::path(path).lexically_normal();
    // "/a/c/" becomes "/a/c", so filename() yields "c" for the name shown. The root "/" has no
    // relative part and is left as it is.
    if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
    return normal;
}

}  // namespace

std::expected<FileDetails, std::string> readFileDetails(const Url& url, std::string matchReason,
                                                        const platform::FileTypeDescriber* fileTypes,
                                                        std::string_view language) {
    const std::string unavailable = "无法读取这个项目的基础属性。它可能已被移动，或当前位置暂时不可访问。";
    if (!url.isFileURL()) return std::unexpected(unavailable);
    const std::filesystem::path path = normalFileDetailsPath(url.path());
    struct statx info {};
    // Flags of 0 make statx follow a link, so a link whose target is gone fails here and yields
    // the error sentence.
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) {
        return std::unexpected(unavailable);
    }
    const bool isDirectory = S_ISDIR(info.stx_mode);
    FileDetails details{.url = Url::fromFilePath(path.string()), .name = lossyUtf8(path.filename().string()),
                        .typeDescription = fileKindDescription(path.string(), isDirectory, fileTypes, language),
                        .matchReason = std::move(matchReason), .isDirectory = isDirectory};
    // A folder's byteSize stays unset, because stx_size describes the directory entry list and not
    // its contents.
    if (!isDirectory) details.byteSize = static_cast<std::int64_t>(info.stx_size);
    // A file system without birth times may still set the bit with a zero time.
    if ((info.stx_mask & STATX_BTIME) && (info.stx_btime.tv_sec != 0 || info.stx_btime.tv_nsec != 0)) {
        details.creationDate = timePointOf({static_cast<time_t>(info.stx_btime.tv_sec), info.stx_btime.tv_nsec});
    }
    details.modificationDate = timePointOf({static_cast<time_t>(info.stx_mtime.tv_sec), info.stx_mtime.tv_nsec});
    return details;
}

FileCopyOutcome copyFileToPasteboard(const Url& url, platform::Pasteboard& pasteboard) {
    if (!url.isFileURL()) return FileCopyOutcome::missing;
    const std::string path = url.path();
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return FileCopyOutcome::missing;
    // Tested after stat so that an absent item is reported as missing, and an item that exists but
    // refuses reading as unreadable.
    if (::access(path.c_str(), R_OK) != 0) return FileCopyOutcome::unreadable;
    pasteboard.clearContents();
    if (!pasteboard.writeFileURLs({url})) return FileCopyOutcome::writeFailed;
    return S_ISDIR(info.st_mode) ? FileCopyOutcome::copiedFolder : FileCopyOutcome::copiedFile;
}

}  // namespace tavrin
