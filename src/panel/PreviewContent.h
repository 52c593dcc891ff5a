#pragma once
// What the built-in preview shows of one path: an image, the beginning of a
// text file, or why nothing can be shown.
//
// Only regular files are read: the path is opened without blocking
// (O_NONBLOCK, so a FIFO or a device never waits for a writer) and checked
// with fstat before any byte is read. An image is decoded when the file is at
// most `imageByteLimit` bytes; otherwise the first `textByteLimit` bytes are
// read as text (invalid UTF-8 shown lossily, as plain text).
//
// Blocks on the file system (a slow network share may take long): call it
// off the main thread. Any thread.

#include "platform/files/FileError.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>

namespace tavrin {

struct PreviewContent {
    QImage image;                                // set for an image
    QString text;                                // the beginning of any other file
    std::optional<platform::FileError> failure;  // nothing readable to show

    static constexpr std::int64_t imageByteLimit = 64LL * 1024 * 1024;
    static constexpr std::int64_t textByteLimit = 64 * 1024;

    static PreviewContent read(const QString& path);
};

}  // namespace tavrin
