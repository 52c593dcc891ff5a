/*
 * Finds the picture file for an icon name and pixel size in the icon themes. find() looks in its
 * remembered answers, then searches the configured theme and the fallback theme with their
 * parents, then the unthemed folders. Theme indexes and folder listings are read once per theme by
 * theme() and kept in memory; recheckDirectories() refreshes listings whose folder changed. These
 * helpers take no lock themselves: find() and prepare() hold `mutex_` around them.
 */
#include "panel/IconThemeLookup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QMutexLocker>
#include <QSettings>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <iterator>
#include <string_view>

#include <dirent.h>
#include <sys/stat.h>

namespace tavrin {

namespace {

// The order is the preference within one folder, and the position is the bit in a listing's value:
// a name with .png and .xpm files has 1 | 4 = 5.
const char* const iconThemeExtensions[] = {".png", ".svg", ".xpm"};

// The folder's time of change in nanoseconds; -1 when it is gone.
qint64 iconFolderModified(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) return -1;
    return qint64(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
}

// The icons a theme folder holds: name -> the picture formats found (bit i:
// iconThemeExtensions[i]). Names are read as bytes and decoded as Qt
// decodes file names, the way lookups build their paths.
QHash<QString, quint8> iconFolderListing(const QString& path) {
    QHash<QString, quint8> icons;
    DIR* folder = ::opendir(QFile::encodeName(path).constData());
    if (!folder) return icons;
    while (const dirent* entry = ::readdir(folder)) {
        // Some file systems report no entry type, so unknown entries are kept; findInTheme()
        // checks that the file exists before using it.
        if (entry->d_type != DT_REG && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) continue;
        const std::string_view name(entry->d_name);
        for (quint8 i = 0; i < std::size(iconThemeExtensions); ++i) {
            const std::string_view extension(iconThemeExtensions[i]);
            // The `<=` drops a file named just ".png", which would give an empty icon name.
            if (name.size() <= extension.size() || !name.ends_with(extension)) continue;
            const QByteArray stem(name.data(), qsizetype(name.size() - extension.size()));
            icons[QFile::decodeName(stem)] |= quint8(1u << i);
            break;
        }
    }
    ::closedir(folder);
    return icons;
}

qint64 iconLookupClockMilliseconds() {
    // A steady clock, so setting the system time neither delays nor hastens the next recheck.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// How far a sub-folder's icons are from `size` pixels (0: a match).
int iconDirectoryDistance(int size, int dirSize, int minSize, int maxSize, int threshold, int type) {
    // `type` is a SizeType cast to int, so these numbers must follow that enum. For 72 pixels, a
    // fixed 48 folder is 24 away, and a threshold 48 folder with threshold 2 is 72 - 48 - 2 = 22
    // away.
    switch (type) {
    case 0: return std::abs(dirSize - size);  // fixed
    case 1:                                     // scalable
        if (size < minSize) return minSize - size;
        if (size > maxSize) return size - maxSize;
        return 0;
    default:  // threshold
        if (size < dirSize - threshold) return dirSize - threshold - size;
        if (size > dirSize + threshold) return size - dirSize - threshold;
        return 0;
    }
}

}  // namespace

IconThemeLookup::Settings IconThemeLookup::fromApplication() {
    Settings settings;
    settings.themeName = QIcon::themeName();
    settings.fallbackThemeName = QIcon::fallbackThemeName();
    settings.themeSearchPaths = QIcon::themeSearchPaths();
    settings.pixmapPaths = QIcon::fallbackSearchPaths();
    if (!settings.pixmapPaths.contains(QStringLiteral("/usr/share/pixmaps"))) {
        settings.pixmapPaths.append(QStringLiteral("/usr/share/pixmaps"));
    }
    return settings;
}

// Counting starts at construction, so the first recheck comes no sooner than one full interval
// later.
IconThemeLookup::IconThemeLookup(Settings settings) : settings_(std::move(settings)), lastRecheck_(iconLookupClockMilliseconds()) {
    if (settings_.fallbackThemeName.isEmpty()) settings_.fallbackThemeName = QStringLiteral("hicolor");
}

void IconThemeLookup::prepare() {
    QMutexLocker lock(&mutex_);
    QStringList pending{settings_.themeName, settings_.fallbackThemeName};
    QStringList seen;
    while (!pending.isEmpty()) {
        const QString name = pending.takeFirst();
        // Themes may inherit from each other in a circle or share a parent; `seen` makes the loop
        // end and read each once.
        if (name.isEmpty() || seen.contains(name)) continue;
        seen.append(name);
        pending.append(theme(name).inherits);
    }
}

// The reference points into `themes_`, and reading another theme may move it: copy what is needed
// before the next call. A theme found nowhere is stored empty, so the disk is not searched for it
// again.
const IconThemeLookup::Theme& IconThemeLookup::theme(const QString& name) {
    if (auto found = themes_.constFind(name); found != themes_.constEnd()) return *found;
    Theme theme;
    for (const QString& base : settings_.themeSearchPaths) {
        const QString root = base + QLatin1Char('/') + name;
        const QString index = root + QStringLiteral("/index.theme");
        if (!QFileInfo::exists(index)) continue;
        QSettings file(index, QSettings::IniFormat);
        file.beginGroup(QStringLiteral("Icon Theme"));
        // A theme may be spread over several search paths: the folders of all of them are
        // collected, but the first non-empty Inherits is kept.
        if (theme.inherits.isEmpty()) theme.inherits = file.value(QStringLiteral("Inherits")).toStringList();
        const QStringList directories = file.value(QStringLiteral("Directories")).toStringList();
        file.endGroup();
        for (const QString& directory : directories) {
            const QString path = root + QLatin1Char('/') + directory;
            if (!QFileInfo(path).isDir()) continue;
            file.beginGroup(directory);
            // Folders for scaled displays hold the same icons at more pixels: left out.
            if (file.value(QStringLiteral("Scale"), 1).toInt() != 1) {
                file.endGroup();
                continue;
            }
            Directory entry;
            entry.path = path;
            entry.size = file.value(QStringLiteral("Size"), 0).toInt();
            // With only Size=48 given, both limits are 48, the threshold is 2 and the type is
            // Threshold, so the folder matches 46 to 50 pixels.
            entry.minSize = file.value(QStringLiteral("MinSize"), entry.size).toInt();
            entry.maxSize = file.value(QStringLiteral("MaxSize"), entry.size).toInt();
            entry.threshold = file.value(QStringLiteral("Threshold"), 2).toInt();
            const QString type = file.value(QStringLiteral("Type"), QStringLiteral("Threshold")).toString();
            entry.type = type == QLatin1String("Fixed")      ? SizeType::fixed
                         : type == QLatin1String("Scalable") ? SizeType::scalable
                                                             : SizeType::threshold;
            file.endGroup();
            if (entry.size <= 0) continue;
            // The time is taken before the listing, so a change made in between shows as a
            // different time at the next recheck and the folder is listed again.
            entry.modified = iconFolderModified(path);
            entry.icons = iconFolderListing(path);
            theme.directories.append(std::move(entry));
        }
    }
    return *themes_.insert(name, std::move(theme));
}

QString IconThemeLookup::findInTheme(const QString& themeName, const QString& name, int size, QStringList& visited) {
    // `visited` is shared by the whole recursion, so circular inheritance ends and a common parent
    // is searched once.
    if (themeName.isEmpty() || visited.contains(themeName)) return {};
    visited.append(themeName);
    const Theme& found = theme(themeName);
    QString closest;
    int closestDistance = INT_MAX;
    for (const Directory& directory : found.directories) {
        const int distance = iconDirectoryDistance(size, directory.size, directory.minSize, directory.maxSize,
                                                   directory.threshold, static_cast<int>(directory.type));
        // Tested before the name is looked up, as a folder no closer cannot win; at equal distance
        // the earlier folder stays.
        if (distance >= closestDistance) continue;
        const quint8 formats = directory.icons.value(name);
        if (formats == 0) continue;
        for (quint8 i = 0; i < std::size(iconThemeExtensions); ++i) {
            if ((formats & (1u << i)) == 0) continue;
            // Listed, but a link may lead nowhere.
            const QString file = directory.path + QLatin1Char('/') + name + QLatin1String(iconThemeExtensions[i]);
            if (!QFileInfo::exists(file)) continue;
            if (distance == 0) return file;
            closest = file;
            closestDistance = distance;
            break;
        }
    }
    // An inexact size in this theme goes before an exact one in a parent, which keeps the icons in
    // one style.
    if (!closest.isEmpty()) return closest;
    const QStringList inherits = found.inherits;  // `found` may move as parents are read
    for (const QString& parent : inherits) {
        if (QString file = findInTheme(parent, name, size, visited); !file.isEmpty()) return file;
    }
    return {};
}

QString IconThemeLookup::findUnthemed(const QString& name) const {
    for (const QString& folder : settings_.pixmapPaths) {
        for (const char* extension : iconThemeExtensions) {
            const QString file = folder + QLatin1Char('/') + name + QLatin1String(extension);
            if (QFileInfo::exists(file)) return file;
        }
    }
    return {};
}

void IconThemeLookup::recheckDirectories() {
    const qint64 now = iconLookupClockMilliseconds();
    // Limits the stat calls, one per known folder, to one round per interval however many icons
    // are asked for.
    if (now - lastRecheck_ < settings_.recheckMilliseconds) return;
    lastRecheck_ = now;
    bool changed = false;
    for (Theme& theme : themes_) {
        for (Directory& directory : theme.directories) {
            // A deleted folder gives -1, which differs from its stored time once; its listing then
            // becomes empty.
            const qint64 modified = iconFolderModified(directory.path);
            if (modified == directory.modified) continue;
            directory.modified = modified;
            directory.icons = iconFolderListing(directory.path);
            changed = true;
        }
    }
    // Earlier answers, found or not, may name other files now.
    if (changed) found_.clear();
}

QString IconThemeLookup::find(const QString& name, int size) {
    if (name.isEmpty()) return {};
    if (QDir::isAbsolutePath(name)) return QFileInfo(name).isFile() ? name : QString();
    // A slash would let the name reach outside the folder it is appended to.
    if (name.contains(QLatin1Char('/'))) return {};
    const QString key = name + QLatin1Char('@') + QString::number(size);
    QMutexLocker lock(&mutex_);
    // Comes before the cache is read, because it may clear answers that no longer hold.
    recheckDirectories();
    if (auto cached = found_.constFind(key); cached != found_.constEnd()) return *cached;
    QString file;
    // Drops the last dash part until something is found: "text-x-generic", then "text-x", then
    // "text". Both themes are tried with the longer name before it is shortened. A dash in first
    // place ends the loop, as nothing would be left.
    for (QString stem = name; file.isEmpty() && !stem.isEmpty();) {
        QStringList visited;
        file = findInTheme(settings_.themeName, stem, size, visited);
        if (file.isEmpty()) file = findInTheme(settings_.fallbackThemeName, stem, size, visited);
        const auto dash = stem.lastIndexOf(QLatin1Char('-'));
        stem = dash > 0 ? stem.left(dash) : QString();
    }
    // The unthemed folders are asked for the full name only, not the shortened ones.
    if (file.isEmpty()) file = findUnthemed(name);
    // A failed search is remembered as an empty string, so the next request for that name and size
    // skips the search.
    found_.insert(key, file);
    return file;
}

}  // namespace tavrin
