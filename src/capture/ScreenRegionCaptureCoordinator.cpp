/*
 * Drives a capture from overlay to clipboard. beginCapture shows the overlay, completeSelection
 * waits for it to vanish, then captureStill or startScrollingCapture takes over, and both kinds of
 * image end in deliver. Deferred work holds a weak pointer to the alive_ flag and checks it before
 * touching the coordinator, because timers, executor posts and modal alerts can outlast it.
 * Encoding runs on encoder_ and the scroll engine is given engineQueue_, while coordinator state
 * stays on the main thread. While scrollingSession_ is set the capture counts as running, so
 * captureEnded is left to the session's cancel callback.
 */
#include "capture/ScreenRegionCaptureCoordinator.h"

#include "capture/ScreenSelectionWindow.h"
#include "capture/ScrollingScreenshotSession.h"
#include "core/i18n/AppLocalization.h"
#include "platform/workspace/FrontApplication.h"
#include "platform/workspace/SystemSounds.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QTimer>

#include <cstring>

namespace tavrin {

namespace {

constexpr const char* failureTitle = "截图失败";
constexpr const char* failureMessage = "截图未完成，请重试。";

// The screen's rectangle in device pixels of the desktop.
PixelRect nativeRect(QScreen* screen) {
    // Each value is scaled and rounded on its own: a 1366 x 768 geometry at ratio 1.25 gives
    // 1707.5 and 960, so 1708 x 960.
    const QRect g = screen->geometry();
    const double ratio = screen->devicePixelRatio();
    return {long(std::lround(g.x() * ratio)), long(std::lround(g.y() * ratio)), long(std::lround(g.width() * ratio)),
            long(std::lround(g.height() * ratio))};
}

// Copies row by row through scanLine, so the target's own stride is respected. The source must
// hold width * height * 4 bytes without padding between rows: at a width of 100, row 2 starts at
// byte 800. A zero size or a failed allocation gives a null image, which captureStill turns into a
// failure.
QImage toImage(const platform::ScreenImage& image) {
    QImage result(int(image.width), int(image.height), QImage::Format_RGBA8888);
    if (result.isNull()) return {};
    for (int y = 0; y < result.height(); ++y) {
        std::memcpy(result.scanLine(y), image.pixels.data() + std::size_t(y) * std::size_t(image.width) * 4,
                    std::size_t(image.width) * 4);
    }
    return result;
}

void showAlert(const std::string& title, const std::string& message, const std::string& button) {
    QMessageBox box(QMessageBox::Warning, QString::fromStdString(title), QString::fromStdString(message));
    box.setText(QString::fromStdString(title));
    box.setInformativeText(QString::fromStdString(message));
    // Plain text keeps Qt from reading markup into a message.
    box.setTextFormat(Qt::PlainText);
    box.addButton(QString::fromStdString(button), QMessageBox::AcceptRole);
    // exec runs a nested event loop, so other events, even the coordinator's destruction, can
    // happen before it returns. Callers that go on afterwards must check the alive flag again.
    box.exec();
}

}  // namespace

ScreenRegionCaptureCoordinator::ScreenRegionCaptureCoordinator(Environment environment)
    : environment_(std::move(environment)) {
    if (!environment_.presentAlert) {
        AppLocalization* l10n = &environment_.localization;
        // Captures the localization object rather than the coordinator, so an open alert doesn't
        // depend on the coordinator. The localization must outlive both.
        environment_.presentAlert = [l10n](const std::string& title, const std::string& message) {
            showAlert(title, message, l10n->localized("好"));
        };
    }
}

// The flag is cleared first, so that callbacks arriving during the teardown below do nothing. The
// sessions go before engineQueue_ is shut down because their engines were built with a reference
// to that queue.
ScreenRegionCaptureCoordinator::~ScreenRegionCaptureCoordinator() {
    *alive_ = false;
    scrollingSession_.reset();
    endedScrollingSession_.reset();
    closeSelectionWindows();
    encoder_.shutdown();
    engineQueue_.shutdown();
}

void ScreenRegionCaptureCoordinator::captureEnded() {
    if (onCaptureEnded) onCaptureEnded();
}

platform::ScreenGrabbing* ScreenRegionCaptureCoordinator::grabber() {
    // Made on first use and kept until releaseGrabber. A factory that returned null is asked again
    // on the next call.
    if (!grabber_ && environment_.makeGrabber) grabber_ = environment_.makeGrabber();
    return grabber_.get();
}

std::optional<platform::ScreenImage> ScreenRegionCaptureCoordinator::grabScreen(QScreen* screen) {
    platform::ScreenGrabbing* source = grabber();
    if (!source || !screen) return std::nullopt;
    const PixelRect r = nativeRect(screen);
    return source->grab(r.x, r.y, r.width, r.height);
}

void ScreenRegionCaptureCoordinator::fail(const std::string& message) {
    environment_.presentAlert(environment_.localization.localized(failureTitle),
                              environment_.localization.localized(message));
}

// Releasing the pointer first makes selectionWindow() null at once, and both grabs are dropped now
// so that input isn't held until the deletion. The timer captures just the window, so the deletion
// doesn't need the coordinator.
void ScreenRegionCaptureCoordinator::closeSelectionWindows() {
    // Closed in a later turn: this may run inside the window's own handler.
    if (!selectionWindow_) return;
    ScreenSelectionWindow* window = selectionWindow_.release();
    window->setKeyboardGrabEnabled(false);
    window->setMouseGrabEnabled(false);
    window->hide();
    QTimer::singleShot(0, [window] { delete window; });
}

// The overlay goes to the screen under the pointer, or to the primary one when the pointer is on
// none. An overlay still open is replaced, and neither of its callbacks runs.
void ScreenRegionCaptureCoordinator::beginCapture(ScreenSelectionPurpose purpose) {
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    closeSelectionWindows();
    applicationToRestore_.reset();
    if (environment_.front) {
        // Our own process is left out, so that onReady doesn't hand the keyboard back to this
        // program.
        const auto frontmost = environment_.front->frontmostProcessIdentifier();
        if (frontmost && *frontmost != environment_.currentProcessIdentifier) applicationToRestore_ = frontmost;
    }
    // The screen as it is now, drawn under the overlay.
    const auto still = grabScreen(screen);
    if (!still) {
        fail(failureMessage);
        return captureEnded();
    }
    std::weak_ptr<bool> alive = alive_;
    // The screen can be unplugged while the overlay is open; the QPointer then turns null and
    // completeSelection's timer reports a failure.
    QPointer<QScreen> where = screen;
    selectionWindow_ = std::make_unique<ScreenSelectionWindow>(
        screen, toImage(*still), purpose, environment_.localization,
        [this, alive, where](const CaptureRect& rect, ScreenSelectionPurpose action) {
            if (const auto token = alive.lock(); token && *token) completeSelection(rect, action, where);
        },
        [this, alive] {
            if (const auto token = alive.lock(); token && *token) {
                closeSelectionWindows();
                captureEnded();
            }
        });
    // Under Wayland only the compositor places windows: full screen is the
    // one way to cover the screen.
    if (QGuiApplication::platformName().startsWith(QStringLiteral("wayland"))) {
        selectionWindow_->showFullScreen();
    } else {
        selectionWindow_->show();
    }
    selectionWindow_->requestActivate();
}

// The timer copies the selection, since the reference comes from the window's event handler and is
// gone by the time the timer fires. The will-start hook runs before the delay, so whatever it
// hides has the same time to leave the screen.
void ScreenRegionCaptureCoordinator::completeSelection(const CaptureRect& selection, ScreenSelectionPurpose action,
                                                       QPointer<QScreen> screen) {
    closeSelectionWindows();
    if (action == ScreenSelectionPurpose::scrolling && onScrollingCaptureWillStart) onScrollingCaptureWillStart();
    std::weak_ptr<bool> alive = alive_;
    // Once the overlay has left the screen.
    QTimer::singleShot(captureDelayMilliseconds, [this, alive, selection, action, screen] {
        // Locking shares ownership of the flag, so *token can still be read after an alert during
        // which the coordinator was destroyed.
        const auto token = alive.lock();
        if (!token || !*token) return;
        if (!screen) {
            fail(failureMessage);
        } else if (action == ScreenSelectionPurpose::scrolling && environment_.openScrollingFrames) {
            // The frames may be handed over much later, so this branch returns past the shared
            // ending below and the callback does its own checks. Refused frames end the capture
            // without an alert.
            environment_.openScrollingFrames(
                [this, alive, selection, screen](std::unique_ptr<platform::ScreenGrabbing> frames) {
                    const auto token = alive.lock();
                    if (!token || !*token) return;
                    if (frames && screen) startScrollingCapture(screen, selection, std::move(frames));
                    if (!*token) return;  // gone while an alert was open
                    // With a session running, captureEnded waits for onCancelSession; without one
                    // nothing else would report the end.
                    if (!scrollingSession_) captureEnded();
                });
            return;
        } else if (action == ScreenSelectionPurpose::scrolling) {
            startScrollingCapture(screen, selection, environment_.makeGrabber ? environment_.makeGrabber() : nullptr);
        } else {
            captureStill(screen, selection);
        }
        if (!*token) return;  // gone while an alert was open
        if (!scrollingSession_) captureEnded();
    });
}

// Reads the screen afresh rather than reusing the overlay's still. The crop is worked out from the
// screen's logical size and the grabbed image's real size, so no pixel ratio is assumed here.
void ScreenRegionCaptureCoordinator::captureStill(QScreen* screen, const CaptureRect& selection) {
    const auto image = grabScreen(screen);
    if (!image) return fail(failureMessage);
    const QRect logical = screen->geometry();
    const auto crop = pixelCropRect(selection, logical.width(), logical.height(), image->width, image->height);
    if (!crop) return fail(failureMessage);
    QImage cropped = toImage(*image).copy(int(crop->x), int(crop->y), int(crop->width), int(crop->height));
    // Also catches a null result from toImage, since copying a null image gives another null one.
    if (cropped.isNull()) return fail(failureMessage);
    deliver(std::move(cropped), true, {});
}

ScreenRegionCaptureCoordinator::EncodedImage ScreenRegionCaptureCoordinator::encode(const QImage& image,
                                                                                     bool includeTIFF) {
    EncodedImage encoded;
    QBuffer png(&encoded.png);
    // A failed save may leave partial bytes; clearing them makes an empty array the one sign of
    // failure that copyImage has to test.
    if (!png.open(QIODevice::WriteOnly) || !image.save(&png, "PNG")) encoded.png.clear();
    if (includeTIFF) {
        // Qt's TIFF encoder is a plugin; without it the image goes as PNG only.
        QBuffer tiff(&encoded.tiff);
        if (!tiff.open(QIODevice::WriteOnly) || !image.save(&tiff, "TIFF")) encoded.tiff.clear();
    }
    return encoded;
}

bool ScreenRegionCaptureCoordinator::copyImage(const EncodedImage& image) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || image.png.isEmpty()) return false;
    auto* data = new QMimeData;
    data->setData(QStringLiteral("image/png"), image.png);
    if (!image.tiff.isEmpty()) data->setData(QStringLiteral("image/tiff"), image.tiff);
    // The clipboard takes ownership of the QMimeData, so it isn't deleted here.
    clipboard->setMimeData(data);
    return true;
}

void ScreenRegionCaptureCoordinator::playCopiedSound(platform::SystemSounds* sounds) {
    using Played = platform::SystemSounds::Played;
    const Played played = sounds ? sounds->play(platform::SystemSound::screenshotCopied) : Played::unavailable;
    if (played == Played::noSuchSound || played == Played::unavailable) QApplication::beep();
}

// Encodes on encoder_, then returns to the main executor to publish. The failure text is localized
// and the executor reference taken beforehand, so the encoder thread never reads through this. If
// the coordinator has gone by the time the main thread gets the result, the completion still runs,
// with false, so its caller isn't left waiting.
void ScreenRegionCaptureCoordinator::deliver(QImage image, bool includeTIFF, std::function<void(bool)> completion) {
    const std::string failure = environment_.localization.localized(failureMessage);
    std::weak_ptr<bool> alive = alive_;
    Executor& main = environment_.mainExecutor;
    encoder_.post([this, alive, &main, failure, includeTIFF, image = std::move(image),
                   completion = std::move(completion)]() mutable {
        EncodedImage encoded = encode(image, includeTIFF);
        main.post([this, alive, failure, encoded = std::move(encoded), completion = std::move(completion)] {
            const auto token = alive.lock();
            if (!token || !*token) {
                if (completion) completion(false);
                return;
            }
            // Shared, so that every copy of publish uses the same bytes and they live as long as
            // publishClipboard keeps it.
            auto image = std::make_shared<EncodedImage>(std::move(encoded));
            // Checks the flag again because publishClipboard may answer in a later turn. The
            // completion runs after the sound or the alert.
            auto copied = [this, alive, failure, completion](bool copied) {
                const auto token = alive.lock();
                if (!token || !*token) {
                    if (completion) completion(false);
                    return;
                }
                if (copied) {
                    playCopiedSound(environment_.sounds);
                } else {
                    environment_.presentAlert(environment_.localization.localized(failureTitle), failure);
                }
                if (completion) completion(copied);
            };
            auto publish = [image] { return copyImage(*image); };
            if (environment_.publishClipboard) return environment_.publishClipboard(publish, copied);
            copied(publish());
        });
    });
}

void ScreenRegionCaptureCoordinator::startScrollingCapture(QScreen* screen, const CaptureRect& chosen,
                                                           std::unique_ptr<platform::ScreenGrabbing> frames) {
    const PixelRect screenPixels = nativeRect(screen);
    const QRect logical = screen->geometry();
    // The panel must stay on screen and out of the frames.
    const CaptureRect selection = scrollCaptureRectBesideHUD(
        chosen, {0, 0, double(logical.width()), double(logical.height())}, ScrollingScreenshotSession::panelWidth,
        ScrollingScreenshotSession::panelHeight, ScrollingScreenshotSession::panelMargin);
    // No frame has been read yet, so the crop uses the screen's computed pixel size instead of an
    // image's.
    const auto crop =
        pixelCropRect(selection, logical.width(), logical.height(), screenPixels.width, screenPixels.height);
    if (!crop) return fail(failureMessage);
    if (!frames) return fail("当前没有可用的显示器捕获目标。");
    // Must be asked before frames is moved into the engine below.
    const bool translucent = frames->blendsTranslucentWindows();
    // The crop is relative to its screen, while the engine gets desktop pixels: a screen starting
    // at 1920 with a crop at 100 gives 2020.
    const PixelRect onDesktop{screenPixels.x + crop->x, screenPixels.y + crop->y, crop->width, crop->height};
    auto engine = std::make_unique<ScrollCaptureEngine>(engineQueue_, environment_.mainExecutor, std::move(frames),
                                                        onDesktop);
    std::weak_ptr<bool> alive = alive_;
    auto live = [alive] {
        const auto token = alive.lock();
        return token && *token;
    };
    ScrollingScreenshotSession::Callbacks callbacks{
        .onImage =
            [this, live](QImage image, bool interrupted, std::function<void()> completion) {
                if (!live()) return completion();
                deliver(std::move(image), false, [this, live, interrupted, completion](bool copied) {
                    // The session's completion comes first, so the modal alert doesn't hold it up.
                    // The interruption notice needs copied, because deliver has already shown an
                    // alert for a failed copy.
                    completion();
                    if (live() && interrupted && copied) {
                        environment_.presentAlert(
                            environment_.localization.localized("滚动截图"),
                            environment_.localization.localized("滚动截图中断，已把当前拼好的图片复制到剪贴板。"));
                    }
                });
            },
        .onFailure =
            [this, live](const std::string& message) {
                if (live()) environment_.presentAlert(environment_.localization.localized(failureTitle), message);
            },
        .onReady =
            [this, live] {
                if (live() && applicationToRestore_ && environment_.front) {
                    environment_.front->activate(*applicationToRestore_);
                }
            },
        .onCancelSession =
            [this, live] {
                if (!live()) return;
                applicationToRestore_.reset();
                // Destroyed in a later turn: the session is still on the stack.
                if (scrollingSession_) {
                    endedScrollingSession_ = std::move(scrollingSession_);
                    QTimer::singleShot(0, this, [this] { endedScrollingSession_.reset(); });
                }
                // Runs after the session was moved away, so hasScrollingSession() is already false
                // inside onCaptureEnded.
                captureEnded();
            },
    };
    // Stored before start(), so a callback fired from within it finds the session in
    // scrollingSession_. The translucency flag and the sounds are likewise set before it starts.
    scrollingSession_ = std::make_unique<ScrollingScreenshotSession>(environment_.mainExecutor,
                                                                     environment_.localization, screen, selection,
                                                                     std::move(engine), environment_.hotKeys,
                                                                     std::move(callbacks));
    scrollingSession_->setTranslucentWindows(translucent);
    scrollingSession_->setSounds(environment_.sounds);
    scrollingSession_->start();
}

void ScreenRegionCaptureCoordinator::finishScrollingSession() {
    if (scrollingSession_) scrollingSession_->finish();
}

}  // namespace tavrin
