#pragma once
// Runs every screenshot the user asks for: finds the screen under the
// pointer, shows the selection overlay there and, once a rectangle and an
// action are chosen, either copies a still image of the rectangle or starts
// a scrolling capture of it.
//
// A still image: the overlay closes, and 80 ms later (once it is gone from
// the screen) the screen is read again, cropped to the rectangle at the
// screen's pixel resolution, encoded as PNG and TIFF off the main thread and
// put on the clipboard as "image/png" and "image/tiff", with the desktop's
// screenshot sound (the display's bell where the sound theme has none or no
// sound server runs). A scrolling capture's image goes as PNG only. Images
// are never written to disk. Failures are shown in an alert titled "截图失败".
//
// Main thread only; the encoder thread hands its bytes back through the
// main executor, and nothing is delivered once the coordinator is gone.

#include "capture/model/CaptureGeometry.h"
#include "capture/model/ScreenSelection.h"
#include "core/async/Executor.h"
#include "core/async/SerialExecutor.h"
#include "platform/capture/ScreenGrabbing.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QScreen;

namespace tavrin {

class AppLocalization;
class ScreenSelectionWindow;
class ScrollingScreenshotSession;

namespace platform {
class FrontApplication;
class HotKeyEngine;
class SystemSounds;
}  // namespace platform

class ScreenRegionCaptureCoordinator final : public QObject {
public:
    static constexpr int captureDelayMilliseconds = 80;

    struct Environment {
        Executor& mainExecutor;
        AppLocalization& localization;
        // A grabber with its own connection to the display, for each user.
        std::function<std::unique_ptr<platform::ScreenGrabbing>()> makeGrabber;
        // The program in front when a capture begins, given the keyboard
        // back once a scrolling capture runs; absent: nothing is given back.
        platform::FrontApplication* front = nullptr;
        std::int32_t currentProcessIdentifier = 0;
        // The scrolling capture's own hot keys; absent: only its buttons.
        platform::HotKeyEngine* hotKeys = nullptr;
        // Shows a failure (title, message, already localised); a modal
        // message box unless replaced.
        std::function<void(const std::string&, const std::string&)> presentAlert;
        // The desktop's event sounds; absent: the display's bell.
        platform::SystemSounds* sounds = nullptr;
        // Runs `publish` (which sets the clipboard and answers whether it
        // could) and hands its answer to `done`; absent: at once. Where the
        // compositor takes the clipboard only from a focused window, the
        // owner offers it from one.
        std::function<void(std::function<bool()> publish, std::function<void(bool)> done)> publishClipboard;
        // Where the frames of a scrolling capture must first be granted (a
        // desktop's screen cast, once the rectangle is chosen): hands them,
        // or nothing when they were refused, to its argument, on the main
        // thread. Absent: a grabber from `makeGrabber`.
        std::function<void(std::function<void(std::unique_ptr<platform::ScreenGrabbing>)>)> openScrollingFrames;
    };

    // A screenshot encoded for the clipboard: PNG, and TIFF when asked for
    // and the TIFF encoder is there (empty otherwise).
    struct EncodedImage {
        QByteArray png;
        QByteArray tiff;
    };

    explicit ScreenRegionCaptureCoordinator(Environment environment);
    ~ScreenRegionCaptureCoordinator() override;

    void beginCapture(ScreenSelectionPurpose purpose);
    bool hasScrollingSession() const { return scrollingSession_ != nullptr; }
    ScrollingScreenshotSession* scrollingSession() const { return scrollingSession_.get(); }
    void finishScrollingSession();
    // Hides the palette before a scrolling capture starts.
    std::function<void()> onScrollingCaptureWillStart;
    // The capture has ended and no longer reads the screen: the overlay
    // was cancelled, a still image was read (or could not be), or a
    // scrolling capture ended or could not start (its image may still be on
    // its way to the clipboard).
    std::function<void()> onCaptureEnded;
    // Lets go of the grabber kept between captures; the next capture makes
    // a new one. A running scrolling capture keeps its own.
    void releaseGrabber() { grabber_.reset(); }

    // The open overlay, if any.
    ScreenSelectionWindow* selectionWindow() const { return selectionWindow_.get(); }

    // Any thread. An empty PNG when encoding failed.
    static EncodedImage encode(const QImage& image, bool includeTIFF);
    // Puts the image on the clipboard; false when there is no PNG or the
    // clipboard refused.
    static bool copyImage(const EncodedImage& image);
    // The sound of a screenshot reaching the clipboard: the sound theme's,
    // else the display's bell (nothing when the user switched sounds off).
    static void playCopiedSound(platform::SystemSounds* sounds);

private:
    void closeSelectionWindows();
    void completeSelection(const CaptureRect& selection, ScreenSelectionPurpose action, QPointer<QScreen> screen);
    void captureStill(QScreen* screen, const CaptureRect& selection);
    void startScrollingCapture(QScreen* screen, const CaptureRect& selection,
                               std::unique_ptr<platform::ScreenGrabbing> frames);
    void deliver(QImage image, bool includeTIFF, std::function<void(bool copied)> completion);
    void fail(const std::string& message);
    std::optional<platform::ScreenImage> grabScreen(QScreen* screen);
    platform::ScreenGrabbing* grabber();
    void captureEnded();

    Environment environment_;
    std::unique_ptr<platform::ScreenGrabbing> grabber_;
    std::unique_ptr<ScreenSelectionWindow> selectionWindow_;
    std::unique_ptr<ScrollingScreenshotSession> scrollingSession_;
    // A session that ended from inside its own call; freed in a later turn,
    // or with the coordinator when no later turn comes.
    std::unique_ptr<ScrollingScreenshotSession> endedScrollingSession_;
    std::optional<std::int32_t> applicationToRestore_;
    SerialExecutor encoder_{"tavrin-png"};
    SerialExecutor engineQueue_{"tavrin-scroll"};
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tavrin
