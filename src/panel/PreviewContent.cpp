/*
 * Reads what a preview shows of one path: a folder's listing, a picture, text, or only type, size
 * and dates. read opens the path once and takes the contents and dates from that descriptor, so a
 * rename in between cannot mix two files. Folders go to listFolder, which takes the descriptor
 * over; a regular file first gives up its head, and only an image or PDF within imageByteLimit is
 * read on. A failure to open, examine or read the head comes back as a content with `failure` set.
 */
#include "panel/PreviewContent.h"

#include "core/text/TextLikeBytes.h"
#include "sources/files/TextFileContent.h"

#include <QBuffer>
#include <QByteArray>
#include <QCollator>
#include <QImageReader>
#include <QLocale>
#include <QMimeDatabase>

#include "panel/PdfPageModule.h"
#include "platform/linux/dl/LoadedLibrary.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace tavrin {
namespace {

// Up to `limit` bytes from the current place of an open file.
std::optional<QByteArray> readUpTo(int fd, std::int64_t limit) {
    QByteArray bytes;
    bytes.resize(static_cast<qsizetype>(limit));
    qsizetype filled = 0;
    // A read may return fewer bytes than asked, so the loop goes on until the buffer is full or
    // the file ends; an interrupted call is repeated. Any other error drops what was already read.
    while (filled < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + filled, static_cast<std::size_t>(bytes.size() - filled));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        filled += got;
    }
    bytes.resize(filled);
    return bytes;
}

PreviewContent failedPreview(platform::FileError error) {
    PreviewContent content;
    content.failure = error;
    return content;
}

// Whether the file's first bytes name an image format Qt reads.
bool headIsImage(QByteArray& head) {
    QBuffer buffer(&head);
    buffer.open(QIODevice::ReadOnly);
    return !QImageReader::imageFormat(&buffer).isEmpty();
}

std::chrono::system_clock::time_point previewTimePoint(const statx_timestamp& time) {
    return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec)));
}

// The first page at about 1,200 pixels across; a null image when poppler
// cannot draw it (or its module cannot be loaded: the card is shown).
QImage firstPdfPage(const QByteArray& bytes) {
    // The lambda runs once, at the first PDF, and its outcome is kept either way: after a failed
    // load `draw` stays null and no later PDF tries again until the program restarts.
    static PdfFirstPageEntry* const draw = [] {
        PdfFirstPageEntry* entry = nullptr;
        std::string failure;
        auto module = platform::LoadedLibrary::openModule(kPdfPageModule);
        if (!module || !module->bind(entry, kPdfPageEntry, failure)) return static_cast<PdfFirstPageEntry*>(nullptr);
        return entry;
    }();
    QImage page;
    if (draw) draw(bytes, page);
    return page;
}

// Folders first, each group in the order of the user's language; the names
// read as UTF-8 (invalid bytes shown lossily).
void listFolder(int fd, PreviewContent& content) {
    DIR* folder = ::fdopendir(fd);  // owns the descriptor from here
    if (!folder) {
        ::close(fd);
        content.failure = platform::FileError::ioFailure;
        return;
    }
    QStringList folders, files;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        // The scan stops in the folder's own order, before sorting. In a folder larger than
        // folderScanLimit the sorted names are therefore those met first, and entryCount equals
        // the limit.
        if (folders.size() + files.size() >= PreviewContent::folderScanLimit) break;
        bool isFolder = entry->d_type == DT_DIR;
        // Some filesystems give no type, and a link's type says nothing of its target. fstatat
        // without flags follows the link, so a link to a folder is listed as a folder and a broken
        // one among the files.
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat info {};
            isFolder = ::fstatat(::dirfd(folder), entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
        }
        (isFolder ? folders : files).append(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    }
    ::closedir(folder);
    // Numbers by value ("a9" before "a10"), which the C locale's collation cannot do.
    QLocale locale = QLocale::system();
    if (locale.language() == QLocale::C) locale = QLocale(QLocale::English);
    QCollator collator(locale);
    collator.setNumericMode(true);
    const auto byName = [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    // Taken before the cut below: with a folderEntryLimit of 3, two folders and five files list
    // two folders and one file, while entryCount is 7.
    content.entryCount = folders.size() + files.size();
    for (const QString& name : folders) {
        if (content.entries.size() == PreviewContent::folderEntryLimit) break;
        content.entries.append(name + u'/');
    }
    for (const QString& name : files) {
        if (content.entries.size() == PreviewContent::folderEntryLimit) break;
        content.entries.append(name);
    }
}

}  // namespace

PreviewContent PreviewContent::read(const QString& path) {
    const QByteArray native = path.toLocal8Bit();
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a named pipe; such a
    // path is then turned down by the check for a regular file.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return failedPreview(platform::fileErrorFromErrno(errno));
    struct statx info {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) {
        ::close(fd);
        return failedPreview(platform::FileError::ioFailure);
    }
    PreviewContent content;
    content.modificationDate = previewTimePoint(info.stx_mtime);
    // Not every filesystem records a birth time: the mask says whether one was given, and a time
    // of zero is taken as unknown.
    if ((info.stx_mask & STATX_BTIME) && (info.stx_btime.tv_sec != 0 || info.stx_btime.tv_nsec != 0)) {
        content.creationDate = previewTimePoint(info.stx_btime);
    }
    const QMimeDatabase database;
    if (S_ISDIR(info.stx_mode)) {
        content.kind = Kind::folder;
        content.mimeType = QStringLiteral("inode/directory");
        // No close here: listFolder has closed the descriptor on both of its ways out.
        listFolder(fd, content);
        return content;
    }
    if (!S_ISREG(info.stx_mode)) {
        ::close(fd);
        return failedPreview(platform::FileError::notRegularFile);
    }
    content.byteSize = static_cast<std::int64_t>(info.stx_size);
    auto bytes = readUpTo(fd, textByteLimit);
    if (!bytes) {
        ::close(fd);
        return failedPreview(platform::FileError::ioFailure);
    }
    QMimeType type = database.mimeTypeForFileNameAndData(path, *bytes);
    const bool truncated = static_cast<std::int64_t>(info.stx_size) > bytes->size();
    const bool readsAsText = bytesReadAsText(std::string_view(bytes->constData(), static_cast<std::size_t>(bytes->size())));
    // A program or random bytes under a text file's name: the card names
    // what the bytes are, not what the name claims.
    if (!readsAsText && type.inherits(QStringLiteral("text/plain"))) type = database.mimeTypeForData(*bytes);
    content.mimeType = type.name();
    const bool small = static_cast<std::int64_t>(info.stx_size) <= imageByteLimit;
    const bool image = small && headIsImage(*bytes);
    const bool pdf = small && !image && type.inherits(QStringLiteral("application/pdf"));
    if (image || pdf) {
        // Reading goes on where the head stopped, so head and rest joined are the file from its
        // start, and the two together stay within imageByteLimit.
        if (const auto rest = readUpTo(fd, imageByteLimit - bytes->size())) {
            QByteArray whole = *bytes + *rest;
            content.image = image ? QImage::fromData(whole) : firstPdfPage(whole);
        }
        // A picture that cannot be read or drawn leaves `kind` at its default; it is not tried as
        // text.
        if (!content.image.isNull()) content.kind = Kind::image;
    } else if (bytes->isEmpty() || (readsAsText && type.inherits(QStringLiteral("text/plain")))) {
        content.kind = Kind::text;
        const auto text = decodeText(std::string_view(bytes->constData(), static_cast<std::size_t>(bytes->size())),
                                     truncated);
        content.text = text ? QString::fromStdString(*text) : QString::fromUtf8(*bytes);
    }
    ::close(fd);
    return content;
}

}  // namespace tavrin
