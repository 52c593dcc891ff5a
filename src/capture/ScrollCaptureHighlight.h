#pragma once
// The frame around a running scrolling capture: the rest of the screen
// dimmed, a yellow outer line and a white inner one just outside the
// rectangle (orange, and the screen a little darker, while a notice
// shows), and the notice in an orange bubble above or below it. Clicks
// and scrolling pass through everywhere.
//
// X11 reads everything on the screen, our windows included, so the window
// is cut to what lies outside the rectangle and never covers it. Where a
// compositing manager blends translucent windows, the rest of the screen
// is darkened with translucent black; without one a translucent window
// would show solid black, so every other row of pixels is covered with
// black instead, which dims the screen as much while leaving it readable.
// Main thread.

#include "capture/model/CaptureGeometry.h"

#include <QRasterWindow>
#include <QRegion>

#include <optional>

namespace tavrin {

class ScrollCaptureHighlight final : public QRasterWindow {
public:
    enum class Dimming {
        translucent,  // the display blends translucent windows
        rows,         // it does not: every other row black
    };

    ScrollCaptureHighlight(QScreen* screen, const CaptureRect& selection, Dimming dimming);

    // Shown localised; nothing clears it.
    void setNotice(std::optional<QString> notice);
    Dimming dimming() const { return dimming_; }
    // The rectangle left uncovered, in the window's coordinates (whole
    // points, rounded outwards); empty when the selection is off the screen.
    QRect uncovered() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::optional<CaptureRect> visible() const;
    QRectF noticeBubble() const;
    QRegion dimmedRows(const QRect& inside) const;
    void updateMask();

    CaptureRect selection_;
    Dimming dimming_;
    std::optional<QString> notice_;
};

}  // namespace tavrin
