/*
 * Checks how a shortcut is loaded, applied, reported, tested for conflicts and turned off. Each
 * test drives a store over fake preferences, then compares the store's answers with what the
 * preferences hold. A second store built over the same preferences plays the part of the next
 * start, because a store reads its key when it is constructed. Callbacks must be set before a key
 * can be applied, and they decide the outcome that the store reports.
 */
#include "settings/HotKeySettingsStore.h"

#include "support/FakePreferences.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using platform::HotKeyRegistrationError;
using Flags = HotKeyConfiguration;

// Stores the text as plain bytes, the form in which the store keeps its JSON. The terminating zero
// of a literal is not part of the string_view and is not stored.
void storeText(testing::FakePreferences& defaults, const char* key, std::string_view text) {
    defaults.setData(key, Bytes(text.begin(), text.end()));
}

TEST(HotKeySettingsStoreTest, LoadingFallsBackToTheDefaultWithoutTouchingStoredData) {
    struct Case {
        const char* stored;  // nullptr: nothing stored
        const char* expectedDisplay;
    };
    // 786432 is 524288 for Option plus 262144 for Control, hence ⌃⌥K. Member order and an extra
    // member do not matter. One missing or bad member makes the whole value unreadable, so the
    // result is the full default and not a mix of stored and default parts.
    const Case cases[] = {
        {nullptr, "⌥Space"},
        {R"({"keyCode":40,"modifierFlagsRawValue":786432,"keyLabel":"K"})", "⌃⌥K"},
        {R"({"keyLabel":"K","modifierFlagsRawValue":786432,"keyCode":40,"extra":1})", "⌃⌥K"},
        {R"({"keyCode":40,"modifierFlagsRawValue":786432})", "⌥Space"},              // no label
        {R"({"keyCode":-1,"modifierFlagsRawValue":786432,"keyLabel":"K"})", "⌥Space"},  // out of range
        {R"({"keyCode":"40","modifierFlagsRawValue":786432,"keyLabel":"K"})", "⌥Space"},
        {"not json", "⌥Space"},
    };
    for (const auto& c : cases) {
        testing::FakePreferences defaults;
        if (c.stored) storeText(defaults, "globalHotKey.v1", c.stored);
        // The copy must be taken before the store is built, since construction is what loads.
        // Comparing afterwards shows that an unreadable value stays in place and is not
        // overwritten with the default.
        const auto before = defaults.values;
        HotKeySettingsStore store(defaults, "globalHotKey.v1", HotKeyConfiguration::paletteDefault());
        EXPECT_EQ(store.configuration().displayText(), c.expectedDisplay) << (c.stored ? c.stored : "(nothing)");
        EXPECT_EQ(defaults.values, before);
        // The fallback is silent: an unreadable value leaves no message for the user.
        EXPECT_FALSE(store.statusMessage());
    }
    testing::FakePreferences defaults;
    // A number in place of bytes must count as nothing readable, and the store then uses the
    // default it was given, here the screenshot one.
    defaults.setValue("screenshotHotKey.v1", 42);  // a value of another type
    HotKeySettingsStore screenshot(defaults, "screenshotHotKey.v1", HotKeyConfiguration::screenshotDefault());
    EXPECT_EQ(screenshot.configuration().displayText(), "⌃⇧S");
}

TEST(HotKeySettingsStoreTest, ApplyReportsEachOutcome) {
    testing::FakePreferences defaults;
    HotKeySettingsStore store(defaults, "globalHotKey.v1", HotKeyConfiguration::paletteDefault());
    const HotKeyConfiguration controlOptionK{40, Flags::controlFlag | Flags::optionFlag, "K"};

    // Before the shell is ready: nothing saved.
    EXPECT_FALSE(store.apply(controlOptionK));
    EXPECT_EQ(store.statusMessage(), "快捷键服务尚未就绪。");
    // The missing callback counts as a registration error too, so the page can show this message
    // in the same way as a refusal.
    EXPECT_TRUE(store.hasRegistrationError());
    EXPECT_TRUE(defaults.values.empty());

    // Refused: saved anyway, reported as an error.
    store.setOnApply([](const HotKeyConfiguration&) -> HotKeySettingsStore::RegistrationResult {
        return std::unexpected(HotKeyRegistrationError{HotKeyRegistrationError::kHotKeyExists});
    });
    // The result is true although registration failed: it tells whether the choice was kept, while
    // hasRegistrationError tells whether the key was taken.
    EXPECT_TRUE(store.apply(controlOptionK));
    EXPECT_EQ(store.configuration(), controlOptionK);
    EXPECT_EQ(store.statusMessage(), "快捷键已保存，但当前被系统或其他应用占用；本次仍使用原快捷键。");
    EXPECT_TRUE(store.hasRegistrationError());
    // Reads back through a new store, which proves that the refused key reached the preferences
    // and not just the first store's memory.
    HotKeySettingsStore reloaded(defaults, "globalHotKey.v1", HotKeyConfiguration::paletteDefault());
    EXPECT_EQ(reloaded.configuration(), controlOptionK);

    // Accepted.
    store.setOnApply([](const HotKeyConfiguration&) { return HotKeySettingsStore::RegistrationResult{}; });
    // Success must replace both leftovers of the refusal, the message and the flag. The message
    // spells the key as Alt+Space, while displayText gives ⌥Space for the same key.
    EXPECT_TRUE(store.apply(HotKeyConfiguration::paletteDefault()));
    EXPECT_EQ(store.statusMessage(), "快捷键已更新为 Alt+Space。");
    EXPECT_FALSE(store.hasRegistrationError());
    // Pins the exact bytes: key code 49, label Space and flags 524288, with the members in
    // alphabetical order and no spaces. Loading accepts other orders, so only this check notices a
    // change in the written form.
    EXPECT_EQ(defaults.data("globalHotKey.v1"),
              std::optional<Bytes>(Bytes{'{', '"', 'k', 'e', 'y', 'C', 'o', 'd', 'e', '"', ':', '4', '9', ',', '"', 'k',
                                         'e', 'y', 'L', 'a', 'b', 'e', 'l', '"', ':', '"', 'S', 'p', 'a', 'c', 'e', '"',
                                         ',', '"', 'm', 'o', 'd', 'i', 'f', 'i', 'e', 'r', 'F', 'l', 'a', 'g', 's', 'R',
                                         'a', 'w', 'V', 'a', 'l', 'u', 'e', '"', ':', '5', '2', '4', '2', '8', '8', '}'}));
}

TEST(HotKeySettingsStoreTest, LaunchResultOnlyClearsTheFlagOnSuccess) {
    testing::FakePreferences defaults;
    HotKeySettingsStore store(defaults, "screenshotHotKey.v1", HotKeyConfiguration::screenshotDefault());
    // This path reports a registration that was tried outside apply. Its text says that the key
    // could not be registered this time, whereas a refusal in apply says that the earlier key
    // stays in use.
    store.recordRegistrationResult(std::unexpected(HotKeyRegistrationError{HotKeyRegistrationError::kHotKeyExists}));
    EXPECT_EQ(store.statusMessage(), "Super+Shift+S 已保存，但当前被系统或其他应用占用；本次无法注册。");
    EXPECT_TRUE(store.hasRegistrationError());
    // An empty result means success. It clears the flag but leaves the old text, so the message
    // alone does not tell whether there is an error.
    store.recordRegistrationResult({});
    EXPECT_FALSE(store.hasRegistrationError());
    EXPECT_EQ(store.statusMessage(), "Super+Shift+S 已保存，但当前被系统或其他应用占用；本次无法注册。");
}

TEST(HotKeySettingsStoreTest, ConflictTests) {
    struct Case {
        std::uint64_t flags;
        const char* label;
        bool spotlight;
        bool selectAll;
    };
    // Space with Command clashes with Spotlight, also when Shift is added, but Option or Control
    // lifts the clash. A clashes with select all only when Command is the sole modifier, so Shift
    // is enough to lift that one.
    const Case cases[] = {
        {Flags::commandFlag, "Space", true, false},
        {Flags::commandFlag | Flags::shiftFlag, "Space", true, false},
        {Flags::commandFlag | Flags::optionFlag, "Space", false, false},
        {Flags::commandFlag | Flags::controlFlag, "Space", false, false},
        {Flags::optionFlag, "Space", false, false},
        {Flags::commandFlag, "A", false, true},
        {Flags::commandFlag | Flags::shiftFlag, "A", false, false},
        {Flags::commandFlag | Flags::optionFlag, "A", false, false},
        {Flags::commandFlag, "B", false, false},
    };
    for (const auto& c : cases) {
        testing::FakePreferences defaults;
        HotKeySettingsStore store(defaults, "globalHotKey.v1", HotKeyConfiguration::paletteDefault());
        // Uses save because apply refuses while no callback is set. The key code is 0 in each
        // case, so the label and the flags alone must decide the conflict.
        store.save({0, c.flags, c.label});
        EXPECT_EQ(store.isSpotlightConflict(), c.spotlight) << store.configuration().displayText();
        EXPECT_EQ(store.isSelectAllConflict(), c.selectAll) << store.configuration().displayText();
        // The property read by the page must agree with the method and must be held as a bool.
        EXPECT_EQ(std::get<bool>(*store.properties().value("isSpotlightConflict")), c.spotlight);
    }
}

// The key that asks the AI about the selection is optional: nothing stored,
// or a value that cannot be read, is off; a value stored in the form every
// version writes is that key. Turning it off releases the key and removes
// the stored value, so the next start reads it as off. The palette key
// cannot be turned off.
TEST(HotKeySettingsStoreTest, AnOptionalKeyIsOffUntilSetAndCanBeTurnedOffAgain) {
    const char* key = HotKeySettingsStore::kSelectionAIDefaultsKey;
    struct Case {
        const char* stored;  // nullptr: nothing stored
        const char* expectedDisplay;  // "": off
    };
    // 1572864 is 1048576 for Command plus 524288 for Option, hence ⌥⌘K. The value without a label,
    // which gives the palette its default key, means off here.
    const Case cases[] = {
        {nullptr, ""},
        {R"({"keyCode":40,"modifierFlagsRawValue":1572864,"keyLabel":"K"})", "⌥⌘K"},
        {R"({"keyCode":40,"modifierFlagsRawValue":1572864})", ""},
        {"not json", ""},
    };
    for (const auto& c : cases) {
        testing::FakePreferences defaults;
        if (c.stored) storeText(defaults, key, c.stored);
        const auto before = defaults.values;
        HotKeySettingsStore store(defaults, key, HotKeySettingsStore::OffByDefault{});
        // An empty expected text marks the off cases: its first character is the terminating zero.
        const bool on = *c.expectedDisplay != 0;
        EXPECT_EQ(store.isOn(), on) << (c.stored ? c.stored : "(nothing)");
        // The configuration is read only when the key is on. For the off cases both sides are
        // empty, and the checks on isOn and on the configuration property carry the test.
        EXPECT_EQ(on ? store.configuration().displayText() : "", c.expectedDisplay);
        EXPECT_EQ(std::get<bool>(*store.properties().value("isOn")), on);
        if (!on) {
            EXPECT_EQ(std::get<std::string>(*store.properties().value("configuration")), "");
        }
        EXPECT_EQ(defaults.values, before);
    }

    testing::FakePreferences defaults;
    HotKeySettingsStore store(defaults, key, HotKeySettingsStore::OffByDefault{});
    // Counts the calls of the turn-off callback, the one sign here that the registered key is
    // released.
    int released = 0;
    store.setOnApply([](const HotKeyConfiguration&) { return HotKeySettingsStore::RegistrationResult{}; });
    store.setOnTurnOff([&released] { ++released; });
    // Command and Option with K, the same key as the stored value with flags 1572864 above.
    const HotKeyConfiguration controlOptionK{40, Flags::commandFlag | Flags::optionFlag, "K"};
    ASSERT_TRUE(store.apply(controlOptionK));
    EXPECT_TRUE(store.isOn());
    EXPECT_EQ(HotKeySettingsStore(defaults, key, HotKeySettingsStore::OffByDefault{}).configuration(), controlOptionK);

    store.turnOff();
    EXPECT_EQ(released, 1);
    EXPECT_FALSE(store.isOn());
    EXPECT_FALSE(store.isSpotlightConflict());
    EXPECT_EQ(store.statusMessage(), "快捷键已关闭。");
    EXPECT_FALSE(store.hasRegistrationError());
    // The entry itself is gone, not replaced by a marker, because for an optional key nothing
    // stored is what off means.
    EXPECT_FALSE(defaults.data(key));
    EXPECT_FALSE(HotKeySettingsStore(defaults, key, HotKeySettingsStore::OffByDefault{}).isOn());
    store.turnOff();  // already off: nothing to release
    EXPECT_EQ(released, 1);

    // This store was given a default key, which makes turnOff do nothing: the key stays on, and
    // the callback, though set, is not called, so the count remains 1.
    HotKeySettingsStore palette(defaults, "globalHotKey.v1", HotKeyConfiguration::paletteDefault());
    palette.setOnTurnOff([&released] { ++released; });
    palette.turnOff();
    EXPECT_TRUE(palette.isOn());
    EXPECT_EQ(palette.configuration(), HotKeyConfiguration::paletteDefault());
    EXPECT_EQ(released, 1);
}

}  // namespace
}  // namespace tavrin
