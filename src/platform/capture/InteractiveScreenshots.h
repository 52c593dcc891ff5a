#pragma once
// A screenshot taken by the desktop itself, which lets the user choose the
// region in its own dialog (Wayland, where programs may not read the
// screen), or of the whole screen without asking. The answer is the file
// the desktop saved the image in.
// Main thread; the answer comes on the main executor.

#include <filesystem>
#include <functional>

namespace tavrin::platform {

struct ScreenshotAnswer {
    enum class Kind { taken, cancelled, failed };
    Kind kind = Kind::failed;
    std::filesystem::path file;  // for `taken`
};

class InteractiveScreenshots {
public:
    virtual ~InteractiveScreenshots() = default;
    virtual void takeScreenshot(std::function<void(ScreenshotAnswer)> completion) = 0;
    // The whole screen at once, without the desktop's dialog; `failed`
    // where the desktop does not take screenshots that way.
    virtual void takeWholeScreen(std::function<void(ScreenshotAnswer)> completion) { completion({}); }
};

}  // namespace tavrin::platform
