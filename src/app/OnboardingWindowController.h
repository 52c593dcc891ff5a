#pragma once
// The first-run window: 560 × 528, titled "欢迎使用 Lomantis 岚衡" (re-titled on
// every language change), not resizable; closing it only hides it. Its QML
// (Onboarding.qml) reads the step from the flow, the palette key from its
// store and texts through `L`; the buttons call back here. The recorder of
// the first step applies captured keys through the store and reports
// rejected presses in the store's status line. Nothing is loaded until the
// window is first presented. Main thread only.

#include "app/HotKeyRecorder.h"
#include "settings/HotKeySettingsStore.h"
#include "app/OnboardingFlow.h"
#include "app/WindowPresenting.h"
#include "core/observation/Subscription.h"

#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>

class QQuickView;

namespace tavrin {

class LocalizationBridge;
class PropertyMapBridge;

class OnboardingWindowController final : public QObject, public WindowPresenting {
    Q_OBJECT
public:
    OnboardingWindowController(HotKeySettingsStore& hotKeyStore, AppLocalization& localization,
                               platform::Preferences& defaults, std::function<void()> onComplete);
    ~OnboardingWindowController() override;

    void present() override;
    void close() override;
    // The window, its views loaded on first use.
    QQuickView& window();
    // On the step that asks for the key, pressing it moves on.
    bool takesPaletteHotKey() override;
    OnboardingFlow& flow() { return flow_; }

    Q_INVOKABLE void back() { flow_.back(); }
    Q_INVOKABLE void next() { flow_.next(); }
    Q_INVOKABLE void complete() { flow_.complete(); }
    Q_INVOKABLE void resolveConflict() { OnboardingFlow::resolveConflict(hotKeyStore_); }
    Q_INVOKABLE QString stepDotsLabel(int step) const;

private:
    void retitle();

    HotKeySettingsStore& hotKeyStore_;
    AppLocalization& localization_;
    OnboardingFlow flow_;
    HotKeyRecorder recorder_;
    std::unique_ptr<LocalizationBridge> l10n_;
    std::unique_ptr<PropertyMapBridge> flowBridge_;
    std::unique_ptr<PropertyMapBridge> hotKeyBridge_;
    std::unique_ptr<QQuickView> window_;
    Subscription languageSubscription_;
    Subscription keySubscription_;
};

}  // namespace tavrin
