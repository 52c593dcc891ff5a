/*
 * Checks that a DesktopShortcutStore keeps a desktop shortcut in step with the palette key, over a
 * shortcut list held in memory. Switching the store on installs an entry with a localized name,
 * the key and the command, and saving another palette key then writes the entry again. The switch
 * also changes what the palette key's own store reports about its registration, so the tests read
 * both stores. Refused writes and an entry deleted outside the store are covered last.
 */
#include "app/DesktopShortcutStore.h"

#include "support/FakePreferences.h"

#include <gtest/gtest.h>

#include <optional>

namespace tavrin {
namespace {

// The desktop's shortcut list, in memory; `refusal` makes the next write fail.
class RecordingDesktopShortcut final : public platform::DesktopCommandShortcut {
public:
    bool isInstalled() const override { return installed.has_value(); }
    std::expected<void, std::string> install(const Entry& entry) override {
        // Returns before installed is touched, so a failed write leaves the former entry as it was
        // and isInstalled() goes on telling the real state.
        if (refusal) return std::unexpected(*refusal);
        installed = entry;
        return {};
    }
    std::expected<void, std::string> remove() override {
        if (refusal) return std::unexpected(*refusal);
        // Removing when nothing is installed also succeeds.
        installed.reset();
        return {};
    }
    std::optional<Entry> installed;
    std::optional<std::string> refusal;
};

TEST(DesktopShortcutStoreTest, SwitchedOnItFollowsThePaletteKeyAndSwitchedOffItIsGone) {
    testing::FakePreferences defaults;
    AppLocalization localization(defaults);
    HotKeySettingsStore paletteKey(defaults, HotKeySettingsStore::kPaletteDefaultsKey,
                                   HotKeyConfiguration::paletteDefault());
    RecordingDesktopShortcut desktop;
    // The path contains a space on purpose: it has to arrive in the entry as a single element of
    // the command, not split in two.
    DesktopShortcutStore store(desktop, paletteKey, localization, {"/opt/my apps/lomantis"});
    EXPECT_FALSE(store.isEnabled());

    // The view writes the switch.
    ASSERT_TRUE(store.properties().set("isEnabled", true));
    EXPECT_TRUE(store.isEnabled());
    ASSERT_TRUE(desktop.installed);
    EXPECT_EQ(desktop.installed->name, localization.localized("岚衡"));
    EXPECT_EQ(desktop.installed->key, HotKeyConfiguration::paletteDefault());
    EXPECT_EQ(desktop.installed->command, std::vector<std::string>{"/opt/my apps/lomantis"});
    EXPECT_EQ(store.statusMessage(), "已在 GNOME 键盘设置中添加快捷键 Alt+Space，按下即可打开搜索。");
    // The palette key is in use through it: its own status leaves nothing contrary.
    EXPECT_FALSE(paletteKey.hasRegistrationError());
    EXPECT_FALSE(paletteKey.registrationError());
    EXPECT_FALSE(paletteKey.statusMessage());

    const HotKeyConfiguration changed{49, HotKeyConfiguration::commandFlag | HotKeyConfiguration::optionFlag, "Space"};
    // Saving the key is all that happens here; the store notices the change by itself and replaces
    // the installed entry.
    paletteKey.save(changed);
    ASSERT_TRUE(desktop.installed);
    EXPECT_EQ(desktop.installed->key, changed);

    store.setEnabled(false);
    EXPECT_FALSE(desktop.installed);
    EXPECT_FALSE(store.isEnabled());
    // The property the view reads has to follow setEnabled() too, not just writes made by the
    // view.
    EXPECT_EQ(store.properties().value("isEnabled"), PropertyValue(false));
    EXPECT_EQ(store.statusMessage(), DesktopShortcutStore::kRemoved);
    // Without its shortcut the palette key has no way to work on this desktop, so the key's store
    // goes from no error to this one as the switch goes off.
    EXPECT_EQ(paletteKey.registrationError(),
              platform::HotKeyRegistrationError{platform::HotKeyRegistrationError::kNoShortcutService});
    EXPECT_EQ(paletteKey.statusMessage(),
              "Ctrl+Alt+Space 已保存，但此桌面未提供全局快捷键服务，需在桌面的键盘设置里绑定它。");
    // Off, a new key is not written to the desktop.
    paletteKey.save(HotKeyConfiguration::paletteDefault());
    EXPECT_FALSE(desktop.installed);
}

TEST(DesktopShortcutStoreTest, ARefusalIsSaidAndTheStateIsReadBack) {
    testing::FakePreferences defaults;
    AppLocalization localization(defaults);
    HotKeySettingsStore paletteKey(defaults, HotKeySettingsStore::kPaletteDefaultsKey,
                                   HotKeyConfiguration::paletteDefault());
    RecordingDesktopShortcut desktop;
    desktop.refusal = "the program's path is not UTF-8, which GNOME's settings cannot hold";
    DesktopShortcutStore store(desktop, paletteKey, localization, {"/opt/lomantis"});
    store.setEnabled(true);
    // The switch shows what the desktop holds, not what was asked for: the write failed, so it
    // stays off and the message carries the desktop's reason.
    EXPECT_FALSE(store.isEnabled());
    EXPECT_EQ(store.statusMessage(),
              "无法更新 GNOME 键盘快捷键：the program's path is not UTF-8, which GNOME's settings cannot hold");
    // Deleted in the desktop's own settings meanwhile: read again.
    desktop.refusal.reset();
    store.setEnabled(true);
    // Empties the list behind the store's back; refresh() is what brings the store in line with
    // it.
    desktop.installed.reset();
    store.refresh();
    EXPECT_FALSE(store.isEnabled());
}

}  // namespace
}  // namespace tavrin
