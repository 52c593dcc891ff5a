/*
 * Pins how a hot key is shown, turned into a registration mask, recorded from a key event and
 * carried through JSON. Most tests walk a table of inputs with expected results and name the
 * failing row in the message. The expected masks and the JSON are written as literals, so a
 * changed flag value or member name fails here even if the code stays consistent with itself.
 * Recording drops flags other than the four modifiers, while decoding keeps the stored number as
 * it is.
 */
#include "core/config/HotKeyConfiguration.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

constexpr auto shift = HotKeyConfiguration::shiftFlag;
constexpr auto control = HotKeyConfiguration::controlFlag;
constexpr auto option = HotKeyConfiguration::optionFlag;
constexpr auto command = HotKeyConfiguration::commandFlag;
// Bits an event can carry beside the four modifiers. They must change neither the text nor the
// mask, and must not reach a recorded configuration.
constexpr std::uint64_t capsLock = 0x10000;
constexpr std::uint64_t function = 0x800000;

TEST(HotKeyConfiguration, DefaultsKeepTheirStoredCodes) {
    const auto palette = HotKeyConfiguration::paletteDefault();
    // Written as numbers and not with the constants above, because these values must keep matching
    // what is already stored. 0x80000 is the option flag; 0x60000 is 0x40000 and 0x20000 together,
    // shown as ⌃⇧.
    EXPECT_EQ(palette, (HotKeyConfiguration{49, 0x80000, "Space"}));
    EXPECT_EQ(palette.displayText(), "⌥Space");
    const auto screenshot = HotKeyConfiguration::screenshotDefault();
    EXPECT_EQ(screenshot, (HotKeyConfiguration{1, 0x60000, "S"}));
    EXPECT_EQ(screenshot.displayText(), "⌃⇧S");
    // Equality compares the label exactly: the same key and flags with another letter case is a
    // different configuration.
    EXPECT_NE(palette, (HotKeyConfiguration{49, 0x80000, "space"}));
}

TEST(HotKeyConfiguration, DisplayTextAndRegistrationMask) {
    struct Case {
        std::uint64_t flags;
        const char* label;
        const char* text;
        std::uint16_t carbon;
    };
    // The symbols come in the fixed order ⌃⌥⇧⌘, whatever order the flags were combined in. Labels
    // are uppercased by Unicode rules, so "ß" grows to "SS"; only the exact label "Space" keeps
    // its spelling here, while "space" becomes "SPACE". The masks add up bit by bit: control
    // 0x1000, option 0x800, shift 0x200 and command 0x100 give 0x1B00.
    const Case cases[] = {
        {option, "Space", "⌥Space", 0x800},
        {command | option, "K", "⌥⌘K", 0x900},
        {control | shift, "S", "⌃⇧S", 0x1200},
        {shift | command | control | option, "k", "⌃⌥⇧⌘K", 0x1B00},
        {command, "space", "⌘SPACE", 0x100},
        {command, "ß", "⌘SS", 0x100},
        {control, "é", "⌃É", 0x1000},
        {command | capsLock, "Return", "⌘RETURN", 0x100},
        {0, "A", "A", 0},
    };
    for (const auto& c : cases) {
        // Key code 0 serves for every row, so the text can come only from the label and the flags.
        const HotKeyConfiguration configuration{0, c.flags, c.label};
        EXPECT_EQ(configuration.displayText(), c.text) << c.label;
        EXPECT_EQ(configuration.carbonModifiers(), c.carbon) << c.text;
    }
}

TEST(HotKeyConfiguration, RecordsOnlyKeysWithACommandModifierAndALabel) {
    struct Case {
        KeyEvent event;
        std::optional<HotKeyConfiguration> expected;
    };
    // Shift alone is not enough of a modifier; control, option or command must be held. For
    // special keys the key code decides the label: 49 gives "Space" even when the event says "x",
    // and 96 gives "F5" with no characters at all. Other keys take the first whole character,
    // uppercased: "e" with its combining accent stays together and the "x" after it is dropped.
    // Code 200 has no name to fall back on, so empty, blank or control characters record nothing.
    const Case cases[] = {
        {{0, shift, "a"}, std::nullopt},
        {{0, 0, "a"}, std::nullopt},
        {{0, control, "a"}, HotKeyConfiguration{0, control, "A"}},
        {{40, command | capsLock | function, "k"}, HotKeyConfiguration{40, command, "K"}},
        {{49, command, "x"}, HotKeyConfiguration{49, command, "Space"}},
        {{36, option, "\r"}, HotKeyConfiguration{36, option, "Return"}},
        {{53, control | shift, "\x1b"}, HotKeyConfiguration{53, control | shift, "Esc"}},
        {{14, option, "e"}, HotKeyConfiguration{14, option, "E"}},
        {{14, option, "e\xcc\x81x"}, HotKeyConfiguration{14, option, "E\xcc\x81"}},
        {{96, command, ""}, HotKeyConfiguration{96, command, "F5"}},
        {{126, control | option, ""}, HotKeyConfiguration{126, control | option, "↑"}},
        {{200, command, ""}, std::nullopt},
        {{200, command, " x"}, std::nullopt},
        {{200, command, "\x7f"}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HotKeyConfiguration::fromEvent(c.event), c.expected)
            << c.event.keyCode << " " << c.event.charactersIgnoringModifiers;
    }
}

TEST(HotKeyConfiguration, JsonRoundTripsWithExactlyThreeMembers) {
    const HotKeyConfiguration configuration{40, command | option, "K"};
    const auto json = configuration.toJson();
    // 1572864 is 0x180000, command 0x100000 plus option 0x80000. Parsed values are compared, so
    // member order does not matter, but an additional member would fail.
    EXPECT_EQ(json, nlohmann::json::parse(R"({"keyCode":40,"modifierFlagsRawValue":1572864,"keyLabel":"K"})"));
    EXPECT_EQ(HotKeyConfiguration::fromJson(json), configuration);
    EXPECT_EQ(HotKeyConfiguration::fromJsonText(json.dump()), configuration);
}

TEST(HotKeyConfiguration, DecodingIsStrictAboutMembersAndNumbers) {
    struct Case {
        const char* json;
        std::expected<HotKeyConfiguration, HotKeyDecodingError> expected;
    };
    using enum HotKeyDecodingError;
    // Unknown members are ignored, but each of the three known ones must be present with the right
    // type. The largest 32-bit key code and 64-bit flags still fit; 4294967296 is one too many. A
    // number with a zero fraction such as 49.0 counts as whole, while 1.5 and -0.5 are out of
    // range and not of the wrong type. An empty label decodes, although recording never yields one
    // in the table above.
    const Case cases[] = {
        {R"({"keyCode":49,"modifierFlagsRawValue":524288,"keyLabel":"Space","extra":true})",
         HotKeyConfiguration{49, option, "Space"}},
        {R"({"keyCode":4294967295,"modifierFlagsRawValue":18446744073709551615,"keyLabel":""})",
         HotKeyConfiguration{4294967295u, 18446744073709551615u, ""}},
        {R"({"keyCode":49.0,"modifierFlagsRawValue":524288,"keyLabel":"Space"})", HotKeyConfiguration{49, option, "Space"}},
        {R"({"keyCode":49,"modifierFlagsRawValue":524288})", std::unexpected(missingMember)},
        {R"({"keyLabel":"S","modifierFlagsRawValue":0})", std::unexpected(missingMember)},
        {R"({"keyCode":49,"modifierFlagsRawValue":524288,"keyLabel":5})", std::unexpected(wrongType)},
        {R"({"keyCode":"49","modifierFlagsRawValue":524288,"keyLabel":"Space"})", std::unexpected(wrongType)},
        {R"({"keyCode":49,"modifierFlagsRawValue":null,"keyLabel":"Space"})", std::unexpected(wrongType)},
        {R"({"keyCode":-1,"modifierFlagsRawValue":0,"keyLabel":"S"})", std::unexpected(outOfRange)},
        {R"({"keyCode":4294967296,"modifierFlagsRawValue":0,"keyLabel":"S"})", std::unexpected(outOfRange)},
        {R"({"keyCode":1.5,"modifierFlagsRawValue":0,"keyLabel":"S"})", std::unexpected(outOfRange)},
        {R"({"keyCode":1,"modifierFlagsRawValue":1e30,"keyLabel":"S"})", std::unexpected(outOfRange)},
        {R"({"keyCode":1,"modifierFlagsRawValue":-0.5,"keyLabel":"S"})", std::unexpected(outOfRange)},
        {R"([49, 524288, "Space"])", std::unexpected(notAnObject)},
        {R"("Space")", std::unexpected(notAnObject)},
        {R"({"keyCode":49,)", std::unexpected(invalidJson)},
        {"", std::unexpected(invalidJson)},
    };
    for (const auto& c : cases) {
        const auto decoded = HotKeyConfiguration::fromJsonText(c.json);
        // error() may be read only when there is no value, so the message has to choose between
        // the two.
        EXPECT_EQ(decoded, c.expected) << c.json << " gave "
                                       << (decoded ? decoded->displayText() : std::string(toString(decoded.error())));
    }
    EXPECT_FALSE(describe(HotKeyDecodingError::missingMember).empty());
}

}  // namespace
}  // namespace tavrin
