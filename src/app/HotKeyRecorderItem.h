#pragma once
// The hot-key recorder as a QML item: draws nothing itself (the QML around it
// shows `title`), takes the keyboard while recording and feeds key presses,
// read from the X11 key symbol and modifier state of each event, into a
// HotKeyRecorder. A click (startRecording) begins; losing focus ends.
// Main thread only.

#include "core/observation/Subscription.h"

#include <QQuickItem>

namespace tavrin {

class AppLocalization;
class HotKeyRecorder;

class HotKeyRecorderItem : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(bool recording READ recording NOTIFY titleChanged)
public:
    explicit HotKeyRecorderItem(QQuickItem* parent = nullptr);

    // Both must outlive the item.
    void attach(HotKeyRecorder& recorder, AppLocalization& localization);
    QString title() const;
    bool recording() const;
    Q_INVOKABLE void startRecording();

Q_SIGNALS:
    void titleChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    HotKeyRecorder* recorder_ = nullptr;
    AppLocalization* localization_ = nullptr;
    Subscription subscription_;
};

}  // namespace tavrin
