#pragma once
// The tray menu of Lomantis as data, so its content is one pure function and
// the Qt tray only draws it:
//
//   打开岚衡（<palette hot key>）   open / toggle the palette
//   直接进入 ▸ 本机 Ctrl+1 · 内容 Ctrl+2 · 网页 Ctrl+3 · AI Ctrl+4   (tags 1–4)
//   ──
//   截图
//   ──
//   设置…  Ctrl+,
//   ──
//   退出岚衡  Ctrl+Q
//
// Every title is localised when the menu is built; the hot key's display
// text is not. `MenuBarActions::perform` dispatches an entry's action to the
// closures the shell supplies; a mode tag outside 1–4 does nothing. Pure
// apart from the closures; main thread only.

#include "core/config/HotKeyConfiguration.h"
#include "core/i18n/AppLocalization.h"
#include "core/results/SearchMode.h"

#include <functional>
#include <string>
#include <vector>

namespace tavrin {

enum class MenuAction { none, openSearch, openMode, captureScreenshot, openSettings, quit };

struct MenuEntry {
    enum class Kind { item, submenu, separator };
    Kind kind = Kind::item;
    std::string title;
    MenuAction action = MenuAction::none;
    // Key sequence in portable text ("Ctrl+1"), empty for none.
    std::string shortcut;
    int tag = 0;
    std::vector<MenuEntry> children;

    bool operator==(const MenuEntry&) const = default;
};

struct MenuBarActions {
    std::function<void()> showSearch;
    std::function<void(SearchMode)> showMode;
    std::function<void()> captureScreenshot;
    std::function<void()> showSettings;
    std::function<void()> quit;

    void perform(MenuAction action, int tag) const;
};

struct MenuBarMenu {
    static constexpr const char* kStatusItemName = "LomantisLauncher";

    static std::vector<MenuEntry> make(const AppLocalization& localization, const HotKeyConfiguration& paletteKey);
    // "打开岚衡（%@）" localised, then filled with the hot key's display text.
    static std::string openItemTitle(const AppLocalization& localization, const HotKeyConfiguration& paletteKey);
};

}  // namespace tavrin
