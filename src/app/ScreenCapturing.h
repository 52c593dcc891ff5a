#pragma once
// The screenshot service as the shell drives it: a region capture, a
// scrolling capture and the scrolling session in progress. Main thread only.

#include <functional>

namespace tavrin {

class ScreenCapturing {
public:
    enum class Purpose { region, scrolling };

    virtual ~ScreenCapturing() = default;

    virtual bool hasScrollingSession() const = 0;
    virtual void finishScrollingSession() = 0;
    virtual void beginCapture(Purpose purpose) = 0;
    // Called just before a scrolling capture starts (the palette must go).
    std::function<void()> onScrollingCaptureWillStart;
};

}  // namespace tavrin
