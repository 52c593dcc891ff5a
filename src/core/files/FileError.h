#pragma once
// Failures of the whole-file operations in Files.h and of DataFolders.
//
// `notFound` is its own case so callers can treat a missing file as "nothing
// stored yet" while every other failure is reported.

#include <string>

namespace tavrin::platform {

enum class FileError {
    notFound,          // the file or a folder on its path does not exist
    accessDenied,      // the permissions do not allow the operation
    tooLarge,          // larger than the caller's limit
    notRegularFile,    // a folder, device, socket or FIFO where a file was expected
    unsafeFolder,      // a private folder that another user owns or others can enter
    noSpace,           // the disk or the quota is full
    readOnly,          // the file system is mounted read-only
    ioFailure,         // any other failure of the file system
};

// The user-facing simplified-Chinese description, localised when shown.
std::string describe(FileError error);

// Maps an errno value onto the cases above (ENOENT/ENOTDIR -> notFound,
// EROFS -> readOnly, ...).
FileError fileErrorFromErrno(int code);

}  // namespace tavrin::platform
