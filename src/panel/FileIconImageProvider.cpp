#include "panel/FileIconImageProvider.h"

#include "panel/IconImageProvider.h"
#include "panel/IconThemeLookup.h"

#include "core/base/RecentlyUsedCache.h"
#include "core/base/StepTrace.h"

#include <QBuffer>
#include <QByteArray>
#include <QFileInfo>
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

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace tavrin {

namespace {

// The picture in `file` read as `format` (any format Qt knows when empty),
// fitted into `size` (aspect kept).
QImage readIconPicture(const QString& file, const QByteArray& format, const QSize& size) {
    QImageReader reader(file, format);
    // Told the format, the reader still asks every image plugin whether it
    // knows the content, loading them all (TIFF, JPEG, MNG... and their
    // libraries: 10-30 ms) on the first PNG icon, while the first rows are
    // drawn.
    if (!format.isEmpty()) reader.setAutoDetectImageFormat(false);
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

// Icon themes hold PNG, SVG (also compressed) and XPM pictures, named by
// their format: read as named, else (a picture named wrongly) as whatever
// its content is.
QImage decodedIcon(const QString& file, const QSize& size) {
    const QByteArray named = QFileInfo(file).suffix().toLower().toLatin1();
    QImage image = readIconPicture(file, named, size);
    if (image.isNull() && !named.isEmpty()) image = readIconPicture(file, {}, size);
    return image;
}

// Loads the picture readers that icon themes use: PNG is Qt's own, SVG a
// plugin. Only that one: asking Qt for every format it reads loads all
// its image plugins (TIFF, WebP, JPEG, MNG...) and their libraries, which
// no icon needs.
void loadIconPictureReaders() {
    QByteArray none;
    QBuffer buffer(&none);
    buffer.open(QIODevice::ReadOnly);
    (void)QImageReader(&buffer, "svg").canRead();
}

class FileIconResponse : public QQuickImageResponse {
public:
    explicit FileIconResponse(QFuture<QImage> future) {
        QObject::connect(&watcher_, &QFutureWatcher<QImage>::finished, this, [this] {
            if (watcher_.future().resultCount() > 0) image_ = watcher_.result();
            traceStep("icon-ready");
            finish();
        });
        watcher_.setFuture(std::move(future));
    }
    QQuickTextureFactory* textureFactory() const override {
        return QQuickTextureFactory::textureFactoryForImage(image_);
    }
    // The row no longer wants the icon (it went, or its engine is going):
    // the load is skipped if it has not started, and the response finishes
    // now, which is when Qt lets go of it (a response that never finished
    // was never deleted, nor the provider it holds).
    void cancel() override {
        watcher_.future().cancel();
        finish();
    }

private:
    void finish() {
        if (finished_) return;
        finished_ = true;
        Q_EMIT finished();
    }

    QFutureWatcher<QImage> watcher_;
    QImage image_;
    bool finished_ = false;
};

}  // namespace

namespace {
// Icons remembered: 64 keys hold at most 64 pictures of 20 KB at the rows'
// 72 pixels, 1.3 MB (unbounded, every icon ever shown stayed). Qt's own
// image cache answers for the rows shown; a picture let go of is read again
// from the theme, on the loader thread.
constexpr std::size_t kRememberedImages = 64;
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

    // Each step below ends the load once the provider is stopped: the one
    // running when it stops is waited for, and its rest is not worth the wait.
    QImage load(const QString& path, bool isFolder, const QSize& size) {
        QString name = FileIconImageProvider::iconNameForPath(path, isFolder);
        if (stopping) return {};
        if (name.isEmpty()) name = entryIconName(path);
        if (stopping) return {};
        return loadNamed(name, isFolder, size);
    }

    QImage loadNamed(const QString& name, bool isFolder, const QSize& size) {
        const QString sizeText = QString::number(size.width()) + QLatin1Char('x') + QString::number(size.height());
        const QString key = name + QLatin1Char(':') + sizeText;
        {
            QMutexLocker lock(&mutex);
            if (const QImage* found = images.find(key)) return *found;
        }
        if (stopping) return {};
        const int pixels = std::max(size.width(), size.height());
        QString file = lookup.find(name, pixels);
        if (file.isEmpty()) file = lookup.find(isFolder ? QStringLiteral("folder") : QStringLiteral("text-x-generic"), pixels);
        // Many names end at the same picture (the generic document): decoded once.
        const QString symbol = isFolder ? QStringLiteral("folder.fill") : QStringLiteral("doc.fill");
        const QString pictureKey = (file.isEmpty() ? QLatin1Char('#') + symbol : file) + QLatin1Char('@') + sizeText;
        QImage image;
        {
            QMutexLocker lock(&mutex);
            if (const QImage* found = images.find(pictureKey)) image = *found;
        }
        if (stopping) return {};
        if (image.isNull() && !file.isEmpty()) image = decodedIcon(file, size);
        // No icon theme on this desktop: our own document or folder symbol.
        if (image.isNull()) image = IconImageProvider::renderSymbol(symbol, QStringLiteral("8e8e93"), size);
        QMutexLocker lock(&mutex);
        images.insert(key, image);
        images.insert(pictureKey, image);
        return image;
    }

    // Starts work on the loader unless the provider is stopped: under
    // `startMutex`, so that no load starts after `stop()` cleared the queue.
    bool startUnlessStopped(std::function<void()> work) {
        QMutexLocker lock(&startMutex);
        if (stopping) return false;
        loader.start(std::move(work));
        return true;
    }

    IconThemeLookup lookup;
    QMutex startMutex;
    std::atomic<bool> stopping = false;
    QMutex mutex;
    QHash<QString, QString> entryIcons;
    // By icon name and size, and by picture file and size: a name and its
    // picture share one image's pixels.
    RecentlyUsedCache<QString, QImage> images{kRememberedImages};
    QThreadPool loader;  // last: its threads end before the rest goes
};

FileIconImageProvider::FileIconImageProvider()
    : state_(std::make_shared<State>(IconThemeLookup::fromApplication())) {}

FileIconImageProvider::~FileIconImageProvider() { stop(); }

void FileIconImageProvider::stop() {
    {
        QMutexLocker lock(&state_->startMutex);
        if (state_->stopping) return;
        state_->stopping = true;
    }
    // The loads not started: their promises go unfinished, so their
    // responses finish without a picture.
    state_->loader.clear();
    if (!state_->loader.waitForDone(stopWaitMilliseconds)) {
        qWarning("lomantis: an icon load did not end within %d ms of the palette's end", stopWaitMilliseconds);
        // Still running (a file that never answers): what it uses is kept
        // for the rest of the program, never destroyed under it, nor by its
        // own thread (a pool cannot wait for itself) when it ends.
        static QMutex keptLock;
        static auto* kept = new std::vector<std::shared_ptr<State>>;
        QMutexLocker lock(&keptLock);
        kept->push_back(state_);
    }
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
    traceStep("icon-request");
    const bool isFolder = id.startsWith(QStringLiteral("d/"));
    const QString path = QUrl::fromPercentEncoding(id.mid(2).toLatin1());
    const QSize size = IconImageProvider::effectiveSize(requestedSize);
    auto promise = std::make_shared<QPromise<QImage>>();
    QFuture<QImage> future = promise->future();
    promise->start();
    const bool started = state_->startUnlessStopped([state = state_, promise, path, isFolder, size] {
        // Skipped when the row no longer wants it (see FileIconResponse::cancel).
        if (!promise->isCanceled()) promise->addResult(state->load(path, isFolder, size));
        promise->finish();
    });
    if (!started) promise->finish();
    return new FileIconResponse(std::move(future));
}

void FileIconImageProvider::prepare() {
    state_->startUnlessStopped([state = state_] {
        state->lookup.prepare();
        if (state->stopping) return;
        // The first file rows' icons, and what reading any icon first
        // loads (the MIME database, the picture readers), ahead of the
        // first file row: they took the first rows' icons ~15-30 ms.
        (void)FileIconImageProvider::iconNameForPath(QStringLiteral("ahead.txt"), false);
        if (state->stopping) return;
        loadIconPictureReaders();
        const QSize size(rowIconPixels, rowIconPixels);
        state->loadNamed(QStringLiteral("folder"), true, size);
        state->loadNamed(QStringLiteral("text-x-generic"), false, size);
        state->loadNamed(QStringLiteral("application-x-executable"), false, size);
    });
}

}  // namespace tavrin
