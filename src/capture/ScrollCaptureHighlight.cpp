/*
 * Lays an input-transparent window over a whole screen and cuts its shape so that the selected
 * rectangle stays bare. The constructor, a resize and a changed notice each rebuild the mask, and
 * painting then fills what the mask lets through. Both steps take their geometry from the
 * selection clipped to the window and from the same bubble calculation, so shape and picture
 * agree. In rows mode the mask itself does the dimming, while the paint is plain opaque black.
 */
#include "capture/ScrollCaptureHighlight.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QSurfaceFormat>

#include <vector>

namespace tavrin {

namespace {

constexpr double outerOffset = 7;   // the yellow line's middle, outside the rectangle
constexpr double outerWidth = 8;
// The white line covers 2 to 4 points outside the rectangle and the coloured one 3 to 11; where
// they overlap, the white shows because it is drawn second.
constexpr double innerOffset = 3;
constexpr double innerWidth = 2;

// Measuring the bubble and drawing its text must use this same font, or the text would not fit the
// bubble.
QFont noticeFont() {
    QFont font = QGuiApplication::font();
    font.setPixelSize(16);
    font.setWeight(QFont::DemiBold);
    return font;
}

QRectF toQt(const CaptureRect& r) { return {r.x, r.y, r.width, r.height}; }

}  // namespace

ScrollCaptureHighlight::ScrollCaptureHighlight(QScreen* screen, const CaptureRect& selection, Dimming dimming)
    : selection_(selection), dimming_(dimming) {
    setScreen(screen);
    setFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::BypassWindowManagerHint | Qt::Tool |
             Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
    if (dimming_ == Dimming::translucent) {
        QSurfaceFormat withAlpha = format();
        withAlpha.setAlphaBufferSize(8);
        setFormat(withAlpha);
    }
    setGeometry(screen->geometry());
    updateMask();
}

QRect ScrollCaptureHighlight::uncovered() const {
    const auto shown = visible();
    return shown ? toQt(*shown).toAlignedRect() : QRect();
}

// The window has the screen's geometry, so the selection's screen coordinates serve as window
// coordinates without a shift.
std::optional<CaptureRect> ScrollCaptureHighlight::visible() const {
    return selection_.intersected({0, 0, double(width()), double(height())});
}

QRectF ScrollCaptureHighlight::noticeBubble() const {
    const auto shown = visible();
    if (!notice_ || !shown) return {};
    const QFontMetricsF metrics(noticeFont());
    // A 300-point rectangle gives a text width of 272; narrow ones get at least 160 and wide ones
    // at most 420.
    const double maximum = std::clamp(shown->width - 28, 160.0, 420.0);
    const QRectF text = metrics.boundingRect(QRectF(0, 0, maximum, 80), Qt::AlignHCenter | Qt::TextWordWrap, *notice_);
    // The 16 and 28 are the margins, 8 above and below and 14 at each side, that paintEvent()
    // takes off again.
    const double bubbleHeight = text.height() + 16;
    const double bubbleWidth = text.width() + 28;
    // Above the frame, or below it where there is no room above.
    double y = shown->y - outerOffset - outerWidth / 2 - 12 - bubbleHeight;
    // With the rectangle at y 30 and a bubble 40 high, y is 30 - 7 - 4 - 12 - 40 = -33, so the
    // bubble goes 23 points below the bottom edge instead.
    if (y < 8) y = shown->bottom() + outerOffset + outerWidth / 2 + 12;
    return QRectF(shown->midX() - bubbleWidth / 2, y, bubbleWidth, bubbleHeight).toAlignedRect();
}

// Every other row of the window outside `inside`, as one banded region.
QRegion ScrollCaptureHighlight::dimmedRows(const QRect& inside) const {
    std::vector<QRect> rows;
    rows.reserve(std::size_t(height()) + 2);
    for (int y = 0; y < height(); y += 2) {
        if (y < inside.top() || y > inside.bottom()) {
            rows.emplace_back(0, y, width(), 1);
            continue;
        }
        if (inside.left() > 0) rows.emplace_back(0, y, inside.left(), 1);
        // QRect's right() is the last column inside, hence the + 1 to reach the first one outside.
        if (inside.right() + 1 < width()) rows.emplace_back(inside.right() + 1, y, width() - inside.right() - 1, 1);
    }
    QRegion region;
    // setRects() needs rectangles sorted by row, then column, without overlaps; the loop produces
    // them in that order.
    region.setRects(rows.data(), int(rows.size()));
    return region;
}

void ScrollCaptureHighlight::updateMask() {
    const QRect inside = uncovered();
    if (inside.isEmpty()) {
        // An empty region would remove the mask altogether, so one corner pixel stands for
        // "nothing to show".
        setMask(QRegion(0, 0, 1, 1));
        return;
    }
    const QRegion everything(0, 0, width(), height());
    QRegion region;
    if (dimming_ == Dimming::translucent) {
        region = everything.subtracted(QRegion(inside));
    } else {
        // The two lines whole; the gap between the inner one and the
        // rectangle is dimmed like the rest.
        const QRect frame = toQt(visible()->grown(outerOffset + outerWidth / 2 + 1)).toAlignedRect();
        // The frame is cut 12 points out (7 + 4 + 1, one to spare for soft edges), the gap 2
        // points out, where the white line begins.
        const QRect gap = toQt(visible()->grown(innerOffset - innerWidth / 2)).toAlignedRect();
        region = dimmedRows(inside).united(QRegion(frame).subtracted(QRegion(gap)));
        // Without this the bubble would be striped like the dimmed rows.
        if (notice_) region = region.united(noticeBubble().toAlignedRect());
        region = region.intersected(everything);
    }
    setMask(region);
}

void ScrollCaptureHighlight::resizeEvent(QResizeEvent* event) {
    QRasterWindow::resizeEvent(event);
    updateMask();
}

void ScrollCaptureHighlight::setNotice(std::optional<QString> notice) {
    if (notice == notice_) return;
    notice_ = std::move(notice);
    // The bubble is part of the shape in rows mode, so the mask has to follow the notice before
    // the repaint.
    updateMask();
    update();
}

void ScrollCaptureHighlight::paintEvent(QPaintEvent*) {
    const auto shown = visible();
    if (!shown) return;
    QPainter painter(this);
    // The dimming: translucent black, or solid black that the window's
    // shape leaves on every other row only.
    const QRect inside = uncovered();
    QPainterPath outside;
    // Odd-even filling leaves the inner rectangle a hole, since it lies inside both outlines.
    outside.setFillRule(Qt::OddEvenFill);
    outside.addRect(QRectF(0, 0, width(), height()));
    outside.addRect(QRectF(inside));
    // Source mode replaces colour and alpha instead of blending, so repeated paints do not add up
    // to a darker screen.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRectF(inside), Qt::transparent);
    const int alpha = dimming_ == Dimming::rows ? 255 : notice_ ? 140 : 115;  // 0.55, 0.45
    painter.fillPath(outside, QColor(0, 0, 0, alpha));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(notice_ ? QColor(255, 149, 0) : QColor(255, 204, 0), outerWidth));
    painter.drawRect(toQt(shown->grown(outerOffset)));
    painter.setPen(QPen(Qt::white, innerWidth));
    painter.drawRect(toQt(shown->grown(innerOffset)));
    if (!notice_) return;
    const QRectF bubble = noticeBubble();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 149, 0));
    painter.drawRoundedRect(bubble, 10, 10);
    painter.setFont(noticeFont());
    painter.setPen(Qt::black);
    painter.drawText(bubble.adjusted(14, 8, -14, -8), Qt::AlignHCenter | Qt::TextWordWrap, *notice_);
}

}  // namespace tavrin
