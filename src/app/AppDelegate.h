#pragma once
// The spine of the application: owns the long-lived controllers, runs the
// launch sequence, answers a second start (reopen) and the session-bus
// "use selection" request, and releases the global hot keys at the end.
//
// Launch, in this order: the persistence key; the activation policy
// ("--show-search", matched exactly, makes Lomantis a normal application;
// otherwise it keeps no taskbar entry); the model's window callbacks; the
// tray menu; the palette hot key (a press toggles the palette, a changed key
// is re-registered through the store); the screenshot callbacks and hot key
// (a refusal becomes a notice that points to the camera button); the key
// that asks the AI about the selected text, when the user set one (a press
// does what "--ask-ai-about-selection" does); the onboarding window; the palette key's refusal notice; the notice that a
// Wayland desktop without a shortcut portal needs a desktop shortcut;
// the model's start; then the palette ("--show-search") or, until onboarding
// was completed, the onboarding window.
//
// Notices go through ShellNotices: in the palette while it is shown, as
// desktop notifications while it is hidden.
//
// Every closure handed out holds the delegate weakly and does nothing once
// it is gone. A re-registration whose manager is gone answers
// kEventNotHandled. Main thread only.

#include "settings/HotKeySettingsStore.h"
#include "app/MenuBarMenu.h"
#include "app/PanelControlling.h"
#include "app/ScreenCapturing.h"
#include "app/ShellModel.h"
#include "app/ShellNotices.h"
#include "app/WindowPresenting.h"
#include "core/async/Executor.h"
#include "core/i18n/AppLocalization.h"
#include "platform/hotkeys/GlobalHotKeyManager.h"
#include "platform/hotkeys/HotKeyEngine.h"
#include "core/preferences/Preferences.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavrin {

class AppDelegate {
public:
    static constexpr const char* kShowSearchArgument = "--show-search";
    static constexpr const char* kOnboardingDoneKey = "hasCompletedOnboarding";
    static constexpr const char* kNoSelectedText = "没有收到可处理的选中文字。";

    enum class ActivationPolicy { regular, accessory };

    // Everything the delegate drives; all of it must outlive the delegate.
    struct Parts {
        platform::Preferences& defaults;
        AppLocalization& localization;
        Executor& mainExecutor;
        platform::HotKeyEngine& hotKeyEngine;
        ShellModel& model;
        HotKeySettingsStore& paletteHotKeyStore;
        HotKeySettingsStore& screenshotHotKeyStore;
        PanelControlling& panel;
        ScreenCapturing& screenCapture;
        WindowPresenting* settingsWindow = nullptr;
        // Where failures reach the user; without one, the delegate keeps its
        // own (notices wait for the palette when it is hidden).
        ShellNotices* notices = nullptr;
        // The optional key that asks the AI about the selected text.
        HotKeySettingsStore* selectionAIHotKeyStore = nullptr;
    };

    // The platform steps of the launch, each optional.
    struct Hooks {
        std::vector<std::string> arguments;
        std::function<void()> loadPersistenceKey;
        std::function<void(ActivationPolicy)> setActivationPolicy;
        // Builds the tray menu over the given actions.
        std::function<void(MenuBarActions)> makeMenuBar;
        // Builds the onboarding window; `onComplete` shows the palette.
        std::function<std::unique_ptr<WindowPresenting>(std::function<void()> onComplete)> makeOnboardingWindow;
        // True when the global hot keys cannot reach other windows: a Wayland
        // session whose desktop offers no global-shortcut portal (X11 grabs
        // reach only the windows of the X server). A notice then says how a
        // desktop shortcut bound to the program's command shows the palette.
        bool hotKeysNeedDesktopShortcut = false;
        // With it: Lomantis can add that shortcut itself (GNOME), offered by
        // the notice and the settings' General page; once added, no notice.
        bool canAddDesktopShortcut = false;
        bool desktopShortcutAdded = false;
        // Whether that shortcut is in the desktop's settings now (the user
        // may add or remove it while Lomantis runs); without it,
        // `desktopShortcutAdded`. Where hot keys need a desktop shortcut, the
        // palette key is in use exactly while it is there: no grab of ours
        // can serve it, so none is made, and a key without the shortcut is
        // refused with kNoShortcutService.
        std::function<bool()> desktopShortcutIsAdded;
        // False when the desktop shows no tray: the tray menu is not seen, so
        // the user learns how else to reach Lomantis.
        bool hasTray = true;
        std::function<void()> quit;
        // The selected text: the primary selection, else the clipboard.
        std::function<std::string()> readSelectedText;
    };

    AppDelegate(Parts parts, Hooks hooks);
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    // A second start of the program: the palette to the front, or shown.
    void reopen();
    // Selected text from another application. Answers the error text for
    // the caller (localised) when there is no usable text.
    std::optional<std::string> useSelectionWithTavrinAI(std::string_view text);

    void togglePanel();
    // The palette key: the onboarding step that asks for it moves on, else
    // the palette toggles.
    void paletteHotKeyPressed();
    // Every way of showing the palette: the notices waiting for it appear.
    void showPanel(SearchMode mode);
    ShellNotices& notices() { return parts_.notices ? *parts_.notices : *ownNotices_; }
    void showSettingsWindow();
    void showOnboardingWindow();
    void captureRegionScreenshot();
    // The selection key: the selected text goes to the AI conversation, or
    // a notice says there is none.
    void selectionAIHotKeyPressed();
    void captureScrollingScreenshot();
    // Takes the palette off the screen (now, without waiting: the capture's
    // own still was taken already) before a scrolling capture starts.
    void hidePanelForCapture();
    MenuBarActions menuBarActions();

    bool showsSearchAtLaunch() const { return showSearch_; }
    platform::GlobalHotKeyManager* hotKeyManager() { return hotKeyManager_.get(); }
    platform::GlobalHotKeyManager* screenshotHotKeyManager() { return screenshotHotKeyManager_.get(); }
    platform::GlobalHotKeyManager* selectionAIHotKeyManager() { return selectionAIHotKeyManager_.get(); }
    // The hot-key engine refused, after the fact, a key it had accepted
    // provisionally (the desktop asked the user, who declined): the key's
    // manager lets it go, and its store and a notice report the refusal as
    // at launch. An identifier that no manager holds any more is ignored.
    void hotKeyRefusedLater(std::uint32_t identifier);

    // Tests only: drops a manager, as if it were gone.
    void releaseHotKeyManagersForTesting();

private:
    void beginCaptureWithoutPanel(ScreenCapturing::Purpose purpose);
    // Runs `action` on the delegate if it still exists.
    std::function<void()> weakly(void (AppDelegate::*action)());
    HotKeySettingsStore::RegistrationResult reregister(std::unique_ptr<platform::GlobalHotKeyManager>& manager,
                                                       const HotKeyConfiguration& configuration,
                                                       void (AppDelegate::*action)());
    HotKeySettingsStore::RegistrationResult registerPaletteHotKey();
    // The palette key where only a shortcut of the desktop's own serves it.
    HotKeySettingsStore::RegistrationResult paletteKeyThroughDesktopShortcut() const;
    void registerScreenshotHotKey();
    void registerSelectionAIHotKey();
    void announcePaletteRefusal(const platform::HotKeyRegistrationError& error);
    void announceScreenshotRefusal(const platform::HotKeyRegistrationError& error);

    Parts parts_;
    Hooks hooks_;
    bool showSearch_ = false;
    std::unique_ptr<platform::GlobalHotKeyManager> hotKeyManager_;
    std::unique_ptr<platform::GlobalHotKeyManager> screenshotHotKeyManager_;
    std::unique_ptr<platform::GlobalHotKeyManager> selectionAIHotKeyManager_;
    std::unique_ptr<WindowPresenting> onboardingWindow_;
    std::unique_ptr<ShellNotices> ownNotices_;
    std::shared_ptr<AppDelegate*> alive_;
};

}  // namespace tavrin
