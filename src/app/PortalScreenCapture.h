#pragma once
// Screenshots where programs may not read the screen (Wayland): the
// desktop's own screenshot dialog chooses the region and saves the image,
// which is then copied to the clipboard as PNG and TIFF, with the
// screenshot sound, like any other still screenshot.
// A scrolling capture needs the screen many times a second, which the
// desktop does not offer: asking for one says so. Main thread.

#include "app/ScreenCapturing.h"
#include "platform/capture/InteractiveScreenshots.h"

#include <functional>
#include <memory>
#include <string>

namespace tavrin {

class AppLocalization;

namespace platform {
class SystemSounds;
}
class PortalScreenCapture final : public ScreenCapturing {
public:
    static constexpr const char* kNoScrolling = "这个桌面只允许由它自己截图，不能进行滚动截图。";

    // `presentAlert` shows a failure (title, message, localised); a modal
    // message box unless given. `sounds`: the display's bell when absent.
    PortalScreenCapture(std::unique_ptr<platform::InteractiveScreenshots> screenshots, AppLocalization& localization,
                        std::function<void(const std::string&, const std::string&)> presentAlert = {},
                        platform::SystemSounds* sounds = nullptr);

    bool hasScrollingSession() const override { return false; }
    void finishScrollingSession() override {}
    void beginCapture(Purpose purpose) override;

private:
    void fail(const char* message);

    std::unique_ptr<platform::InteractiveScreenshots> screenshots_;
    AppLocalization& localization_;
    std::function<void(const std::string&, const std::string&)> presentAlert_;
    platform::SystemSounds* sounds_;
    bool busy_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tavrin
