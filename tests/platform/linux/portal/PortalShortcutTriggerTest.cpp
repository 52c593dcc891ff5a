/*
 * Checks the text form of stored hot keys for the shortcuts portal. A table of keys is turned into
 * triggers and compared, triggers are turned into lower-case ids, and the recorder's key table is
 * walked to show that its key names are well formed and distinct. The tests are pure conversions
 * and need no bus.
 */
#include "platform/linux/portal/PortalShortcutTrigger.h"

#include "core/config/X11HotKey.h"

#include <gtest/gtest.h>

#include <set>

namespace tavrin::platform {
namespace {

constexpr std::uint64_t kCommand = HotKeyConfiguration::commandFlag, kOption = HotKeyConfiguration::optionFlag,
                        kControl = HotKeyConfiguration::controlFlag, kShift = HotKeyConfiguration::shiftFlag;

TEST(PortalShortcutTriggerTest, StoredKeysInTheShortcutsFormat) {
    struct Row {
        HotKeyConfiguration key;
        std::optional<std::string> trigger;
    };
    // Command becomes CTRL and Control becomes LOGO, while Option becomes ALT. The order in the
    // text is fixed as LOGO, ALT, SHIFT, CTRL, whatever the order of the flags.
    const Row rows[] = {
        {HotKeyConfiguration::paletteDefault(), "ALT+space"},
        {HotKeyConfiguration::screenshotDefault(), "LOGO+SHIFT+s"},
        {{111, kCommand | kOption | kControl | kShift, "F12"}, "LOGO+ALT+SHIFT+CTRL+F12"},
        {{51, kCommand, "Delete"}, "CTRL+BackSpace"},
        {{33, kOption, "["}, "ALT+bracketleft"},
        {{36, kControl | kShift, "Return"}, "LOGO+SHIFT+Return"},
        {{29, kCommand, "0"}, "CTRL+0"},
        {{200, kCommand, "?"}, std::nullopt},  // not in the key table
    };
    for (const Row& row : rows) {
        EXPECT_EQ(portalShortcutTrigger(row.key), row.trigger) << row.key.displayText();
    }
    EXPECT_EQ(portalShortcutId("LOGO+SHIFT+s"), "logo-shift-s");
    EXPECT_EQ(portalShortcutId("ALT+F12"), "alt-f12");
}

// Every key the recorder can store has a name in the format: letters, digits
// and "_" only, one key per name.
TEST(PortalShortcutTriggerTest, EveryKeyOfTheTableHasItsOwnName) {
    std::set<std::string> names;
    for (const X11HotKey::Key& key : X11HotKey::keyTable()) {
        const auto name = keysymName(key.keysym);
        ASSERT_TRUE(name) << "key code " << key.keyCode;
        EXPECT_EQ(name->find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"),
                  std::string::npos)
            << *name;
        // insert() reports false for a name already in the set, so two keys sharing one name fail
        // here.
        EXPECT_TRUE(names.insert(*name).second) << *name;
    }
}

}  // namespace
}  // namespace tavrin::platform
