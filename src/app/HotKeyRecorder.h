#pragma once
// The behaviour of the hot-key recorder, the control with which the user
// picks a new global combination: idle it shows the combination; clicked, it
// prompts and captures the next key press that holds Command, Option or
// Control (Ctrl, Alt or Super here).
//
// While recording:
//   - Esc (with any modifiers) stops without offering or reporting anything;
//   - a press that makes a configuration (HotKeyConfiguration::fromEvent)
//     finishes: it is offered to `onCapture` and kept only when that answers
//     true; recording stops either way;
//   - any other press beeps and reports the rejection sentence through
//     `onInvalid` (Chinese, not localised); recording continues;
//   - a key release that makes a configuration finishes as well (no Esc
//     cancel, no beep);
//   - losing focus stops without a change.
// Updates from the owner (`setConfiguration`) never interrupt a recording.
// The view draws `title()`. Main thread only.

#include "core/config/HotKeyConfiguration.h"
#include "core/config/KeyEvent.h"
#include "core/i18n/AppLocalization.h"
#include "core/observation/Signal.h"

#include <functional>
#include <string>

namespace tavrin {

class HotKeyRecorder {
public:
    static constexpr std::uint32_t kEscapeKeyCode = 53;
    static constexpr const char* kRejection = "快捷键至少需要包含 Ctrl、Alt 或 Super。";
    static constexpr const char* kPrompt = "请按下新组合…";
    static constexpr const char* kToolTip = "点击后按下新的快捷键组合";
    static constexpr const char* kAccessibilityLabel = "录制全局快捷键";

    std::function<bool(const HotKeyConfiguration&)> onCapture;
    std::function<void(const std::string&)> onInvalid;
    std::function<void()> beep;

    bool isRecording() const { return isRecording_; }
    const HotKeyConfiguration& configuration() const { return configuration_; }
    // The prompt while recording (localised when a localisation is given),
    // else the display text of the configuration (never localised; empty
    // for the empty configuration of a key that is off).
    std::string title(const AppLocalization* localization) const;

    void setConfiguration(const HotKeyConfiguration& configuration);
    void startRecording();
    // Answers whether the press was consumed (always, while recording).
    bool keyDown(const KeyEvent& event);
    void keyUp(const KeyEvent& event);
    void focusLost();

    // Announces every change of what `title()` shows.
    [[nodiscard]] Subscription onTitleChange(std::function<void()> listener) {
        return titleChanged_.connect(std::move(listener));
    }

private:
    void finish(const HotKeyConfiguration& captured);
    void stop();

    bool isRecording_ = false;
    HotKeyConfiguration configuration_ = HotKeyConfiguration::paletteDefault();
    Signal<> titleChanged_;
};

}  // namespace tavrin
