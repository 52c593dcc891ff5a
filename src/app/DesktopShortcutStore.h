#pragma once
// The palette key as a shortcut of the desktop's own (GNOME without a
// shortcut portal): switched on, the desktop's keyboard settings get an
// entry named after the program ("岚衡", "Lomantis" in English) whose command
// starts it again, which shows the palette; it follows the palette key when
// the user changes it, and is taken out when switched off.
//
//   isEnabled  read back from the desktop at construction and after every
//              change (the user may delete the entry in the desktop's
//              settings: `refresh()` reads it again).
//   setEnabled(b) adds or removes the entry; "已在 GNOME 键盘设置中添加快捷键
//              %@，按下即可打开搜索。" / "已从 GNOME 键盘设置中移除岚衡的快捷
//              键。", or "无法更新 GNOME 键盘快捷键：%@" with the engine's error.
//   a new palette key, while enabled: the entry is rewritten with it.
//   The palette key's store follows the switch: in use (no error, no
//   sentence of its own) while the entry is there, else refused with
//   kNoShortcutService.
// Properties for the settings view: "isEnabled" (writable), "statusMessage".
// Sentences are simplified Chinese, not yet localised. Main thread only.

#include "settings/HotKeySettingsStore.h"
#include "core/i18n/AppLocalization.h"
#include "core/observation/Observable.h"
#include "core/observation/PropertyRegistry.h"
#include "core/observation/Subscription.h"
#include "platform/hotkeys/DesktopCommandShortcut.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavrin {

class DesktopShortcutStore {
public:
    static constexpr const char* kAdded = "已在 GNOME 键盘设置中添加快捷键 %@，按下即可打开搜索。";
    static constexpr const char* kRemoved = "已从 GNOME 键盘设置中移除岚衡的快捷键。";
    static constexpr const char* kFailed = "无法更新 GNOME 键盘快捷键：%@";

    // All must outlive the store. `command`: the program's argument vector,
    // its path absolute.
    DesktopShortcutStore(platform::DesktopCommandShortcut& desktop, HotKeySettingsStore& paletteKey,
                         const AppLocalization& localization, std::vector<std::string> command);

    bool isEnabled() const { return isEnabled_.get(); }
    std::optional<std::string> statusMessage() const { return statusMessage_.get(); }
    void setEnabled(bool enabled);
    void refresh() { isEnabled_.set(desktop_.isInstalled()); }

    PropertyRegistry& properties() { return properties_; }

private:
    bool write();
    void failed(const std::string& error);

    platform::DesktopCommandShortcut& desktop_;
    HotKeySettingsStore& paletteKey_;
    const AppLocalization& localization_;
    std::vector<std::string> command_;
    Observable<bool> isEnabled_{false};
    Observable<std::optional<std::string>> statusMessage_;
    PropertyRegistry properties_;
    Subscription isEnabledChanges_;
    Subscription keyChanges_;
};

}  // namespace tavrin
