#include "panel/PreviewContent.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tavrin {
namespace {

// Up to `limit` bytes from the start of an open file.
std::optional<QByteArray> readUpTo(int fd, std::int64_t limit) {
    QByteArray bytes;
    bytes.resize(static_cast<qsizetype>(limit));
    qsizetype filled = 0;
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

PreviewContent failed(platform::FileError error) { return PreviewContent{{}, {}, error}; }

// Whether the file's first bytes name an image format Qt reads.
bool isImage(QByteArray& head) {
    QBuffer buffer(&head);
    buffer.open(QIODevice::ReadOnly);
    return !QImageReader::imageFormat(&buffer).isEmpty();
}

}  // namespace

PreviewContent PreviewContent::read(const QString& path) {
    const QByteArray native = path.toLocal8Bit();
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return failed(platform::fileErrorFromErrno(errno));
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return failed(platform::FileError::notRegularFile);
    }
    auto bytes = readUpTo(fd, textByteLimit);
    PreviewContent content;
    if (bytes && info.st_size <= imageByteLimit && isImage(*bytes)) {
        if (const auto rest = readUpTo(fd, imageByteLimit - bytes->size())) {
            bytes->append(*rest);
            content.image = QImage::fromData(*bytes);
        }
    }
    ::close(fd);
    if (!bytes) return failed(platform::FileError::ioFailure);
    if (content.image.isNull()) content.text = QString::fromUtf8(bytes->left(static_cast<qsizetype>(textByteLimit)));
    return content;
}

}  // namespace tavrin
