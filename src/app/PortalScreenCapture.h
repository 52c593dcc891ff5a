#pragma once
// Screenshots where programs may not read the screen (Wayland).
//
// Where the desktop casts its screens (ScreenCast portal), a screenshot
// runs as on X11: the desktop takes a still of the whole screen (its
// Screenshot portal, without its dialog), our selection overlay shows it,
// and the user drags the rectangle and chooses "只截这一张" (the still is
// cropped and copied) or "滚动截图": the desktop then asks which screen to
// share (its dialog, every time), and the scrolling session runs on the
// cast's frames; the cast ends with the capture.
//
// Where it casts nothing, or will not take a still without its dialog, the
// desktop's own screenshot dialog chooses the region and saves the image,
// which is then copied as PNG and TIFF with the screenshot sound; a
// scrolling capture there says that it cannot be done (without casts) or
// asks for the cast first and shows the overlay on its frames.
// Main thread.

#include "app/ScreenCapturing.h"
#include "capture/ScreenRegionCaptureCoordinator.h"
#include "core/async/Executor.h"
#include "platform/capture/InteractiveScreenshots.h"
#include "platform/capture/ScreenCasting.h"

#include <functional>
#include <memory>
#include <string>

class QImage;

namespace tavrin {

class AppLocalization;

namespace platform {
class HotKeyEngine;
class SystemSounds;
}  // namespace platform

class PortalScreenCapture final : public ScreenCapturing {
public:
    static constexpr const char* kNoScrolling = "这个桌面只允许由它自己截图，不能进行滚动截图。";

    // `presentAlert` shows a failure (title, message, localised); a modal
    // message box unless given. `sounds`: the display's bell when absent.
    PortalScreenCapture(std::unique_ptr<platform::InteractiveScreenshots> screenshots, AppLocalization& localization,
                        std::function<void(const std::string&, const std::string&)> presentAlert = {},
                        platform::SystemSounds* sounds = nullptr);

    ~PortalScreenCapture() override;

    // Scrolling captures on the desktop's screen casts; `hotKeys` (may be
    // absent) registers the session's own keys.
    void enableScrolling(std::unique_ptr<platform::ScreenCasting> casts, Executor& mainExecutor,
                         platform::HotKeyEngine* hotKeys);

    bool hasScrollingSession() const override { return scrolling_ && scrolling_->hasScrollingSession(); }
    void finishScrollingSession() override;
    void beginCapture(Purpose purpose) override;

    // The coordinator of scrolling captures, once enabled (tests).
    ScreenRegionCaptureCoordinator* scrollingCoordinator() const { return scrolling_.get(); }

private:
    void fail(const char* message);
    void beginScrolling();
    void takeInDesktopDialog();
    std::function<void(platform::ScreenshotAnswer)> whenAnswered(bool deleteFile, std::function<void(QImage)> then);
    void openCast(std::function<void(std::unique_ptr<platform::ScreenGrabbing>)> ready);

    std::unique_ptr<platform::InteractiveScreenshots> screenshots_;
    AppLocalization& localization_;
    std::function<void(const std::string&, const std::string&)> presentAlert_;
    platform::SystemSounds* sounds_;
    bool busy_ = false;
    std::unique_ptr<platform::ScreenCasting> casts_;
    std::unique_ptr<ScreenRegionCaptureCoordinator> scrolling_;
    std::shared_ptr<platform::ScreenGrabbing> castFrames_;  // the running cast's
    std::shared_ptr<const platform::ScreenImage> still_;    // the overlay's screen, while it is open
    bool casting_ = false;                                  // the desktop's dialog is open
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tavrin
