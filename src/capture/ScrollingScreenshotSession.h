#pragma once
// One scrolling screenshot: the same rectangle of the screen is read every
// 60 ms while the user scrolls the content under it, and the frames are
// stitched into one tall (or wide) image. A highlight frames the rectangle,
// a small panel shows the stitched size, a status line and the buttons
// "完成" and "取消", and two hot keys (Ctrl+Shift+Return, Ctrl+Shift+Esc)
// do the same as the buttons while the session runs; a key another program
// holds is named on the panel in place of its hint.
//
// X11 reads everything on the screen, our windows included: the highlight
// (which dims the rest of the screen) is cut so that it never covers the
// rectangle, and the panel is always shown beside it (the owner leaves a
// band of a selection over nearly the whole screen to the panel).
//
// Frames are read and stitched by the capture engine on its own thread;
// the session lives on the main thread and only awaits the engine's
// answers. Finishing hands the stitched image to `onImage`; cancelling
// drops it. Every way of ending calls `onCancelSession`, after which the
// owner may destroy the session: what is still to be delivered keeps the
// engine's state alive by itself, never the session.

#include "capture/model/CaptureGeometry.h"
#include "capture/model/ScrollCaptureProgress.h"
#include "capture/model/ScrollImageStitcher.h"
#include "core/config/HotKeyConfiguration.h"
#include "core/async/Executor.h"
#include "platform/capture/ScreenGrabbing.h"

#include <QImage>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QScreen;
class QWidget;

namespace tavrin {

class AppLocalization;
class ScrollCaptureHighlight;

namespace platform {
class GlobalHotKeyManager;
class HotKeyEngine;
class SystemSounds;
}  // namespace platform

// The frames of one session: reads the rectangle and feeds the stitcher,
// one operation at a time on `queue`. Its state outlives the session while
// an operation is under way.
class ScrollCaptureEngine {
public:
    struct FrameResult {
        std::optional<ScrollStitchOutcome> outcome;  // nothing: no frame could be read
        std::int64_t width = 0;
        std::int64_t height = 0;
    };

    ScrollCaptureEngine(Executor& queue, Executor& mainExecutor, std::unique_ptr<platform::ScreenGrabbing> grabber,
                        PixelRect captureRect);

    // Each answers on the main executor.
    void captureFrame(std::function<void(FrameResult)> done);
    void finish(std::function<void(std::optional<ScrollPixelImage>)> done);
    void discard();

private:
    struct State;
    Executor& queue_;
    Executor& main_;
    std::shared_ptr<State> state_;
};

class ScrollingScreenshotSession {
public:
    static constexpr int frameIntervalMilliseconds = 60;
    static constexpr int missesBeforeStop = 3;  // the fourth miss in a row stops
    // The panel's size and its distance from the screen's edges.
    static constexpr double panelWidth = 460;
    static constexpr double panelHeight = 118;
    static constexpr double panelMargin = 12;

    struct Callbacks {
        // The stitched image, whether the capture was interrupted, and what
        // to call once it is delivered.
        std::function<void(QImage, bool, std::function<void()>)> onImage;
        std::function<void(const std::string&)> onFailure;  // localised message
        std::function<void()> onReady;                      // the first frame was read
        std::function<void()> onCancelSession;              // every way of ending
    };

    ScrollingScreenshotSession(Executor& mainExecutor, const AppLocalization& localization, QScreen* screen,
                               CaptureRect selectionInScreen, std::unique_ptr<ScrollCaptureEngine> engine,
                               platform::HotKeyEngine* hotKeys, Callbacks callbacks);

    // Whether the display blends translucent windows (decides how the
    // highlight dims the screen); set before `start`.
    void setTranslucentWindows(bool translucent) { translucentWindows_ = translucent; }
    // The sound at the length limit; none without.
    void setSounds(platform::SystemSounds* sounds) { sounds_ = sounds; }
    ~ScrollingScreenshotSession();

    void start();
    void finish();
    void cancel();

    // What the panel shows (tests).
    const std::string& statusText() const { return status_; }
    std::int64_t stitchedWidth() const { return lastWidth_; }
    std::int64_t stitchedHeight() const { return lastHeight_; }
    QWidget* panel() const;
    ScrollCaptureHighlight* highlight() const { return highlight_.get(); }
    // The panel's sentence naming the session's keys that could not be
    // registered; empty when both were.
    const std::string& keyNotice() const { return keyNotice_; }

    static HotKeyConfiguration finishKey();
    static HotKeyConfiguration cancelKey();

private:
    void frameLoop(int misses);
    void apply(const ScrollCaptureEngine::FrameResult& result);
    void showPanel();
    void end(bool deliver, bool interrupted);
    void tearDown();
    std::function<void()> later(void (ScrollingScreenshotSession::*operation)());

    Executor& main_;
    const AppLocalization& localization_;
    QPointer<QScreen> screen_;
    CaptureRect selection_;
    std::unique_ptr<ScrollCaptureEngine> engine_;
    platform::HotKeyEngine* hotKeys_;
    Callbacks callbacks_;
    std::unique_ptr<platform::GlobalHotKeyManager> finishHotKey_;
    std::unique_ptr<platform::GlobalHotKeyManager> cancelHotKey_;
    std::unique_ptr<ScrollCaptureHighlight> highlight_;
    std::unique_ptr<QWidget> panel_;
    ScrollCaptureProgress progress_;
    std::string status_;
    std::string keyNotice_;
    bool translucentWindows_ = false;
    platform::SystemSounds* sounds_ = nullptr;
    bool ended_ = false;
    bool presentedPanel_ = false;
    std::int64_t lastWidth_ = 0;
    std::int64_t lastHeight_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tavrin
