#pragma once
// Screenshots through the desktop portal (org.freedesktop.portal.Screenshot,
// interactive): the desktop asks the user for the region and saves the
// image, or (not interactive) saves the whole screen at once; the answer's
// "uri" names the file. A refused call (no portal, no
// Screenshot interface) ends as failed; the user's cancel as cancelled.
// Main thread only.

#include "core/async/Executor.h"
#include "platform/capture/InteractiveScreenshots.h"

#include <memory>
#include <string>

namespace tavrin::platform {

class PortalBus;

class PortalScreenshots final : public InteractiveScreenshots {
public:
    // Nothing when there is no session bus or the portal offers no
    // Screenshot interface.
    static std::unique_ptr<PortalScreenshots> connect(Executor& main,
                                                      std::string portalName = "org.freedesktop.portal.Desktop");
    ~PortalScreenshots() override;

    void takeScreenshot(std::function<void(ScreenshotAnswer)> completion) override;
    void takeWholeScreen(std::function<void(ScreenshotAnswer)> completion) override;

private:
    PortalScreenshots(Executor& main, std::unique_ptr<PortalBus> bus);
    void request(bool interactive, std::function<void(ScreenshotAnswer)> completion);

    Executor& main_;
    std::unique_ptr<PortalBus> bus_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tavrin::platform
