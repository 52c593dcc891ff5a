#pragma once
// Previews one file of the result list. Where the desktop's previewer runs
// on the session bus (org.gnome.NautilusPreviewer2, the previewer GNOME's
// file manager uses) it is asked to show the file; otherwise a small window
// of our own shows images and the beginning of text files (as plain text).
//
// togglePreview(path): a second request for the file already shown closes
// the preview; a request for another file switches to it. close() ends any
// preview. Main thread only.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QKeyEvent;
class QQuickView;
class QWindow;

namespace tavrin {

class QuickLookController : public QObject {
    Q_OBJECT

public:
    explicit QuickLookController(QObject* parent = nullptr);
    ~QuickLookController() override;

    void togglePreview(const QString& path);
    void close();
    bool isShowing() const;
    // The built-in preview window, when it exists (the palette routes its keys).
    QWindow* previewWindow() const;
    const QString& currentPath() const { return currentPath_; }

    // Keys pressed in the built-in preview window; true consumes them.
    std::function<bool(QKeyEvent*)> keyFilter;

private:
    bool showWithDesktopPreviewer(const QString& path);
    void showBuiltIn(const QString& path);

    QString currentPath_;
    bool desktopPreviewerShowing_ = false;
    std::unique_ptr<QQuickView> window_;
};

}  // namespace tavrin
