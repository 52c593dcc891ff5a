/*
 * Checks the menu as plain data: the entry tree built for a language and a palette hot key, the
 * text shown for hot keys, and the callback each entry ends in. The tree is flattened to one
 * string per entry, so a single vector comparison covers titles, shortcuts, tags, nesting and
 * separators at once. Dispatch is checked on the same kind of tree, by feeding the action and tag
 * of each entry to callbacks that record their calls in order.
 */
#include "app/MenuBarMenu.h"
#include "core/config/HotKeyDesktopText.h"

#include "support/FakePreferences.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

// Keys are the Chinese texts and values their English forms. "AI" has no row, and the tests expect
// it to read the same in both languages.
std::shared_ptr<const StringTable> english() {
    return std::make_shared<StringTable>(std::map<std::string, std::string, std::less<>>{
        {"打开岚衡（%@）", "Open Lomantis (%@)"}, {"直接进入", "Go Directly To"}, {"本机", "This Computer"},
        {"内容", "Content"}, {"网页", "Web"}, {"截图", "Screenshot"}, {"设置…", "Settings…"},
        {"退出岚衡", "Quit Lomantis"}});
}

// "title [shortcut] #tag" per entry, submenus indented, "--" for separators.
std::vector<std::string> outline(const std::vector<MenuEntry>& entries, const std::string& indent = "") {
    // Walks depth first, so children follow their parent directly, two spaces deeper per level: an
    // entry "本机" with shortcut Ctrl+1 and tag 1 under a top-level parent becomes "  本机 [Ctrl+1]
    // #1".
    std::vector<std::string> lines;
    for (const auto& entry : entries) {
        if (entry.kind == MenuEntry::Kind::separator) {
            lines.push_back(indent + "--");
            continue;
        }
        std::string line = indent + entry.title;
        if (!entry.shortcut.empty()) line += " [" + entry.shortcut + "]";
        // Tag 0 counts as untagged and prints nothing.
        if (entry.tag) line += " #" + std::to_string(entry.tag);
        lines.push_back(line);
        for (auto& child : outline(entry.children, indent + "  ")) lines.push_back(child);
    }
    return lines;
}

TEST(MenuBarMenuTest, ChineseAndEnglishMenus) {
    testing::FakePreferences defaults;
    AppLocalization localization(defaults, english());
    localization.setLanguage(AppLanguage::zhHans);
    EXPECT_EQ(outline(MenuBarMenu::make(localization, HotKeyConfiguration::paletteDefault())),
              (std::vector<std::string>{"打开岚衡（Alt+Space）", "直接进入", "  本机 [Ctrl+1] #1", "  内容 [Ctrl+2] #2",
                                        "  网页 [Ctrl+3] #3", "  AI [Ctrl+4] #4", "--", "截图", "--",
                                        "设置… [Ctrl+,]", "--", "退出岚衡 [Ctrl+Q]"}));

    localization.setLanguage(AppLanguage::en);
    // The control flag is expected to read as Super and the option flag as Alt, so the title ends
    // in (Super+Alt+K).
    const HotKeyConfiguration controlOptionK{40, HotKeyConfiguration::controlFlag | HotKeyConfiguration::optionFlag, "K"};
    EXPECT_EQ(outline(MenuBarMenu::make(localization, controlOptionK)),
              (std::vector<std::string>{"Open Lomantis (Super+Alt+K)", "Go Directly To", "  This Computer [Ctrl+1] #1",
                                        "  Content [Ctrl+2] #2", "  Web [Ctrl+3] #3", "  AI [Ctrl+4] #4", "--",
                                        "Screenshot", "--", "Settings… [Ctrl+,]", "--", "Quit Lomantis [Ctrl+Q]"}));
}

TEST(MenuBarMenuTest, HotKeysCarryLinuxModifierNames) {
    using H = HotKeyConfiguration;
    // The third row has all four flags and fixes their order; it also shows the lower-case "k"
    // coming out as "K".
    const struct {
        H key;
        const char* expected;
    } cases[] = {
        {H::paletteDefault(), "Alt+Space"},
        {H::screenshotDefault(), "Super+Shift+S"},
        {{40, H::commandFlag | H::controlFlag | H::optionFlag | H::shiftFlag, "k"}, "Ctrl+Super+Alt+Shift+K"},
        {{49, 0, "Space"}, "Space"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hotKeyDesktopText(c.key), c.expected);
        // Without modifiers the two forms may be the same text, so they need to differ only when a
        // flag is set.
        if (c.key.modifierFlagsRawValue) {
            EXPECT_NE(c.key.displayText(), c.expected) << "the glyph form stays";
        }
    }
}

TEST(MenuBarMenuTest, EntriesDispatchToTheirActions) {
    std::vector<std::string> calls;
    MenuBarActions actions{
        .showSearch = [&] { calls.push_back("search"); },
        .showMode = [&](SearchMode m) { calls.push_back(std::string(toString(m))); },
        .captureScreenshot = [&] { calls.push_back("shot"); },
        .showSettings = [&] { calls.push_back("settings"); },
        .quit = [&] { calls.push_back("quit"); },
    };
    testing::FakePreferences defaults;
    AppLocalization localization(defaults);
    // A std::function rather than auto, because the lambda has to call itself for the children.
    std::function<void(const std::vector<MenuEntry>&)> activateAll = [&](const std::vector<MenuEntry>& entries) {
        for (const auto& entry : entries) {
            actions.perform(entry.action, entry.tag);
            activateAll(entry.children);
        }
    };
    activateAll(MenuBarMenu::make(localization, HotKeyConfiguration::paletteDefault()));
    // The walk performs twelve entries but expects eight calls: the submenu parent and the three
    // separators must trigger nothing.
    EXPECT_EQ(calls, (std::vector<std::string>{"search", "local", "content", "web", "ai", "shot", "settings", "quit"}));
    // The menu uses tags 1 to 4 for its modes; 9 matches none and must be ignored, leaving the
    // count at eight.
    actions.perform(MenuAction::openMode, 9);
    EXPECT_EQ(calls.size(), 8u);
}

}  // namespace
}  // namespace tavrin
