#pragma once
// Screenshots until the capture service lands: every request says so in a
// notice, and the screenshot key stays with the desktop. Main thread only.

#include "app/ScreenCapturing.h"
#include "app/ShellModel.h"

namespace tavrin {

class UnavailableScreenCapture final : public ScreenCapturing {
public:
    static constexpr const char* kNotice = "截图功能尚未就绪。";

    explicit UnavailableScreenCapture(ShellModel& model) : model_(model) {}

    bool isAvailable() const override { return false; }
    bool hasScrollingSession() const override { return false; }
    void finishScrollingSession() override {}
    void beginCapture(Purpose) override { model_.showNotice(kNotice); }

private:
    ShellModel& model_;
};

}  // namespace tavrin
