#pragma once
// Previews one file of the result list. Where the desktop's previewer runs
// on the session bus (org.gnome.NautilusPreviewer2, the previewer GNOME's
// file manager uses) it is asked to show the file; otherwise a small window
// of our own shows images and the beginning of text files (as plain text).
//
// togglePreview(path): a second request for the file already shown closes
// the preview; a request for another file switches to it. close() ends any
// preview. Main thread only.
//
// The built-in window opens at once and its content is read on a worker
// thread (PreviewContent.h: regular files only, bounded), so a FIFO or a slow
// network path never holds the palette; a late answer for a file no longer
// asked for is dropped. When the user closes the desktop's previewer (or it
// goes away), the preview ends and `onDesktopPreviewerClosed` runs.
//
// The built-in window shows what PreviewContent found: text, an image (or a
// PDF's first page), a folder's first entries, or a card of the file's icon,
// kind, size and dates, all in the interface language. The kind is the one
// the file details card shows (fileKindDescription, found on the worker
// thread through `fileTypes`): the desktop's words for the type, else the
// name's extension ("ZIP 文件"), else "二进制文件" or "文件", never a type's
// raw name.

#include "platform/files/FileTypeDescriber.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QDBusServiceWatcher;
class QThreadPool;
class QKeyEvent;
class QQuickView;
class QWindow;

namespace tavrin {

struct PreviewContent;
class PreviewImageProvider;

class QuickLookController : public QObject {
    Q_OBJECT

public:
    explicit QuickLookController(QObject* parent = nullptr);
    ~QuickLookController() override;

    void togglePreview(const QString& path);
    void close();
    bool isShowing() const;
    // The desktop's previewer, another program, shows the file (and has the keyboard).
    bool isShowingInDesktopPreviewer() const { return isShowing() && desktopPreviewerShowing_; }
    // The built-in preview window, when it exists (the palette routes its keys).
    QWindow* previewWindow() const;
    const QString& currentPath() const { return currentPath_; }

    // Keys pressed in the built-in preview window; true consumes them.
    std::function<bool(QKeyEvent*)> keyFilter;
    // The text shown when a path cannot be previewed (a Chinese text, localised).
    std::function<QString(const std::string&)> localize;
    // The interface language's tag, for the dates of the card ("zh-Hans" without it).
    std::function<std::string()> language;
    // The desktop's previewer was closed by the user or went away.
    std::function<void()> onDesktopPreviewerClosed;
    // Finds a file's type and the desktop's words for it; used on a worker
    // thread. Without it the card names the kind by the extension alone.
    std::shared_ptr<const platform::FileTypeDescriber> fileTypes;
    // The kind in the interface language (fileTypeText); the kind as found
    // without it.
    std::function<QString(const std::string&)> localizeKind;

    // For tests: the built-in content currently shown.
    const QString& shownText() const { return shownText_; }
    const QImage& shownImage() const { return shownImage_; }
    // "text", "image", "folder" or "card".
    const QString& shownKind() const { return shownKind_; }
    // The folder's entries or the card's facts ("label: value"), one a line.
    const QString& shownDetails() const { return shownDetails_; }

Q_SIGNALS:
    void builtInContentShown();

private Q_SLOTS:
    void previewerPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    bool showWithDesktopPreviewer(const QString& path);
    void followDesktopPreviewer();
    void desktopPreviewerClosed();
    void showBuiltIn(const QString& path);
    void present(std::uint64_t generation, const PreviewContent& content, const std::string& kind);
    QVariantList cardFacts(const PreviewContent& content, const std::string& kind) const;

    QString currentPath_;
    bool desktopPreviewerShowing_ = false;
    bool followingPreviewer_ = false;
    std::uint64_t generation_ = 0;
    QString shownText_;
    QImage shownImage_;
    QString shownKind_;
    QString shownDetails_;
    std::unique_ptr<QQuickView> window_;
    PreviewImageProvider* imageProvider_ = nullptr;  // owned by the window's engine
    std::unique_ptr<QDBusServiceWatcher> previewerWatcher_;
    // Reads the shown file's content and kind; ends with the controller (a
    // read uses the MIME database, which the program's end destroys). Last:
    // it goes first.
    std::unique_ptr<QThreadPool> readers_;
};

}  // namespace tavrin
