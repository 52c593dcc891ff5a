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
// that exist are kept, each with the list of icons it holds (read once, in
// `prepare` or on the first lookup): a lookup is then a few table look-ups
// and one stat for the file it picks, also for a name no theme holds (that
// took a stat per folder and picture format, some thousand for the
// shortened names, ~20 ms). Answers are remembered by name and size. A
// folder whose time of change moved (an icon installed or removed) is read
// again; lookups check the folders at most once per `recheckMilliseconds`.
//
// `fromApplication` reads Qt's settings (theme name and folders) and must run
// on the main thread; everything else is safe from any thread (one lock)
// and reads files, so it belongs on a loader thread.

#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>

namespace tavrin {

class IconThemeLookup {
public:
    struct Settings {
        QString themeName;
        QString fallbackThemeName;    // "hicolor" when empty
        QStringList themeSearchPaths;  // folders holding theme folders
        QStringList pixmapPaths;       // folders of unthemed pictures
        int recheckMilliseconds = 5000;  // how often the folders' times of change are looked at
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
        QHash<QString, quint8> icons;  // icon name -> picture formats held (bits, in the order they are preferred)
        qint64 modified = 0;           // the folder's time of change when it was read (ns)
    };
    struct Theme {
        QVector<Directory> directories;
        QStringList inherits;
    };

    const Theme& theme(const QString& name);  // callers hold mutex_
    QString findInTheme(const QString& themeName, const QString& name, int size, QStringList& visited);
    QString findUnthemed(const QString& name) const;
    void recheckDirectories();  // callers hold mutex_

    Settings settings_;
    QMutex mutex_;
    QHash<QString, Theme> themes_;
    QHash<QString, QString> found_;  // "name@size" -> file (empty: none)
    qint64 lastRecheck_ = 0;         // steady clock, ms
};

}  // namespace tavrin
