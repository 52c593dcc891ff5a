#pragma once
// The icons of files, folders and applications in the result rows, loaded
// off the main thread:
//   image://fileicon/<d|f>/<percent-encoded path>
// d: a folder. A file's icon is chosen by its MIME type as guessed from the
// name only (the file is never opened); an application entry (".desktop")
// names its icon in its Icon= key. The icon comes from the icon theme
// (IconThemeLookup), else the generic document or folder icon, else our
// own document or folder symbol.
//
// Qt asks for the image on its image reader thread; the work (reading the
// entry, the theme lookup, decoding the picture) runs on one loader thread
// of this provider, so a row's first icon never holds the frame that draws
// the list: the row is drawn with an empty icon of the same size and the
// icon follows when it is read (a frame later). Qt's own image cache then
// answers at once while the row stays; ours remembers the icons used most
// recently (by icon name and size, and each picture decoded, by file and
// size; a bounded number) and each entry's icon name.
//
// Construct on the main thread (it reads Qt's icon theme settings).
//
// Qt keeps the provider while a response of its is alive, and leaves the
// responses still loading when its engine goes (they and the provider are
// never deleted): the provider's own end is no time to end its work. Its
// owner calls `stop()` before the engine goes, so that no icon code runs
// on the loader thread while the program ends.

#include <QQuickAsyncImageProvider>
#include <QString>

#include <memory>
#include <string>

namespace tavrin {

class FileIconImageProvider : public QQuickAsyncImageProvider {
public:
    static constexpr const char* providerId = "fileicon";
    // The size a result row asks its icon in (36 points, drawn at twice that).
    static constexpr int rowIconPixels = 72;

    FileIconImageProvider();
    ~FileIconImageProvider() override;

    static QString source(const std::string& path, bool isFolder);
    // The theme icon name for a file path, from its name alone (empty for
    // an application entry, whose icon its file names).
    static QString iconNameForPath(const QString& path, bool isFolder);

    QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requestedSize) override;
    // Reads the icon theme's indexes and decodes the generic folder, document
    // and program icons on the loader thread, ahead of the first icon.
    void prepare();
    // Ends the icon work for good: the loads not started are dropped (their
    // responses finish without a picture), the one running stops at its
    // next step and is waited for, at most `stopWaitMilliseconds`; later
    // requests finish at once without a picture. Main thread; called again,
    // it does nothing more.
    void stop();
    // Far beyond one icon's work (an entry, a theme index, a small picture,
    // local files all), on a loaded machine under the sanitizers.
    static constexpr int stopWaitMilliseconds = 10000;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace tavrin
