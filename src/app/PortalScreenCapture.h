#pragma once
// Screenshots where programs may not read the screen (Wayland): the
// desktop's own screenshot dialog chooses the region and saves the image,
// which is then copied to the clipboard as PNG and TIFF, with the
// screenshot sound, like any other still screenshot.
// A scrolling capture needs the screen many times a second: where the
// desktop casts its screens (ScreenCast portal), a scrolling capture asks
// it for a cast (the desktop's dialog: which screen to share), then runs
// like on X11 on the cast's frames: the selection overlay, the session and
// its panel; the cast ends with the capture. Where the desktop casts
// nothing, asking for one says that it cannot be done. Main thread.

#include "app/ScreenCapturing.h"
#include "capture/ScreenRegionCaptureCoordinator.h"
#include "core/async/Executor.h"
#include "platform/capture/InteractiveScreenshots.h"
#include "platform/capture/ScreenCasting.h"

#include <functional>
#include <memory>
#include <string>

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

    std::unique_ptr<platform::InteractiveScreenshots> screenshots_;
    AppLocalization& localization_;
    std::function<void(const std::string&, const std::string&)> presentAlert_;
    platform::SystemSounds* sounds_;
    bool busy_ = false;
    std::unique_ptr<platform::ScreenCasting> casts_;
    std::unique_ptr<ScreenRegionCaptureCoordinator> scrolling_;
    std::shared_ptr<platform::ScreenGrabbing> castFrames_;  // the running cast's
    bool casting_ = false;                                  // the desktop's dialog is open
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tavrin
