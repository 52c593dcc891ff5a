/*
 * Draws bundled SVG symbols in a requested colour and size for image URLs. symbolSource() builds
 * the URL, requestImage() takes its id apart, and symbolImage() answers from a cache or calls
 * renderSymbol(), which is static and leaves the cache alone.
 */
#include "panel/IconImageProvider.h"

#include "panel/SymbolCatalog.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QMutexLocker>

namespace tavrin {

namespace {

constexpr int defaultIconSize = 64;

}  // namespace

IconImageProvider::IconImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QString IconImageProvider::symbolSource(const std::string& symbol, const QString& colorName) {
    QString color = colorName;
    // A '#' would start the URL's fragment and cut the colour off the id; renderSymbol() puts it
    // back.
    color.remove('#');
    return QStringLiteral("image://%1/symbol/%2/%3").arg(providerId, QString::fromStdString(symbol), color);
}

QSize IconImageProvider::effectiveSize(const QSize& requested) {
    return requested.isValid() && !requested.isEmpty() ? requested : QSize(defaultIconSize, defaultIconSize);
}

QImage IconImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    const QSize wanted = effectiveSize(requestedSize);
    QImage image;
    if (id.startsWith(QStringLiteral("symbol/"))) {
        const QStringList parts = id.split('/');
        // value() gives an empty string for a missing part, so a short id such as "symbol/x" does
        // not read past the list.
        image = symbolImage(parts.value(1), parts.value(2), wanted);
    }
    if (size) *size = image.size();
    return image;
}

QImage IconImageProvider::renderSymbol(const QString& name, const QString& color, const QSize& size) {
    QFile file(QStringLiteral(":/panel/symbols/%1").arg(QString::fromStdString(symbolFileName(name.toStdString()))));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QByteArray svg = file.readAll();
    svg.replace("currentColor", ("#" + color).toLatin1());
    QBuffer buffer(&svg);
    QImageReader reader(&buffer, "svg");
    reader.setScaledSize(size);
    return reader.read();
}

QImage IconImageProvider::symbolImage(const QString& name, const QString& color, const QSize& size) {
    const QString key = QStringLiteral("s:%1:%2:%3x%4").arg(name, color).arg(size.width()).arg(size.height());
    // Held while drawing too, so two threads asking for the same symbol draw it once. A null image
    // is cached like any other.
    QMutexLocker lock(&mutex_);
    if (auto found = cache_.constFind(key); found != cache_.constEnd()) return *found;
    QImage image = renderSymbol(name, color, size);
    cache_.insert(key, image);
    return image;
}

}  // namespace tavrin
