#include "panel/IconImageProvider.h"

#include "panel/SymbolCatalog.h"

#include <QBuffer>
#include <QFile>
#include <QIcon>
#include <QImageReader>
#include <QMimeDatabase>
#include <QMutexLocker>
#include <QSettings>
#include <QUrl>

namespace tavrin {

namespace {

constexpr int defaultIconSize = 64;

QSize effectiveSize(const QSize& requested) {
    return requested.isValid() && !requested.isEmpty() ? requested : QSize(defaultIconSize, defaultIconSize);
}

// The Icon= name of a desktop entry, read as a key file (no program runs).
QString desktopEntryIconName(const QString& path) {
    QSettings entry(path, QSettings::IniFormat);
    const QString icon = entry.value("Desktop Entry/Icon").toString();
    return icon.isEmpty() ? QStringLiteral("application-x-executable") : icon;
}

}  // namespace

IconImageProvider::IconImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QString IconImageProvider::symbolSource(const std::string& symbol, const QString& colorName) {
    QString color = colorName;
    color.remove('#');
    return QStringLiteral("image://%1/symbol/%2/%3").arg(providerId, QString::fromStdString(symbol), color);
}

QString IconImageProvider::fileIconSource(const std::string& path, bool isFolder) {
    const QByteArray encoded = QUrl::toPercentEncoding(QString::fromStdString(path));
    return QStringLiteral("image://%1/file/%2/%3").arg(providerId, isFolder ? "d" : "f", QString::fromLatin1(encoded));
}

QString IconImageProvider::iconNameForPath(const QString& path, bool isFolder) {
    if (isFolder) return QStringLiteral("folder");
    if (path.endsWith(QStringLiteral(".desktop"))) return {};
    const QMimeDatabase database;
    return database.mimeTypeForFile(path, QMimeDatabase::MatchExtension).iconName();
}

QImage IconImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    const QSize wanted = effectiveSize(requestedSize);
    QImage image;
    if (id.startsWith(QStringLiteral("symbol/"))) {
        const QStringList parts = id.split('/');
        image = symbolImage(parts.value(1), parts.value(2), wanted);
    } else if (id.startsWith(QStringLiteral("file/"))) {
        const bool isFolder = id.mid(5, 1) == QStringLiteral("d");
        image = fileImage(QUrl::fromPercentEncoding(id.mid(7).toLatin1()), isFolder, wanted);
    }
    if (size) *size = image.size();
    return image;
}

void IconImageProvider::prepareThemeLookup() {
    (void)QIcon::fromTheme(QStringLiteral("text-x-generic")).pixmap(QSize(defaultIconSize, defaultIconSize));
}

QImage IconImageProvider::symbolImage(const QString& name, const QString& color, const QSize& size) {
    const QString key = QStringLiteral("s:%1:%2:%3x%4").arg(name, color).arg(size.width()).arg(size.height());
    QMutexLocker lock(&mutex_);
    if (auto found = cache_.constFind(key); found != cache_.constEnd()) return *found;
    QFile file(QStringLiteral(":/panel/symbols/%1").arg(QString::fromStdString(symbolFileName(name.toStdString()))));
    QImage image;
    if (file.open(QIODevice::ReadOnly)) {
        QByteArray svg = file.readAll();
        svg.replace("currentColor", ("#" + color).toLatin1());
        QBuffer buffer(&svg);
        QImageReader reader(&buffer, "svg");
        reader.setScaledSize(size);
        image = reader.read();
    }
    cache_.insert(key, image);
    return image;
}

QImage IconImageProvider::fileImage(const QString& path, bool isFolder, const QSize& size) {
    QString iconName = iconNameForPath(path, isFolder);
    if (iconName.isEmpty()) iconName = desktopEntryIconName(path);
    const QString key = QStringLiteral("f:%1:%2x%3").arg(iconName).arg(size.width()).arg(size.height());
    QMutexLocker lock(&mutex_);
    if (auto found = cache_.constFind(key); found != cache_.constEnd()) return *found;
    QIcon icon = QIcon::fromTheme(iconName);
    if (icon.isNull()) icon = QIcon::fromTheme(isFolder ? "folder" : "text-x-generic");
    QImage image = icon.pixmap(size).toImage();
    if (image.isNull()) {
        // No icon theme on this desktop: our own document or folder symbol.
        lock.unlock();
        return symbolImage(isFolder ? QStringLiteral("folder.fill") : QStringLiteral("doc.fill"), QStringLiteral("8e8e93"), size);
    }
    cache_.insert(key, image);
    return image;
}

}  // namespace tavrin
