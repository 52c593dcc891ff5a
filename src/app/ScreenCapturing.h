#pragma once
// The screenshot service as the shell drives it: a region capture, a
// scrolling capture and the scrolling session in progress. Main thread only.

#include <functional>

namespace tavrin {

class ScreenCapturing {
public:
    enum class Purpose { region, scrolling };

    virtual ~ScreenCapturing() = default;

    // Whether captures can be taken at all. Without a capture service the
    // screenshot key is not taken from other programs.
    virtual bool isAvailable() const { return true; }

    virtual bool hasScrollingSession() const = 0;
    virtual void finishScrollingSession() = 0;
    virtual void beginCapture(Purpose purpose) = 0;
    // Called just before a scrolling capture starts (the palette must go).
    std::function<void()> onScrollingCaptureWillStart;
};

}  // namespace tavrin
