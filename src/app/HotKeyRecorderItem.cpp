/*
 * Connects a QML item to a recorder owned elsewhere: key and focus events go in, and title changes
 * come back as a Qt signal. Until attach() is called the title is empty and events take the
 * default path.
 */
#include "app/HotKeyRecorderItem.h"

#include "app/HotKeyRecorder.h"
#include "core/config/X11HotKey.h"

#include <QGuiApplication>
#include <QKeyEvent>

namespace tavrin {

namespace {

// A key outside our table still counts as a key press (and is refused).
KeyEvent keyEventOf(const QKeyEvent& event) {
    if (auto known = X11HotKey::keyEvent(event.nativeVirtualKey(), event.nativeModifiers())) return *known;
    return {0xFFFFFFFFu, X11HotKey::flagsFromModifiers(event.nativeModifiers()), ""};
}

}  // namespace

HotKeyRecorderItem::HotKeyRecorderItem(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemIsFocusScope, false);
    setActiveFocusOnTab(true);
}

void HotKeyRecorderItem::attach(HotKeyRecorder& recorder, AppLocalization& localization) {
    recorder_ = &recorder;
    localization_ = &localization;
    subscription_ = recorder.onTitleChange([this] { Q_EMIT titleChanged(); });
    // The title may go from empty to a real text here, so bindings are told at once.
    Q_EMIT titleChanged();
}

QString HotKeyRecorderItem::title() const {
    return recorder_ ? QString::fromStdString(recorder_->title(localization_)) : QString();
}

bool HotKeyRecorderItem::recording() const { return recorder_ && recorder_->isRecording(); }

void HotKeyRecorderItem::startRecording() {
    if (!recorder_) return;
    // Focus comes first because key events reach only the focused item, and losing that focus is
    // what later ends the recording.
    forceActiveFocus(Qt::MouseFocusReason);
    recorder_->startRecording();
}

void HotKeyRecorderItem::keyPressEvent(QKeyEvent* event) {
    // An idle recorder answers false, so keys such as Tab keep their usual effect.
    if (recorder_ && recorder_->keyDown(keyEventOf(*event))) {
        event->accept();
        return;
    }
    QQuickItem::keyPressEvent(event);
}

void HotKeyRecorderItem::keyReleaseEvent(QKeyEvent* event) {
    // Checked before keyUp, which may itself end the recording. After a press was captured, its
    // release finds the recorder idle and goes to the base class.
    if (recorder_ && recorder_->isRecording()) {
        recorder_->keyUp(keyEventOf(*event));
        event->accept();
        return;
    }
    QQuickItem::keyReleaseEvent(event);
}

void HotKeyRecorderItem::focusOutEvent(QFocusEvent* event) {
    if (recorder_) recorder_->focusLost();
    QQuickItem::focusOutEvent(event);
}

}  // namespace tavrin
