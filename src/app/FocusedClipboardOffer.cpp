/*
 * Runs a publish callback once, at a moment when one of the program's windows holds the keyboard
 * focus if the platform needs that. If no focus is at hand, a temporary window asks for it, and
 * either its focus event or a timeout ends the wait. Both paths meet in finishOffer, which
 * publishes, reports and then disposes of the window.
 */
#include "app/FocusedClipboardOffer.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QTimer>

#include <memory>

namespace tavrin {

namespace {

// Transparent, one pixel, no frame: only there to hold the keyboard focus
// while the clipboard is set.
class ClipboardFocusWindow final : public QRasterWindow {
public:
    ClipboardFocusWindow() {
        setFlags(Qt::Window | Qt::FramelessWindowHint);
        setTitle(QStringLiteral("Lomantis"));
        QSurfaceFormat format = requestedFormat();
        format.setAlphaBufferSize(8);
        setFormat(format);
        resize(1, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Source mode replaces the pixels; with the default mode, painting a transparent colour
        // would leave the old contents as they were.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(QRect(0, 0, width(), height()), Qt::transparent);
    }
};

// Shared by the focus handler and the timeout, whichever comes first; their closures keep it alive
// until then.
struct PendingOffer {
    std::function<bool()> publish;
    std::function<void(bool, bool)> done;
    std::unique_ptr<ClipboardFocusWindow> window;
    QMetaObject::Connection focusChanges;
    bool finished = false;
};

void finishOffer(const std::shared_ptr<PendingOffer>& pending, bool focused) {
    if (pending->finished) return;
    // Set before publish runs, so a focus change or timeout arriving later, or during the
    // callbacks, cannot publish a second time.
    pending->finished = true;
    QObject::disconnect(pending->focusChanges);
    const bool published = pending->publish();
    if (pending->done) pending->done(published, focused);
    // Unmapped after the selection request went out, from the loop: the
    // compositor reads the requests in order, the focus still ours.
    if (pending->window) {
        // Ownership passes to deleteLater, since this may be running inside a handler that has the
        // window as its context.
        ClipboardFocusWindow* window = pending->window.release();
        QTimer::singleShot(0, window, [window] {
            window->hide();
            window->deleteLater();
        });
    }
}

bool needsFocusedSurface() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

}  // namespace

void FocusedClipboardOffer::offer(std::function<bool()> publish, std::function<void(bool, bool)> done) {
    auto pending = std::make_shared<PendingOffer>();
    pending->publish = std::move(publish);
    pending->done = std::move(done);
    // With no need to wait, publish and done both run before offer returns, and focused is
    // reported as true, also off Wayland.
    if (!needsFocusedSurface() || QGuiApplication::focusWindow()) return finishOffer(pending, true);
    pending->window = std::make_unique<ClipboardFocusWindow>();
    ClipboardFocusWindow* window = pending->window.get();
    // Connected before the window is shown, so its focus event cannot be missed.
    pending->focusChanges = QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, window,
                                             [pending, window](QWindow* focused) {
                                                 if (focused == window) finishOffer(pending, true);
                                             });
    QTimer::singleShot(kFocusWaitMs, window, [pending] { finishOffer(pending, false); });
    window->show();
    window->requestActivate();
}

}  // namespace tavrin
