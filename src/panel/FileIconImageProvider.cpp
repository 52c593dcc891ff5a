#include "panel/FileIconImageProvider.h"

#include "panel/IconImageProvider.h"
#include "panel/IconThemeLookup.h"

#include <QFutureWatcher>
#include <QHash>
#include <QImageReader>
#include <QMimeDatabase>
#include <QMutex>
#include <QMutexLocker>
#include <QPromise>
#include <QSettings>
#include <QThreadPool>
#include <QUrl>

namespace tavrin {

namespace {

// The picture in `file`, fitted into `size` (aspect kept).
QImage decodedIcon(const QString& file, const QSize& size) {
    QImageReader reader(file);
    QSize scaled = reader.size();
    if (scaled.isValid() && !scaled.isEmpty()) {
        scaled.scale(size, Qt::KeepAspectRatio);
        reader.setScaledSize(scaled);
    }
    QImage image = reader.read();
    if (!image.isNull() && (image.width() > size.width() || image.height() > size.height())) {
        image = image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

class FileIconResponse : public QQuickImageResponse {
public:
    explicit FileIconResponse(QFuture<QImage> future) {
        QObject::connect(&watcher_, &QFutureWatcher<QImage>::finished, this, [this] {
            if (watcher_.future().resultCount() > 0) image_ = watcher_.result();
            Q_EMIT finished();
        });
        watcher_.setFuture(std::move(future));
    }
    QQuickTextureFactory* textureFactory() const override {
        return QQuickTextureFactory::textureFactoryForImage(image_);
    }

private:
    QFutureWatcher<QImage> watcher_;
    QImage image_;
};

}  // namespace

struct FileIconImageProvider::State {
    explicit State(IconThemeLookup::Settings settings) : lookup(std::move(settings)) { loader.setMaxThreadCount(1); }

    // The icon name an application entry gives, read once per entry.
    QString entryIconName(const QString& path) {
        {
            QMutexLocker lock(&mutex);
            if (auto found = entryIcons.constFind(path); found != entryIcons.constEnd()) return *found;
        }
        QSettings entry(path, QSettings::IniFormat);
        QString icon = entry.value(QStringLiteral("Desktop Entry/Icon")).toString();
        if (icon.isEmpty()) icon = QStringLiteral("application-x-executable");
        QMutexLocker lock(&mutex);
        entryIcons.insert(path, icon);
        return icon;
    }

    QImage load(const QString& path, bool isFolder, const QSize& size) {
        QString name = FileIconImageProvider::iconNameForPath(path, isFolder);
        if (name.isEmpty()) name = entryIconName(path);
        const QString key = name + QLatin1Char(':') + QString::number(size.width()) + QLatin1Char('x') +
                            QString::number(size.height());
        {
            QMutexLocker lock(&mutex);
            if (auto found = images.constFind(key); found != images.constEnd()) return *found;
        }
        const int pixels = std::max(size.width(), size.height());
        QString file = lookup.find(name, pixels);
        if (file.isEmpty()) file = lookup.find(isFolder ? QStringLiteral("folder") : QStringLiteral("text-x-generic"), pixels);
        QImage image = file.isEmpty() ? QImage() : decodedIcon(file, size);
        // No icon theme on this desktop: our own document or folder symbol.
        if (image.isNull()) {
            image = IconImageProvider::renderSymbol(isFolder ? QStringLiteral("folder.fill") : QStringLiteral("doc.fill"),
                                                    QStringLiteral("8e8e93"), size);
        }
        QMutexLocker lock(&mutex);
        images.insert(key, image);
        return image;
    }

    IconThemeLookup lookup;
    QMutex mutex;
    QHash<QString, QString> entryIcons;
    QHash<QString, QImage> images;
    QThreadPool loader;  // last: its threads end before the rest goes
};

FileIconImageProvider::FileIconImageProvider()
    : state_(std::make_shared<State>(IconThemeLookup::fromApplication())) {}

FileIconImageProvider::~FileIconImageProvider() {
    state_->loader.clear();
    state_->loader.waitForDone();
}

QString FileIconImageProvider::source(const std::string& path, bool isFolder) {
    const QByteArray encoded = QUrl::toPercentEncoding(QString::fromStdString(path));
    return QStringLiteral("image://%1/%2/%3").arg(providerId, isFolder ? "d" : "f", QString::fromLatin1(encoded));
}

QString FileIconImageProvider::iconNameForPath(const QString& path, bool isFolder) {
    if (isFolder) return QStringLiteral("folder");
    if (path.endsWith(QStringLiteral(".desktop"))) return {};
    const QMimeDatabase database;
    return database.mimeTypeForFile(path, QMimeDatabase::MatchExtension).iconName();
}

QQuickImageResponse* FileIconImageProvider::requestImageResponse(const QString& id, const QSize& requestedSize) {
    const bool isFolder = id.startsWith(QStringLiteral("d/"));
    const QString path = QUrl::fromPercentEncoding(id.mid(2).toLatin1());
    const QSize size = IconImageProvider::effectiveSize(requestedSize);
    auto promise = std::make_shared<QPromise<QImage>>();
    QFuture<QImage> future = promise->future();
    promise->start();
    state_->loader.start([state = state_, promise, path, isFolder, size] {
        promise->addResult(state->load(path, isFolder, size));
        promise->finish();
    });
    return new FileIconResponse(std::move(future));
}

void FileIconImageProvider::prepare() {
    state_->loader.start([state = state_] { state->lookup.prepare(); });
}

}  // namespace tavrin
