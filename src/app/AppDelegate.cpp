/*
 * Connects the palette, its hot keys, the windows and screen captures. Launch registers the keys
 * as one batch, reports refusals, starts the model and only then shows a first window. Each key
 * has a manager, which holds the registration, and a store, which holds the configuration and
 * calls back through setOnApply when the key changes; launch and later changes bind the same
 * action. Where the desktop's own shortcut serves the palette key, its manager stays without a
 * registration. A hidden palette is shown through showPanel, so that waiting notices are
 * delivered.
 */
#include "app/AppDelegate.h"

#include "core/config/HotKeyDesktopText.h"
#include "core/i18n/PlaceholderFormat.h"

#include <algorithm>

namespace tavrin {

namespace {

// Composed here in Chinese: the notices put them into the interface language
// when they are shown.
constexpr const char* kScreenshotRefused = "截图快捷键 %@ 注册失败，可使用搜索窗口右上角的相机按钮。";
// The %@ is filled by formatPlaceholders with the desktop's text for the key.
constexpr const char* kScreenshotNotBound =
    "桌面没有为岚衡绑定截图快捷键 %@（它可能已分配给桌面的其他功能）；可在桌面的快捷键设置里为岚衡另设按键，或使用搜索窗口右上角的相机按钮。";
// Has no placeholder: it is appended to the key text, so the leading space is part of the message.
constexpr const char* kPaletteRefusedSuffix = " 已保存，但当前被系统或其他应用占用；本次无法注册。";
constexpr const char* kPaletteNotBound =
    "桌面没有为岚衡绑定 %@（它可能已分配给桌面的其他功能）；可在桌面的快捷键设置里为岚衡另设按键。在那之前，再次启动 lomantis 即可打开搜索。";
constexpr const char* kNoTrayNotice =
    "此桌面没有系统托盘，Lomantis 的菜单无法显示；按 %@ 或再次启动 lomantis 即可打开搜索。";
constexpr const char* kNoTrayNoKeyNotice = "此桌面没有系统托盘，Lomantis 的菜单无法显示；再次启动 lomantis 即可打开搜索。";
constexpr const char* kDesktopShortcutNotice =
    "此 Wayland 桌面未提供全局快捷键服务；请在桌面的键盘设置里为命令 lomantis 绑定一个快捷键，按下即可打开搜索。";
constexpr const char* kAddDesktopShortcutNotice =
    "此 GNOME 桌面未提供全局快捷键服务；打开岚衡设置的“通用”页，开启“在 GNOME 键盘设置中添加快捷键”，岚衡会把 %@ 添加为 GNOME 的键盘快捷键，按下即可打开搜索。在那之前，再次启动 lomantis 即可打开搜索。";

// Empty text counts as blank too, since all_of holds for an empty range.
bool isBlank(std::string_view text) {
    return std::ranges::all_of(text, [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

}  // namespace

// alive_ is the one lasting strong reference to its slot, so the weak pointers in closures expire
// with the delegate. It is declared last and therefore destroyed first: a closure that runs while
// the other members are being destroyed finds nothing to call.
AppDelegate::AppDelegate(Parts parts, Hooks hooks)
    : parts_(parts), hooks_(std::move(hooks)), alive_(std::make_shared<AppDelegate*>(this)) {
    // Ensures that notices() has an object to refer to, whichever way the delegate was built.
    if (!parts_.notices) {
        ownNotices_ = std::make_unique<ShellNotices>(parts_.panel, parts_.model, nullptr, "Lomantis",
                                                     parts_.mainExecutor, &parts_.localization);
    }
}

// Also releases the keys of a delegate that is destroyed without applicationWillTerminate having
// been called.
AppDelegate::~AppDelegate() { applicationWillTerminate(); }

// The slot holds a plain pointer, so **alive is the delegate itself. Locking keeps the slot alive,
// not the delegate, which is why these closures belong on the main thread, where the delegate is
// not destroyed beside them.
std::function<void()> AppDelegate::weakly(void (AppDelegate::*action)()) {
    std::weak_ptr<AppDelegate*> weak = alive_;
    return [weak, action] {
        if (auto alive = weak.lock()) ((**alive).*action)();
    };
}

void AppDelegate::applicationDidFinishLaunching() {
    if (hooks_.loadPersistenceKey) hooks_.loadPersistenceKey();
    showSearch_ = std::ranges::find(hooks_.arguments, std::string(kShowSearchArgument)) != hooks_.arguments.end();
    if (hooks_.setActivationPolicy) {
        hooks_.setActivationPolicy(showSearch_ ? ActivationPolicy::regular : ActivationPolicy::accessory);
    }
    parts_.model.setCallbacks({
        .onRequestSettings = weakly(&AppDelegate::showSettingsWindow),
        .onRequestOnboarding = weakly(&AppDelegate::showOnboardingWindow),
        .onRequestScreenshot = weakly(&AppDelegate::captureRegionScreenshot),
        .onRequestScrollingScreenshot = weakly(&AppDelegate::captureScrollingScreenshot),
    });
    if (hooks_.makeMenuBar) hooks_.makeMenuBar(menuBarActions());

    // Both keys go to the desktop together: some desktops bind a program's
    // keys only as one set. What the desktop refuses is announced as the
    // batch ends.
    parts_.hotKeyEngine.beginBatch();
    // Kept beyond the batch: the refusal notice, the desktop-shortcut notice and the choice of the
    // no-tray text all depend on it.
    const auto paletteResult = registerPaletteHotKey();
    parts_.screenCapture.onScrollingCaptureWillStart = weakly(&AppDelegate::hidePanelForCapture);
    registerScreenshotHotKey();
    registerSelectionAIHotKey();
    parts_.hotKeyEngine.endBatch();

    // Without this hook onboardingWindow_ stays null, so each use of it is preceded by a check.
    if (hooks_.makeOnboardingWindow) {
        std::weak_ptr<AppDelegate*> weak = alive_;
        onboardingWindow_ = hooks_.makeOnboardingWindow([weak] {
            if (auto alive = weak.lock()) (**alive).showPanel(SearchMode::local);
        });
    }
    // A desktop without a shortcut service has its own notice, below.
    if (!paletteResult && !hooks_.hotKeysNeedDesktopShortcut) announcePaletteRefusal(paletteResult.error());
    if (hooks_.hotKeysNeedDesktopShortcut && !paletteResult) {
        const std::string key[] = {hotKeyDesktopText(parts_.paletteHotKeyStore.configuration())};
        notices().report("desktop-shortcut", hooks_.canAddDesktopShortcut
                                                 ? formatPlaceholders(kAddDesktopShortcutNotice, key)
                                                 : std::string(kDesktopShortcutNotice));
    }
    if (!hooks_.hasTray) {
        // Only a key the desktop has bound is worth naming.
        const bool keyWorks = hooks_.hotKeysNeedDesktopShortcut ? paletteResult.has_value()
                                                                : hotKeyManager_ && hotKeyManager_->isRegistered();
        // Where a desktop shortcut serves the key, nothing is registered with the manager, so
        // paletteResult has to answer instead of isRegistered(). Example: shortcut needed but not
        // added, and no tray: the user gets the desktop-shortcut notice and the no-tray text that
        // names no key.
        if (keyWorks) {
            const std::string key[] = {hotKeyDesktopText(parts_.paletteHotKeyStore.configuration())};
            notices().report("no-tray", formatPlaceholders(kNoTrayNotice, key));
        } else {
            notices().report("no-tray", kNoTrayNoKeyNotice);
        }
    }
    parts_.model.start();

    // An explicit request for the search wins over an unfinished onboarding, which then waits for
    // a later start. A missing preference counts as not completed.
    if (showSearch_) {
        showPanel(SearchMode::local);
    } else if (!parts_.defaults.boolean(kOnboardingDoneKey).value_or(false) && onboardingWindow_) {
        onboardingWindow_->present();
    }
}

// Registers nothing and only looks up whether the shortcut is there; the empty result means
// success.
HotKeySettingsStore::RegistrationResult AppDelegate::paletteKeyThroughDesktopShortcut() const {
    const bool added = hooks_.desktopShortcutIsAdded ? hooks_.desktopShortcutIsAdded() : hooks_.desktopShortcutAdded;
    if (added) return {};
    return std::unexpected(platform::HotKeyRegistrationError{platform::HotKeyRegistrationError::kNoShortcutService});
}

// The manager is made even where the desktop's shortcut serves the key, so the apply closure below
// and the later checks find one in both cases.
HotKeySettingsStore::RegistrationResult AppDelegate::registerPaletteHotKey() {
    hotKeyManager_ = std::make_unique<platform::GlobalHotKeyManager>(parts_.hotKeyEngine, parts_.mainExecutor);
    // The desktop's own shortcut follows a changed key (the desktop shortcut
    // store rewrites it), so a change is in use exactly when it is there.
    auto result = hooks_.hotKeysNeedDesktopShortcut
                      ? paletteKeyThroughDesktopShortcut()
                      : hotKeyManager_->registerHotKey(parts_.paletteHotKeyStore.configuration(),
                                                       weakly(&AppDelegate::paletteHotKeyPressed));
    std::weak_ptr<AppDelegate*> weak = alive_;
    // The answer tells the store whether the changed key is in use. In the desktop-shortcut case
    // the configuration itself is not looked at, as only the presence of the shortcut counts.
    parts_.paletteHotKeyStore.setOnApply([weak](const HotKeyConfiguration& configuration) {
        auto alive = weak.lock();
        if (!alive) return HotKeySettingsStore::RegistrationResult(std::unexpected(
            platform::HotKeyRegistrationError{platform::HotKeyRegistrationError::kEventNotHandled}));
        AppDelegate& self = **alive;
        if (self.hooks_.hotKeysNeedDesktopShortcut) return self.paletteKeyThroughDesktopShortcut();
        return self.reregister(self.hotKeyManager_, configuration, &AppDelegate::paletteHotKeyPressed);
    });
    // The registration at launch does not pass through the apply closure, so its result is handed
    // to the store here.
    parts_.paletteHotKeyStore.recordRegistrationResult(result);
    return result;
}

void AppDelegate::registerScreenshotHotKey() {
    screenshotHotKeyManager_ =
        std::make_unique<platform::GlobalHotKeyManager>(parts_.hotKeyEngine, parts_.mainExecutor);
    std::weak_ptr<AppDelegate*> weak = alive_;
    // Installed before the availability check below, so the key can still be changed in the
    // settings while captures are unavailable; such a change is answered with success and
    // registers nothing.
    parts_.screenshotHotKeyStore.setOnApply([weak](const HotKeyConfiguration& configuration) {
        auto alive = weak.lock();
        if (!alive) return HotKeySettingsStore::RegistrationResult(std::unexpected(
            platform::HotKeyRegistrationError{platform::HotKeyRegistrationError::kEventNotHandled}));
        AppDelegate& self = **alive;
        // Kept for when captures exist; the key stays with other programs.
        if (!self.parts_.screenCapture.isAvailable()) return HotKeySettingsStore::RegistrationResult();
        return self.reregister(self.screenshotHotKeyManager_, configuration, &AppDelegate::captureRegionScreenshot);
    });
    // Without captures no result is recorded and no notice appears, since nothing was refused.
    if (!parts_.screenCapture.isAvailable()) return;
    auto result = screenshotHotKeyManager_->registerHotKey(parts_.screenshotHotKeyStore.configuration(),
                                                           weakly(&AppDelegate::captureRegionScreenshot));
    parts_.screenshotHotKeyStore.recordRegistrationResult(result);
    if (!result) announceScreenshotRefusal(result.error());
}

// Off until the user sets it; set, it is registered like the others and
// released when turned off. A refusal shows in the settings' status line.
void AppDelegate::registerSelectionAIHotKey() {
    HotKeySettingsStore* store = parts_.selectionAIHotKeyStore;
    // Without a store no manager is made either, so code that uses selectionAIHotKeyManager_ has
    // to allow for null.
    if (!store) return;
    selectionAIHotKeyManager_ =
        std::make_unique<platform::GlobalHotKeyManager>(parts_.hotKeyEngine, parts_.mainExecutor);
    std::weak_ptr<AppDelegate*> weak = alive_;
    store->setOnApply([weak](const HotKeyConfiguration& configuration) {
        auto alive = weak.lock();
        if (!alive) return HotKeySettingsStore::RegistrationResult(std::unexpected(
            platform::HotKeyRegistrationError{platform::HotKeyRegistrationError::kEventNotHandled}));
        AppDelegate& self = **alive;
        return self.reregister(self.selectionAIHotKeyManager_, configuration, &AppDelegate::selectionAIHotKeyPressed);
    });
    store->setOnTurnOff([weak] {
        auto alive = weak.lock();
        if (alive && (**alive).selectionAIHotKeyManager_) (**alive).selectionAIHotKeyManager_->unregister();
    });
    // Both closures are in place before this return, so a key the user sets later is registered
    // without a restart.
    if (!store->isOn()) return;
    store->recordRegistrationResult(selectionAIHotKeyManager_->registerHotKey(
        store->configuration(), weakly(&AppDelegate::selectionAIHotKeyPressed)));
}

void AppDelegate::selectionAIHotKeyPressed() {
    if (!hooks_.readSelectedText) return;
    // Only blank text comes back as an answer here. When the model refuses the text,
    // useSelectionWithTavrinAI shows that in the palette itself and answers nullopt.
    if (auto refused = useSelectionWithTavrinAI(hooks_.readSelectedText())) notices().report("selection-ai", *refused);
}

void AppDelegate::announcePaletteRefusal(const platform::HotKeyRegistrationError& error) {
    const std::string key = hotKeyDesktopText(parts_.paletteHotKeyStore.configuration());
    std::string text = key + kPaletteRefusedSuffix;
    if (error.systemStatus == platform::HotKeyRegistrationError::kNotBound) {
        const std::string keys[] = {key};
        // The template is localised first and the key filled in afterwards, so the lookup sees the
        // fixed text and not one that varies with the key.
        text = formatPlaceholders(parts_.localization.localized(kPaletteNotBound), keys);
    }
    // The text is part of the identifier, so refusals of different keys are reported under
    // different identifiers, unlike the fixed "no-tray".
    notices().report("hot-key " + text, text);
}

void AppDelegate::announceScreenshotRefusal(const platform::HotKeyRegistrationError& error) {
    const std::string key[] = {hotKeyDesktopText(parts_.screenshotHotKeyStore.configuration())};
    const bool notBound = error.systemStatus == platform::HotKeyRegistrationError::kNotBound;
    // Only the not-bound text is localised here; the other is passed on in Chinese for the notices
    // to translate.
    const std::string text =
        notBound ? formatPlaceholders(parts_.localization.localized(kScreenshotNotBound), key)
                 : formatPlaceholders(kScreenshotRefused, key);
    notices().report("hot-key " + text, text);
}

// The identifier is compared with what each manager holds now. After a key has been replaced or
// released, a late refusal of the old registration matches none of them and changes nothing, so
// the newer key stays.
void AppDelegate::hotKeyRefusedLater(std::uint32_t identifier) {
    const auto holds = [identifier](const std::unique_ptr<platform::GlobalHotKeyManager>& manager) {
        return manager && manager->currentIdentifier() && manager->currentIdentifier()->identifier == identifier;
    };
    // Only the desktop's shortcut service refuses after the fact.
    const platform::HotKeyRegistrationError notBound{platform::HotKeyRegistrationError::kNotBound};
    const HotKeySettingsStore::RegistrationResult refused = std::unexpected(notBound);
    if (holds(hotKeyManager_)) {
        // Idle again, so that applying the same key tries it anew.
        hotKeyManager_->unregister();
        parts_.paletteHotKeyStore.recordRegistrationResult(refused);
        announcePaletteRefusal(notBound);
    } else if (holds(screenshotHotKeyManager_)) {
        screenshotHotKeyManager_->unregister();
        parts_.screenshotHotKeyStore.recordRegistrationResult(refused);
        announceScreenshotRefusal(notBound);
    } else if (holds(selectionAIHotKeyManager_) && parts_.selectionAIHotKeyStore) {
        selectionAIHotKeyManager_->unregister();
        // No notice here, as at launch: a refused selection key is reported through its store
        // alone.
        parts_.selectionAIHotKeyStore->recordRegistrationResult(refused);
    }
}

// Takes the owning pointer by reference, so the null check sees the member as it is when the key
// is applied, not as it was when the closure was made.
HotKeySettingsStore::RegistrationResult AppDelegate::reregister(
    std::unique_ptr<platform::GlobalHotKeyManager>& manager, const HotKeyConfiguration& configuration,
    void (AppDelegate::*action)()) {
    if (!manager) {
        return std::unexpected(platform::HotKeyRegistrationError{platform::HotKeyRegistrationError::kEventNotHandled});
    }
    return manager->registerHotKey(configuration, weakly(action));
}

// The managers stay in place, merely unregistered, and the stores keep their apply closures: a key
// applied after this would be registered again, so this belongs at the very end. The null checks
// cover a delegate that was never launched, as the destructor comes through here too.
void AppDelegate::applicationWillTerminate() {
    if (hotKeyManager_) hotKeyManager_->unregister();
    if (screenshotHotKeyManager_) screenshotHotKeyManager_->unregister();
    if (selectionAIHotKeyManager_) selectionAIHotKeyManager_->unregister();
}

void AppDelegate::releaseHotKeyManagersForTesting() {
    hotKeyManager_.reset();
    screenshotHotKeyManager_.reset();
    selectionAIHotKeyManager_.reset();
}

// A visible palette is only raised and keeps its mode, whereas togglePanel would hide it.
void AppDelegate::reopen() {
    if (parts_.panel.isVisible()) {
        parts_.panel.bringToFront();
    } else {
        showPanel(SearchMode::local);
    }
}

// The palette must be on screen before paletteDidShow hands over the waiting notices.
void AppDelegate::showPanel(SearchMode mode) {
    parts_.panel.show(mode);
    notices().paletteDidShow();
}

std::optional<std::string> AppDelegate::useSelectionWithTavrinAI(std::string_view text) {
    // Checked before the palette is touched: blank text leaves the screen as it is and gives the
    // caller the error.
    if (isBlank(text)) return parts_.localization.localized(kNoSelectedText);
    showPanel(SearchMode::ai);
    // The palette is already open in AI mode at this point, so a refusal can be shown in it. The
    // caller still gets nullopt, because the text itself was usable.
    if (auto refused = parts_.model.offerSelectedText(text)) {
        parts_.model.showNotice(parts_.localization.localizedComposite(*refused));
    }
    return std::nullopt;
}

void AppDelegate::paletteHotKeyPressed() {
    // The first-run window asks for this very key on its first step.
    if (onboardingWindow_ && onboardingWindow_->takesPaletteHotKey()) return;
    togglePanel();
}

void AppDelegate::togglePanel() {
    if (parts_.panel.isVisible()) {
        parts_.panel.hide();
    } else {
        showPanel(SearchMode::local);
    }
}

void AppDelegate::showSettingsWindow() {
    parts_.panel.hide();
    std::weak_ptr<AppDelegate*> weak = alive_;
    // Posted instead of called, so that the window is presented in a later turn of the main
    // executor, once hide() has returned. The delegate may be gone by then, hence the lock.
    parts_.mainExecutor.post([weak] {
        auto alive = weak.lock();
        if (alive && (**alive).parts_.settingsWindow) (**alive).parts_.settingsWindow->present();
    });
}

void AppDelegate::showOnboardingWindow() {
    parts_.panel.hide();
    // The settings window makes way first, so it does not remain open beside the onboarding
    // window.
    if (parts_.settingsWindow) parts_.settingsWindow->close();
    if (onboardingWindow_) onboardingWindow_->present();
}

// While a scrolling session runs, the region key ends it and starts no region capture: one press
// of the scrolling command begins the session, and the next press of either command finishes it.
void AppDelegate::captureRegionScreenshot() {
    if (parts_.screenCapture.hasScrollingSession()) {
        parts_.screenCapture.finishScrollingSession();
    } else {
        beginCaptureWithoutPanel(ScreenCapturing::Purpose::region);
    }
}

void AppDelegate::captureScrollingScreenshot() {
    if (parts_.screenCapture.hasScrollingSession()) {
        parts_.screenCapture.finishScrollingSession();
        return;
    }
    beginCaptureWithoutPanel(ScreenCapturing::Purpose::scrolling);
}

// A capture begins with a still of the screen (the overlay shows it, or the
// desktop takes it): the palette, asked from its camera button, must have
// left the screen by then, its preview and tips with it.
void AppDelegate::beginCaptureWithoutPanel(ScreenCapturing::Purpose purpose) {
    std::weak_ptr<AppDelegate*> weak = alive_;
    // Read before the palette is ordered out, because afterwards it could no longer tell whether
    // there was anything to dismiss.
    const bool shown = parts_.panel.isVisible();
    // The capture starts from the callback, not after the call, so that the panel decides when it
    // has really left the screen.
    parts_.panel.orderOutForCapture([weak, purpose] {
        if (auto alive = weak.lock()) (**alive).parts_.screenCapture.beginCapture(purpose);
    });
    if (shown) parts_.model.handlePanelDismissal();
}

void AppDelegate::hidePanelForCapture() {
    // When beginCaptureWithoutPanel has already removed the palette, this returns early and the
    // model is not told of a second dismissal.
    if (!parts_.panel.isVisible()) return;
    parts_.panel.orderOutForCapture({});
    parts_.model.handlePanelDismissal();
}

// showMode needs a closure of its own because weakly binds only actions without arguments. quit is
// passed on as it was given and may be empty.
MenuBarActions AppDelegate::menuBarActions() {
    std::weak_ptr<AppDelegate*> weak = alive_;
    return {
        .showSearch = weakly(&AppDelegate::togglePanel),
        .showMode =
            [weak](SearchMode mode) {
                if (auto alive = weak.lock()) (**alive).showPanel(mode);
            },
        .captureScreenshot = weakly(&AppDelegate::captureRegionScreenshot),
        .showSettings = weakly(&AppDelegate::showSettingsWindow),
        .quit = hooks_.quit,
    };
}

}  // namespace tavrin
