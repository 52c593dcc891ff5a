#pragma once
// The selection overlay: a borderless window over one whole screen, above
// every other window, that shows the screen as it was when the capture
// began, dimmed, and lets the user drag out the rectangle to capture. Once
// the mouse is released the rectangle stays with three buttons under a
// hint. It only reports: the rectangle and the chosen action, or a
// cancellation (Escape, the cancel button, a drag too short). It takes the
// keyboard and the pointer while it is shown, so Escape always reaches it.
//
// The screen is drawn from a still image rather than seen through a
// translucent window, so it looks the same with or without a compositing
// manager. Main thread.

#include "capture/model/ScreenSelection.h"

#include <QFont>
#include <QImage>
#include <QRasterWindow>

#include <functional>
#include <array>
#include <string>

namespace tavrin {

class AppLocalization;

class ScreenSelectionWindow final : public QRasterWindow {
public:
    using Completion = std::function<void(const CaptureRect&, ScreenSelectionPurpose)>;

    // `background` is the screen's image (any size; drawn over the window).
    ScreenSelectionWindow(QScreen* screen, QImage background, ScreenSelectionPurpose purpose,
                          const AppLocalization& localization, Completion onComplete, std::function<void()> onCancel);

    // Where the buttons are while the selection is armed.
    ScreenSelectionButtons buttons() const;
    // The buttons' titles in their order, and the font they are drawn in.
    std::array<QString, 3> buttonTitles() const { return {scrollTitle_, stillTitle_, cancelTitle_}; }
    static QFont buttonFont();
    const ScreenSelectionState& state() const { return state_; }
    // The screen as it was when the overlay opened (tests).
    const QImage& background() const { return background_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void exposeEvent(QExposeEvent* event) override;

private:
    void react(const ScreenSelectionState::Reaction& reaction);
    CaptureRect bubble() const;
    QString hintText() const;

    QImage background_;
    ScreenSelectionState state_;
    Completion onComplete_;
    std::function<void()> onCancel_;
    QString dragHint_, armedHint_, scrollingHint_, scrollTitle_, stillTitle_, cancelTitle_;
    bool grabbed_ = false;
};

}  // namespace tavrin
