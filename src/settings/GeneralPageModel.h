#pragma once
// The General page: the interface language, the hot keys with their
// status lines and conflict warnings (the key that asks the AI about the
// selected text is optional and can be turned off), launch at login, the
// first-run guide and quitting. `paletteKey`, `screenshotKey`,
// `selectionAIKey` (null without that store), `desktopShortcut` (the palette
// key as a GNOME shortcut; null where it is not offered) and `launch` are the stores'
// own properties for QML; `view` holds the language, the status lines and
// the sentences that name keys. Main thread only.

#include "settings/SettingsPageModel.h"

#include <functional>
#include <memory>

namespace tavrin {
class HotKeySettingsStore;
class LaunchAtLoginStore;
class PropertyMapBridge;
class PropertyRegistry;
}  // namespace tavrin

namespace tavrin::settings {

class GeneralPageModel final : public SettingsPageModel {
    Q_OBJECT
    Q_PROPERTY(QObject* paletteKey READ paletteKey CONSTANT)
    Q_PROPERTY(QObject* screenshotKey READ screenshotKey CONSTANT)
    Q_PROPERTY(QObject* selectionAIKey READ selectionAIKey CONSTANT)
    Q_PROPERTY(QObject* launch READ launch CONSTANT)
    Q_PROPERTY(QObject* desktopShortcut READ desktopShortcut CONSTANT)
public:
    // What the screenshot key shows, which the page's help describes.
    enum class ScreenshotFlow {
        overlay,                 // our selection overlay; the screen is read directly
        overlayThenScreenShare,  // the same, but a scrolling capture first asks the desktop to share the screen
        desktopDialog,           // the desktop's own screenshot dialog; no scrolling capture
    };

    struct Parts {
        AppLocalization& localization;
        HotKeySettingsStore& paletteKey;
        HotKeySettingsStore& screenshotKey;
        LaunchAtLoginStore& launchAtLogin;
        std::function<void()> showOnboarding;
        std::function<void()> quit;
        HotKeySettingsStore* selectionAIKey = nullptr;
        PropertyRegistry* desktopShortcut = nullptr;
        ScreenshotFlow screenshotFlow = ScreenshotFlow::overlay;
    };

    explicit GeneralPageModel(Parts parts);
    ~GeneralPageModel() override;

    QObject* paletteKey() const;
    QObject* screenshotKey() const;
    QObject* selectionAIKey() const;
    QObject* launch() const;
    QObject* desktopShortcut() const;

    Q_INVOKABLE void setLanguage(const QString& raw);
    Q_INVOKABLE void setLaunchAtLogin(bool enabled);
    Q_INVOKABLE void useOptionSpace();
    Q_INVOKABLE void useDefaultScreenshotKey();
    Q_INVOKABLE void turnOffSelectionAIKey();
    Q_INVOKABLE void showOnboarding();
    Q_INVOKABLE void quit();

private:
    nlohmann::json build() override;

    Parts parts_;
    std::unique_ptr<PropertyMapBridge> paletteBridge_;
    std::unique_ptr<PropertyMapBridge> screenshotBridge_;
    std::unique_ptr<PropertyMapBridge> selectionAIBridge_;
    std::unique_ptr<PropertyMapBridge> launchBridge_;
    std::unique_ptr<PropertyMapBridge> desktopShortcutBridge_;
};

}  // namespace tavrin::settings
