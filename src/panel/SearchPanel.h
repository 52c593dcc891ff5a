#pragma once
// The palette window: frameless, above other windows, without a taskbar
// entry (a tool window), with a transparent surface so the QML view can draw
// its own rounded, bordered panel. Key presses go first to the controller's
// router (`keyFilter`), which may swallow them before the QML items see them.
//
// The window keeps the palette's largest height; the panel (the root item)
// is drawn at its own height from the window's top, so a change of height
// moves no X window: it redraws only what changed instead of resizing,
// exposing and repainting the whole translucent window for every step of
// the animation. The window's shape (`setShownHeight`) leaves out the part
// below the panel, so the desktop shows what lies beneath and clicks there
// go to the window beneath, as outside any other window.
// Main thread only.

#include <QQuickView>

#include <functional>

namespace tavrin {

class SearchPanel : public QQuickView {
    Q_OBJECT

public:
    // Returns true to consume the key.
    using KeyFilter = std::function<bool(QKeyEvent*)>;

    SearchPanel();
    void setKeyFilter(KeyFilter filter) { keyFilter_ = std::move(filter); }

    // The panel's drawn height, at most the window's.
    double panelHeight() const { return panelHeight_; }
    void setPanelHeight(double height);
    // The height of the window's part that is on screen and takes the
    // pointer: from the top, the whole width. At least the panel's height
    // while it grows into it, the panel's height once it is still.
    int shownHeight() const { return shownHeight_; }
    void setShownHeight(int height);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void exposeEvent(QExposeEvent* event) override;

private:
    void applyPanelHeight();
    void applyShape();

    KeyFilter keyFilter_;
    double panelHeight_ = 0;
    int shownHeight_ = 0;
};

}  // namespace tavrin
