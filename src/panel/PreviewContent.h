#pragma once
// What the built-in preview shows of one path, by what the path holds:
//   - a text file: its beginning, as plain text, decoded as the content
//     search decodes files (UTF-8, UTF-16 with its mark, GB18030, else a
//     single-byte encoding);
//   - an image Qt reads: the image;
//   - a PDF: its first page, drawn by poppler (a document that cannot be
//     drawn, such as a locked one, gets the card);
//   - a folder: its first entries, folders first, each group by name;
//   - anything else: a card of its type, size and dates (the controller
//     names the type as the file details card does).
// What to draw is decided from the file's name and first bytes
// (QMimeDatabase); a file is shown as text only when its first 8 KiB also
// read as text (core/text/TextLikeBytes.h), so a program or random bytes
// under a text file's name get the card, typed by their bytes.
//
// Only regular files and folders are read: the path is opened without
// blocking (O_NONBLOCK, so a FIFO or a device never waits for a writer) and
// checked with fstat before any byte is read. Images and PDFs are read when
// the file is at most `imageByteLimit` bytes; text up to `textByteLimit`
// bytes; folders up to `folderScanLimit` entries.
//
// Blocks on the file system (a slow network share may take long): call it
// off the main thread. Any thread.

#include "core/files/FileError.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <optional>

namespace tavrin {

struct PreviewContent {
    enum class Kind { text, image, folder, card };

    Kind kind = Kind::card;
    QImage image;         // an image, or a PDF's first page
    QString text;         // the beginning of a text file
    QStringList entries;  // a folder's first entries; a folder's name ends in "/"
    qsizetype entryCount = 0;  // all entries of the folder (up to the scan limit)
    // The card's facts (also known for the other kinds).
    QString mimeType;
    std::optional<std::int64_t> byteSize;
    std::optional<std::chrono::system_clock::time_point> creationDate, modificationDate;
    std::optional<platform::FileError> failure;  // nothing readable to show

    static constexpr std::int64_t imageByteLimit = 64LL * 1024 * 1024;
    static constexpr std::int64_t textByteLimit = 64 * 1024;
    static constexpr qsizetype folderEntryLimit = 40;
    static constexpr qsizetype folderScanLimit = 20000;

    static PreviewContent read(const QString& path);
};

}  // namespace tavrin
