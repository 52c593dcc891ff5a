/*
 * Checks the translation between stored hot keys and X11 keysyms with their modifier masks. One
 * direction turns a configuration into a keysym and mask; the other turns an X11 press into a
 * KeyEvent, which HotKeyConfiguration::fromEvent then records. The tests follow both paths so that
 * a recorded key and a stored one end up equal.
 */
#include "core/config/X11HotKey.h"

#include <gtest/gtest.h>

#include <set>

namespace tavrin {
namespace {

// State bits a press also carries while a lock is on. They must not influence which hot key is
// recognised.
constexpr std::uint32_t lockMask = 0x2;
constexpr std::uint32_t numLockMask = 0x10;

TEST(X11HotKey, EveryKeyOfTheTableMapsBothWays) {
    std::set<std::uint32_t> codes;
    std::set<std::uint32_t> keysyms;
    // insert().second is false for a value already present. A repeated key code or keysym would
    // make one direction of the lookup ambiguous.
    for (const auto& key : X11HotKey::keyTable()) {
        EXPECT_TRUE(codes.insert(key.keyCode).second) << "key code " << key.keyCode << " twice";
        EXPECT_TRUE(keysyms.insert(key.keysym).second) << "keysym " << key.keysym << " twice";
        // The label is "X" for every key, so the keysym must be found by key code alone.
        const HotKeyConfiguration configuration{key.keyCode, HotKeyConfiguration::commandFlag, "X"};
        EXPECT_EQ(X11HotKey::fromConfiguration(configuration),
                  (X11HotKey{key.keysym, X11HotKey::controlMask}));
        const auto event = X11HotKey::keyEvent(key.keysym, X11HotKey::controlMask);
        ASSERT_TRUE(event) << key.keysym;
        EXPECT_EQ(*event, (KeyEvent{key.keyCode, HotKeyConfiguration::commandFlag, std::string(key.characters)}));
        // Every key of the table can be recorded with a visible label.
        const auto recorded = HotKeyConfiguration::fromEvent(*event);
        ASSERT_TRUE(recorded) << "key code " << key.keyCode;
        EXPECT_FALSE(recorded->keyLabel.empty());
    }
}

TEST(X11HotKey, ModifiersMapOneToOne) {
    struct Case {
        std::uint64_t flag;
        std::uint16_t mask;
    };
    // The names do not line up: command becomes the X11 Control bit, option Mod1 (Alt), and
    // control Mod4 (Super). Only shift keeps its name.
    const Case cases[] = {
        {HotKeyConfiguration::commandFlag, 0x4},
        {HotKeyConfiguration::optionFlag, 0x8},
        {HotKeyConfiguration::controlFlag, 0x40},
        {HotKeyConfiguration::shiftFlag, 0x1},
    };
    std::uint64_t allFlags = 0;
    std::uint16_t allMasks = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(X11HotKey::modifiersFromFlags(c.flag), c.mask);
        EXPECT_EQ(X11HotKey::flagsFromModifiers(c.mask), c.flag);
        allFlags |= c.flag;
        allMasks |= c.mask;
    }
    // Bits without a counterpart are dropped in both directions: 0x10000 adds nothing to the
    // combined mask 0x4D, and Lock, Num Lock and 0x80 add no flags.
    EXPECT_EQ(X11HotKey::modifiersFromFlags(allFlags | 0x10000), allMasks);
    EXPECT_EQ(X11HotKey::flagsFromModifiers(allMasks | lockMask | numLockMask | 0x80), allFlags);
}

TEST(X11HotKey, DefaultsBecomeAltSpaceAndSuperShiftS) {
    EXPECT_EQ(X11HotKey::fromConfiguration(HotKeyConfiguration::paletteDefault()),
              (X11HotKey{0x20, X11HotKey::mod1Mask}));
    // The keysym is the lowercase s, 0x73; Shift is expressed by the mask alone.
    EXPECT_EQ(X11HotKey::fromConfiguration(HotKeyConfiguration::screenshotDefault()),
              (X11HotKey{0x73, X11HotKey::mod4Mask | X11HotKey::shiftMask}));
}

TEST(X11HotKey, RecordingAnX11PressGivesTheStoredConfiguration) {
    struct Case {
        std::uint32_t keysym;
        std::uint32_t state;
        std::optional<HotKeyConfiguration> expected;
    };
    // With Shift held, X11 may report "S" (0x53) instead of "s", and 0xfe20 instead of the plain
    // Tab keysym. Both must lead to the same key code as the unshifted key, or the recorded hot
    // key would differ from the stored one.
    const Case cases[] = {
        {0x73, X11HotKey::mod4Mask | X11HotKey::shiftMask | numLockMask, HotKeyConfiguration::screenshotDefault()},
        {0x53, X11HotKey::mod4Mask | X11HotKey::shiftMask, HotKeyConfiguration::screenshotDefault()},
        {0x20, X11HotKey::mod1Mask | lockMask, HotKeyConfiguration::paletteDefault()},
        {0xfe20, X11HotKey::controlMask | X11HotKey::shiftMask,
         HotKeyConfiguration{48, HotKeyConfiguration::commandFlag | HotKeyConfiguration::shiftFlag, "Tab"}},
        {0x2f, X11HotKey::controlMask, HotKeyConfiguration{44, HotKeyConfiguration::commandFlag, "/"}},
        {0x61, X11HotKey::shiftMask, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto event = X11HotKey::keyEvent(c.keysym, c.state);
        // Even the row with Shift alone yields an event; it is fromEvent that refuses to record
        // it.
        ASSERT_TRUE(event) << c.keysym;
        EXPECT_EQ(HotKeyConfiguration::fromEvent(*event), c.expected) << c.keysym;
    }
    EXPECT_FALSE(X11HotKey::keyEvent(0xffe1, X11HotKey::controlMask));  // Shift_L itself
    // Key code 200 has no keysym, so the valid modifier does not help.
    EXPECT_FALSE(X11HotKey::fromConfiguration(HotKeyConfiguration{200, HotKeyConfiguration::commandFlag, "?"}));
}

}  // namespace
}  // namespace tavrin
