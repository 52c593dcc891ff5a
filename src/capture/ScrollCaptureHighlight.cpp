#include "capture/ScrollCaptureHighlight.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QRegion>
#include <QScreen>

namespace tavrin {

namespace {

constexpr double outerOffset = 7;   // the yellow line's middle, outside the rectangle
constexpr double outerWidth = 8;
constexpr double innerOffset = 3;
constexpr double innerWidth = 2;

QFont noticeFont() {
    QFont font = QGuiApplication::font();
    font.setPixelSize(16);
    font.setWeight(QFont::DemiBold);
    return font;
}

QRectF toQt(const CaptureRect& r) { return {r.x, r.y, r.width, r.height}; }

}  // namespace

ScrollCaptureHighlight::ScrollCaptureHighlight(QScreen* screen, const CaptureRect& selection) : selection_(selection) {
    setScreen(screen);
    setFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::BypassWindowManagerHint | Qt::Tool |
             Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
    setGeometry(screen->geometry());
    updateMask();
}

std::optional<CaptureRect> ScrollCaptureHighlight::visible() const {
    return selection_.intersected({0, 0, double(width()), double(height())});
}

QRectF ScrollCaptureHighlight::noticeBubble() const {
    const auto shown = visible();
    if (!notice_ || !shown) return {};
    const QFontMetricsF metrics(noticeFont());
    const double maximum = std::clamp(shown->width - 28, 160.0, 420.0);
    const QRectF text = metrics.boundingRect(QRectF(0, 0, maximum, 80), Qt::AlignHCenter | Qt::TextWordWrap, *notice_);
    const double bubbleHeight = text.height() + 16;
    const double bubbleWidth = text.width() + 28;
    // Above the frame, or below it where there is no room above.
    double y = shown->y - outerOffset - outerWidth / 2 - 12 - bubbleHeight;
    if (y < 8) y = shown->bottom() + outerOffset + outerWidth / 2 + 12;
    return QRectF(shown->midX() - bubbleWidth / 2, y, bubbleWidth, bubbleHeight).toAlignedRect();
}

void ScrollCaptureHighlight::updateMask() {
    const auto shown = visible();
    if (!shown) {
        setMask(QRegion(0, 0, 1, 1));
        return;
    }
    const QRect outside = toQt(shown->grown(outerOffset + outerWidth / 2 + 1)).toAlignedRect();
    const QRect inside = toQt(*shown).toAlignedRect();
    QRegion region = QRegion(outside).subtracted(QRegion(inside));
    if (notice_) region = region.united(noticeBubble().toAlignedRect());
    setMask(region);
}

void ScrollCaptureHighlight::setNotice(std::optional<QString> notice) {
    if (notice == notice_) return;
    notice_ = std::move(notice);
    updateMask();
    update();
}

void ScrollCaptureHighlight::paintEvent(QPaintEvent*) {
    const auto shown = visible();
    if (!shown) return;
    QPainter painter(this);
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
