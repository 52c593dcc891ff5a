/*
 * Adapts the region capture coordinator to the ScreenCapturing interface. Calls go straight down
 * to the coordinator it owns, and the coordinator's notice of a starting scrolling capture goes
 * back up through the base class's callback.
 */
#pragma once
// The shell's screenshots through the region capture coordinator: the
// overlay, still images and scrolling captures. Main thread.

#include "app/ScreenCapturing.h"
#include "capture/ScreenRegionCaptureCoordinator.h"

namespace tavrin {

class RegionScreenCapture final : public ScreenCapturing {
public:
    explicit RegionScreenCapture(ScreenRegionCaptureCoordinator::Environment environment)
        : coordinator_(std::move(environment)) {
        // The outer callback is looked up when the notice arrives, so it may be set later or stay
        // empty. Capturing this means the object must stay at its address.
        coordinator_.onScrollingCaptureWillStart = [this] {
            if (onScrollingCaptureWillStart) onScrollingCaptureWillStart();
        };
    }

    bool hasScrollingSession() const override { return coordinator_.hasScrollingSession(); }
    void finishScrollingSession() override { coordinator_.finishScrollingSession(); }
    void beginCapture(Purpose purpose) override {
        coordinator_.beginCapture(purpose == Purpose::scrolling ? ScreenSelectionPurpose::scrolling
                                                                : ScreenSelectionPurpose::region);
    }

    ScreenRegionCaptureCoordinator& coordinator() { return coordinator_; }

private:
    ScreenRegionCaptureCoordinator coordinator_;
};

}  // namespace tavrin
