#pragma once
// The frame around a running scrolling capture: a yellow outer line and a
// white inner one just outside the rectangle (orange while a notice shows),
// and the notice in an orange bubble above or below it. The window covers
// the screen but is cut to what it draws, so it never lies over the
// rectangle (X11 would read it into the frames) and clicks and scrolling
// pass through everywhere. Main thread.

#include "capture/model/CaptureGeometry.h"

#include <QRasterWindow>

#include <optional>

namespace tavrin {

class ScrollCaptureHighlight final : public QRasterWindow {
public:
    ScrollCaptureHighlight(QScreen* screen, const CaptureRect& selection);

    // Shown localised; nothing clears it.
    void setNotice(std::optional<QString> notice);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<CaptureRect> visible() const;
    QRectF noticeBubble() const;
    void updateMask();

    CaptureRect selection_;
    std::optional<QString> notice_;
};

}  // namespace tavrin
