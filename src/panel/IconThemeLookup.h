#pragma once
// Finds an icon's file in the desktop's icon theme, by the freedesktop icon
// theme rules, in our own code so that it can run on a loader thread: Qt's
// own theme lookup (QIcon::fromTheme) keeps process-wide caches that only
// the main thread may use.
//
// A theme is a folder named after it under each of the icon folders
// ($XDG_DATA_DIRS/icons, ~/.local/share/icons, ~/.icons...); its
// "index.theme" lists its sub-folders with the size they hold (Fixed,
// Scalable between MinSize and MaxSize, or Threshold around Size) and the
// themes it inherits from. An icon is looked for in the theme, then in the
// themes it inherits, then in "hicolor": in each theme first in a sub-folder
// whose size matches, else in the one of the closest size; PNG before SVG
// before XPM. A name not found anywhere is tried without its last "-part"
// ("text-x-python" then "text-x"), then among the unthemed pictures
// (/usr/share/pixmaps). An absolute path names its file directly.
//
// Cost: each theme's index is read once, and of its sub-folders only those
// that exist are kept (one stat per candidate file afterwards: a few hundred
// for a name no theme holds). Answers are remembered by name and size.
//
// `fromApplication` reads Qt's settings (theme name and folders) and must run
// on the main thread; everything else is safe from any thread (one lock)
// and reads files, so it belongs on a loader thread.

#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVector>

namespace tavrin {

class IconThemeLookup {
public:
    struct Settings {
        QString themeName;
        QString fallbackThemeName;    // "hicolor" when empty
        QStringList themeSearchPaths;  // folders holding theme folders
        QStringList pixmapPaths;       // folders of unthemed pictures
    };

    // Qt's icon theme settings for this desktop. Main thread only.
    static Settings fromApplication();

    explicit IconThemeLookup(Settings settings);

    // The file of icon `name` best fitting `size` pixels; empty when no
    // theme and no picture folder holds it. Any thread; reads the disk.
    QString find(const QString& name, int size);
    // Reads the indexes of the theme and the themes it inherits ahead.
    void prepare();

private:
    enum class SizeType { fixed, scalable, threshold };
    struct Directory {
        QString path;  // absolute, existing
        int size = 0;
        int minSize = 0;
        int maxSize = 0;
        int threshold = 2;
        SizeType type = SizeType::threshold;
    };
    struct Theme {
        QVector<Directory> directories;
        QStringList inherits;
    };

    const Theme& theme(const QString& name);  // callers hold mutex_
    QString findInTheme(const QString& themeName, const QString& name, int size, QStringList& visited);
    QString findUnthemed(const QString& name) const;

    Settings settings_;
    QMutex mutex_;
    QHash<QString, Theme> themes_;
    QHash<QString, QString> found_;  // "name@size" -> file (empty: none)
};

}  // namespace tavrin
