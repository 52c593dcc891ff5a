#pragma once
// Images for the palette's and the settings' QML views:
//   image://palette/symbol/<name>/<rrggbb>  a bundled symbol (SymbolCatalog)
//                                           drawn in that colour
// Images are cached by symbol, colour and size. The icons of files and
// applications in the result rows come from FileIconImageProvider.
//
// Synchronous: the Images that show symbols are not asynchronous, so Qt
// calls requestImage on the main thread, and a symbol is drawn in the same
// frame as the item that shows it (a bundled SVG of a few hundred bytes).

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QQuickImageProvider>
#include <QString>

#include <string>

namespace tavrin {

class IconImageProvider : public QQuickImageProvider {
public:
    static constexpr const char* providerId = "palette";

    IconImageProvider();

    static QString symbolSource(const std::string& symbol, const QString& colorName);
    // The size Qt asked for, or the default when it asked for none.
    static QSize effectiveSize(const QSize& requested);
    // Symbol `name` drawn in `color` ("rrggbb") at `size`; a null image for
    // an unknown symbol. Any thread.
    static QImage renderSymbol(const QString& name, const QString& color, const QSize& size);

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

private:
    QImage symbolImage(const QString& name, const QString& color, const QSize& size);

    QMutex mutex_;
    QHash<QString, QImage> cache_;
};

}  // namespace tavrin
