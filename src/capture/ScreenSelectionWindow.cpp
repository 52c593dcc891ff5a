/*
 * Draws the selection overlay and turns raw input into calls on state_, which decides what each
 * event means. Mouse and Escape handlers pass its answer to react, which repaints or calls one of
 * the two callbacks. The layout isn't stored: bubble() follows from the current hint and buttons()
 * from the bubble, and painting and hit testing both call them, so what is drawn and what is
 * clickable agree.
 */
#include "capture/ScreenSelectionWindow.h"

#include "core/i18n/AppLocalization.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

namespace tavrin {

namespace {

// Used both to measure the hint in bubble() and to draw it in paintEvent; if the two differed, the
// text would no longer fit its bubble.
QFont hintFont() {
    QFont font = QGuiApplication::font();
    font.setPixelSize(13);
    font.setWeight(QFont::Medium);
    return font;
}

QRectF toQt(const CaptureRect& r) { return {r.x, r.y, r.width, r.height}; }

QString text(const AppLocalization& l10n, const char* chinese) {
    return QString::fromStdString(l10n.localized(chinese));
}

}  // namespace

// buttons() sizes the buttons from this font's text widths, so paintEvent must draw the titles in
// the same one.
QFont ScreenSelectionWindow::buttonFont() {
    QFont font = QGuiApplication::font();
    font.setPixelSize(15);
    font.setWeight(QFont::DemiBold);
    return font;
}

ScreenSelectionWindow::ScreenSelectionWindow(QScreen* screen, QImage background, ScreenSelectionPurpose purpose,
                                             const AppLocalization& localization, Completion onComplete,
                                             std::function<void()> onCancel)
    : background_(std::move(background)),
      state_(purpose),
      onComplete_(std::move(onComplete)),
      onCancel_(std::move(onCancel)),
      dragHint_(text(localization, "拖出要截的区域，然后松开鼠标。Esc 取消")),
      armedHint_(text(localization, "点「滚动截图」，再滚动页面或滚动条。")),
      scrollingHint_(text(localization, "点「滚动截图」，再滚动页面或滚动条。")),
      scrollTitle_(text(localization, "滚动截图")),
      stillTitle_(text(localization, "只截这一张")),
      cancelTitle_(text(localization, "取消")) {
    setScreen(screen);
    setFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::BypassWindowManagerHint | Qt::Tool);
    // Covers the screen's logical geometry, so event positions are offsets from the screen's
    // corner in logical units, which is what the coordinator's crop expects.
    setGeometry(screen->geometry());
    setCursor(Qt::CrossCursor);
}

QString ScreenSelectionWindow::hintText() const {
    switch (state_.hint()) {
    case ScreenSelectionState::Hint::scrolling: return scrollingHint_;
    case ScreenSelectionState::Hint::armed: return armedHint_;
    case ScreenSelectionState::Hint::drag: return dragHint_;
    }
    // Reached just for a value outside the enumerators; the switch has no default, so compilers
    // can warn about a hint it misses.
    return dragHint_;
}

CaptureRect ScreenSelectionWindow::bubble() const {
    const QFontMetricsF metrics(hintFont());
    // The text wraps within the maximum width, and the measured box, not that maximum, sets the
    // bubble's size.
    const QRectF box = metrics.boundingRect(QRectF(0, 0, maximumHintTextWidth(width()), 180),
                                            Qt::AlignHCenter | Qt::TextWordWrap, hintText());
    return hintBubbleRect(width(), box.width(), box.height());
}

ScreenSelectionButtons ScreenSelectionWindow::buttons() const {
    const QFontMetricsF metrics(buttonFont());
    return selectionButtonRects(width(), height(), bubble(),
                                {.scroll = metrics.horizontalAdvance(scrollTitle_),
                                 .still = metrics.horizontalAdvance(stillTitle_),
                                 .cancel = metrics.horizontalAdvance(cancelTitle_)});
}

void ScreenSelectionWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(0, 0, width(), height());
    // Scaled to the window: a 3840-pixel-wide grab fills a window 1920 logical units wide.
    painter.drawImage(bounds, background_);
    // Dim everything but the selection.
    QPainterPath dim;
    // With the odd-even rule a point inside both rectangles is enclosed twice and stays unfilled,
    // so the selection keeps its full brightness.
    dim.setFillRule(Qt::OddEvenFill);
    dim.addRect(bounds);
    const auto selection = state_.selection();
    if (selection) dim.addRect(toQt(*selection));
    // The alpha is truncated: 0.28 * 255 = 71.4 becomes 71.
    painter.fillPath(dim, QColor(0, 0, 0, int(0.28 * 255)));
    if (selection) {
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(toQt(*selection));
    }

    const CaptureRect hint = bubble();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, int(0.72 * 255)));
    painter.drawRoundedRect(toQt(hint), 8, 8);
    painter.setFont(hintFont());
    painter.setPen(Qt::white);
    painter.drawText(toQt(hint).adjusted(14, 8, -14, -8), Qt::AlignHCenter | Qt::TextWordWrap, hintText());

    if (!state_.isArmed()) return;
    const auto row = buttons();
    // Holds pointers into row and the title members, so row has to be a named local that outlives
    // the loop.
    const std::pair<const CaptureRect*, const QString*> drawn[] = {
        {&row.scroll, &scrollTitle_}, {&row.still, &stillTitle_}, {&row.cancel, &cancelTitle_}};
    painter.setFont(buttonFont());
    for (const auto& [rect, title] : drawn) {
        painter.setPen(Qt::NoPen);
        // Compares addresses to pick out the scroll button, which is opaque white; the other two
        // get alpha 224.
        painter.setBrush(rect == &row.scroll ? QColor(Qt::white) : QColor(255, 255, 255, int(0.88 * 255)));
        painter.drawRoundedRect(toQt(*rect), 10, 10);
        painter.setPen(Qt::black);
        painter.drawText(toQt(*rect), Qt::AlignCenter, *title);
    }
}

// The callbacks come last in their branches because the coordinator's handlers hide this window
// and queue its deletion.
void ScreenSelectionWindow::react(const ScreenSelectionState::Reaction& reaction) {
    using Kind = ScreenSelectionState::Reaction::Kind;
    switch (reaction.kind) {
    case Kind::none: return;
    case Kind::redraw: requestUpdate(); update(); return;
    case Kind::complete: if (onComplete_) onComplete_(reaction.rect, reaction.action); return;
    case Kind::cancel: if (onCancel_) onCancel_(); return;
    }
}

void ScreenSelectionWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPointF p = event->position();
    // The button rectangles are passed with each press, so the state can test the click against
    // the current layout.
    react(state_.mouseDown(p.x(), p.y(), buttons()));
}

void ScreenSelectionWindow::mouseMoveEvent(QMouseEvent* event) {
    // A move event's button() is always NoButton, so the held-buttons mask is tested instead.
    if (!(event->buttons() & Qt::LeftButton)) return;
    const QPointF p = event->position();
    react(state_.mouseDragged(p.x(), p.y()));
}

void ScreenSelectionWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPointF p = event->position();
    react(state_.mouseUp(p.x(), p.y()));
}

void ScreenSelectionWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        react(state_.escape());
        return;
    }
    QRasterWindow::keyPressEvent(event);
}

void ScreenSelectionWindow::exposeEvent(QExposeEvent* event) {
    QRasterWindow::exposeEvent(event);
    // Expose events can repeat, so grabbed_ limits this to one successful keyboard grab. A refused
    // grab leaves it false, and the next expose tries again.
    if (isExposed() && !grabbed_) {
        // Above everything and outside the window manager: the keyboard and
        // the pointer are taken explicitly.
        requestActivate();
        grabbed_ = setKeyboardGrabEnabled(true);
        setMouseGrabEnabled(true);
    }
}

}  // namespace tavrin
