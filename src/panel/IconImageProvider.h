#pragma once
// Images for the palette's QML views, under two addresses:
//   image://palette/symbol/<name>/<rrggbb>  a bundled symbol (SymbolCatalog)
//                                           drawn in that colour
//   image://palette/file/<d|f>/<percent-encoded path>  the icon (d: a folder) of a file, chosen
//                                           by its MIME type as guessed from
//                                           the name only (the file is never
//                                           opened), from the icon theme;
//                                           application entries (".desktop")
//                                           use their Icon= name
// Images are cached by what decides them (symbol and colour; MIME icon
// name; application icon name) and size, so a list of many files of one
// type loads one icon.
//
// Qt calls requestImage on its image loading threads; the caches are guarded.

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
    static QString fileIconSource(const std::string& path, bool isFolder);
    // The theme icon name for a file path, from its name alone.
    static QString iconNameForPath(const QString& path, bool isFolder);

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
    // Reads the icon theme ahead (its index and folders), which the first
    // themed icon otherwise waits for: tens of ms. Main thread.
    static void prepareThemeLookup();

private:
    QImage symbolImage(const QString& name, const QString& color, const QSize& size);
    QImage fileImage(const QString& path, bool isFolder, const QSize& size);

    QMutex mutex_;
    QHash<QString, QImage> cache_;
};

}  // namespace tavrin
