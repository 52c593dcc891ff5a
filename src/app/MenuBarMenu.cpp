/*
 * Builds the tray menu as plain entries and dispatches a chosen entry's action and tag to the
 * matching closure. make computes the entries from the localization and hot key alone, and perform
 * later receives the action and tag they carry. The two sides share the one-based numbering of
 * search modes.
 */
#include "app/MenuBarMenu.h"

#include "core/config/HotKeyDesktopText.h"

#include "core/i18n/PlaceholderFormat.h"

#include <array>

namespace tavrin {

namespace {

// Read with the same index as allSearchModes, so both must keep the same order and this array
// needs a title for each mode.
constexpr std::array<const char*, 4> kModeTitles = {"本机", "内容", "网页", "AI"};

MenuEntry item(std::string title, MenuAction action, std::string shortcut = {}, int tag = 0) {
    return {MenuEntry::Kind::item, std::move(title), action, std::move(shortcut), tag, {}};
}

MenuEntry separator() { return {MenuEntry::Kind::separator}; }

}  // namespace

void MenuBarActions::perform(MenuAction action, int tag) const {
    switch (action) {
    case MenuAction::openSearch:
        if (showSearch) showSearch();
        break;
    case MenuAction::openMode:
        // Tags count from 1: tag 3 picks allSearchModes[2], while tag 0, the default of other
        // entries, fails the lower bound. An empty closure is skipped, as calling it would throw.
        if (tag >= 1 && tag <= static_cast<int>(allSearchModes.size()) && showMode) showMode(allSearchModes[tag - 1]);
        break;
    case MenuAction::captureScreenshot:
        if (captureScreenshot) captureScreenshot();
        break;
    case MenuAction::openSettings:
        if (showSettings) showSettings();
        break;
    case MenuAction::quit:
        if (quit) quit();
        break;
    case MenuAction::none:
        break;
    }
}

std::string MenuBarMenu::openItemTitle(const AppLocalization& localization, const HotKeyConfiguration& paletteKey) {
    const std::string arguments[] = {hotKeyDesktopText(paletteKey)};
    return formatPlaceholders(localization.localized("打开岚衡（%@）"), arguments);
}

std::vector<MenuEntry> MenuBarMenu::make(const AppLocalization& localization, const HotKeyConfiguration& paletteKey) {
    MenuEntry modes{MenuEntry::Kind::submenu, localization.localized("直接进入")};
    for (std::size_t index = 0; index < allSearchModes.size(); ++index) {
        // Index 0 becomes shortcut Ctrl+1 and tag 1, which perform turns back into index 0.
        const int number = static_cast<int>(index) + 1;
        modes.children.push_back(item(localization.localized(kModeTitles[index]), MenuAction::openMode,
                                      "Ctrl+" + std::to_string(number), number));
    }
    // The open entry must stay first, since MenuBarController re-titles the menu's first action
    // when the hot key changes.
    return {
        item(openItemTitle(localization, paletteKey), MenuAction::openSearch),
        std::move(modes),
        separator(),
        item(localization.localized("截图"), MenuAction::captureScreenshot),
        separator(),
        item(localization.localized("设置…"), MenuAction::openSettings, "Ctrl+,"),
        separator(),
        item(localization.localized("退出岚衡"), MenuAction::quit, "Ctrl+Q"),
    };
}

}  // namespace tavrin
