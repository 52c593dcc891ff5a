#pragma once
// A screen cast that the desktop grants (Wayland, where programs may not
// read the screen themselves): after the user has chosen a screen in the
// desktop's dialog, its frames can be read as often as needed until the
// cast is let go. Main thread; the answer comes on the main executor.

#include "platform/capture/ScreenGrabbing.h"

#include <functional>
#include <memory>

namespace tavrin::platform {

struct ScreenCastAnswer {
    enum class Kind { granted, cancelled, failed };
    Kind kind = Kind::failed;
    // For `granted`: the chosen screen's frames, a first one already in.
    // The cast ends when the last holder lets them go.
    std::shared_ptr<ScreenGrabbing> frames;
};

class ScreenCasting {
public:
    virtual ~ScreenCasting() = default;
    virtual void startCast(std::function<void(ScreenCastAnswer)> completion) = 0;
};

}  // namespace tavrin::platform
