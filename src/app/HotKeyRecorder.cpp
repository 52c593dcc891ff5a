/*
 * A small state machine with two states, idle and recording, that turns key events into a new
 * combination. Every way out of recording passes through stop(), which announces the title change.
 */
#include "app/HotKeyRecorder.h"

#include "core/config/HotKeyDesktopText.h"

namespace tavrin {

std::string HotKeyRecorder::title(const AppLocalization* localization) const {
    // An optional key that is off has no combination to show.
    if (!isRecording_) return configuration_.keyLabel.empty() ? std::string() : hotKeyDesktopText(configuration_);
    return localization ? localization->localized(kPrompt) : std::string(kPrompt);
}

void HotKeyRecorder::setConfiguration(const HotKeyConfiguration& configuration) {
    if (isRecording_) return;
    configuration_ = configuration;
    titleChanged_.emit();
}

void HotKeyRecorder::startRecording() {
    isRecording_ = true;
    titleChanged_.emit();
}

bool HotKeyRecorder::keyDown(const KeyEvent& event) {
    if (!isRecording_) return false;
    // Tested ahead of fromEvent, so Ctrl+Esc cancels instead of being captured.
    if (event.keyCode == kEscapeKeyCode) {
        stop();
        return true;
    }
    if (auto captured = HotKeyConfiguration::fromEvent(event)) {
        finish(*captured);
        return true;
    }
    if (beep) beep();
    if (onInvalid) onInvalid(kRejection);
    return true;
}

void HotKeyRecorder::keyUp(const KeyEvent& event) {
    if (!isRecording_) return;
    // A release that makes no configuration is ignored silently, and recording goes on.
    if (auto captured = HotKeyConfiguration::fromEvent(event)) finish(*captured);
}

void HotKeyRecorder::focusLost() {
    if (isRecording_) stop();
}

void HotKeyRecorder::finish(const HotKeyConfiguration& captured) {
    // With no onCapture set the old combination stays. The new one is stored before stop()
    // announces, so listeners already read the new title.
    if (onCapture && onCapture(captured)) configuration_ = captured;
    stop();
}

void HotKeyRecorder::stop() {
    isRecording_ = false;
    titleChanged_.emit();
}

}  // namespace tavrin
