#pragma once
// The palette window: frameless, above other windows, without a taskbar
// entry (a tool window), with a transparent surface so the QML view can draw
// its own rounded, bordered panel. Key presses go first to the controller's
// router (`keyFilter`), which may swallow them before the QML items see them.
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

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    KeyFilter keyFilter_;
};

}  // namespace tavrin
