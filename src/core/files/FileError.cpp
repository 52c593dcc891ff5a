/*
 * Turns errno values into the few cases callers act on, and those cases into text for the user.
 */
#include "core/files/FileError.h"

#include <cerrno>

namespace tavrin::platform {

std::string describe(FileError error) {
    switch (error) {
        case FileError::notFound: return "找不到文件。";
        case FileError::accessDenied: return "没有访问这个文件的权限。";
        case FileError::tooLarge: return "文件过大，已停止读取。";
        case FileError::notRegularFile: return "这不是普通文件。";
        case FileError::unsafeFolder: return "私有文件夹的所有者或权限不安全，已拒绝使用。";
        case FileError::noSpace: return "磁盘空间不足，无法写入文件。";
        case FileError::readOnly: return "磁盘是只读的，无法写入文件。";
        case FileError::ioFailure: return "读写文件失败。";
    }
    // Reached only by a value outside the enum; without a default case, compilers can warn when a
    // new case lacks its text.
    return "读写文件失败。";
}

FileError fileErrorFromErrno(int code) {
    switch (code) {
        case ENOENT:
        // A file standing where a folder is expected means nothing can exist below it, so this
        // counts as missing too.
        case ENOTDIR: return FileError::notFound;
        case EACCES:
        case EPERM: return FileError::accessDenied;
        case EROFS: return FileError::readOnly;
        // For example, renaming a finished temporary file onto an existing folder.
        case EISDIR: return FileError::notRegularFile;
        case ENOSPC:
        case EDQUOT: return FileError::noSpace;
        case EFBIG: return FileError::tooLarge;
        default: return FileError::ioFailure;
    }
}

}  // namespace tavrin::platform
