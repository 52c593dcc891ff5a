/*
 * Turns a key press into a hot key, shows it as text and moves it to and from JSON. A recorded
 * press goes through fromEvent, which demands a modifier and asks labelFor for a name, first by
 * key code and then by typed character through ICU. Stored text goes through fromJsonText to
 * fromJson, where each number passes decodeUnsigned, and failures come back as error values rather
 * than a partly filled hot key.
 */
#include "core/config/HotKeyConfiguration.h"

#include <nlohmann/json.hpp>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <array>
#include <limits>
#include <memory>
#include <utility>

namespace tavrin {
namespace {

struct NamedKey {
    std::uint32_t keyCode;
    std::string_view label;
};

// Keys whose label comes from the key code rather than the typed character.
// Function and arrow keys type no printable character on any desktop, so
// they are named here too; otherwise they could not be recorded.
constexpr std::array<NamedKey, 29> namedKeys{{
    {36, "Return"}, {48, "Tab"}, {49, "Space"}, {51, "Delete"}, {53, "Esc"},
    {122, "F1"}, {120, "F2"}, {99, "F3"}, {118, "F4"}, {96, "F5"}, {97, "F6"}, {98, "F7"},
    {100, "F8"}, {101, "F9"}, {109, "F10"}, {103, "F11"}, {111, "F12"}, {105, "F13"},
    {107, "F14"}, {113, "F15"}, {106, "F16"}, {64, "F17"}, {79, "F18"}, {80, "F19"}, {90, "F20"},
    {123, "←"}, {124, "→"}, {125, "↓"}, {126, "↑"},
}};

// The root locale keeps the result independent of the user's language, so "i" becomes "I" under
// Turkish settings too. Full case mapping can lengthen the text: "ß" becomes "SS".
std::string upperCased(std::string_view text) {
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    unicode.toUpper(icu::Locale::getRoot());
    std::string result;
    unicode.toUTF8String(result);
    return result;
}

// The first grapheme cluster of `text`, or nothing when there is none or it
// is white space or a control character.
std::optional<std::string> firstPrintableCharacter(std::string_view text) {
    const auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    if (unicode.isEmpty()) return std::nullopt;
    // Reads a whole code point, so a character stored as a surrogate pair is classified as one
    // character and not by its first half.
    const UChar32 first = unicode.char32At(0);
    if (u_isUWhiteSpace(first) || u_charType(first) == U_CONTROL_CHAR) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> graphemes(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    int32_t end = unicode.length();
    if (U_SUCCESS(status)) {
        graphemes->setText(unicode);
        // The boundary after the first one ends the first cluster, so a letter followed by a
        // combining accent stays together. Offsets count UTF-16 units, as tempSubString expects.
        graphemes->first();
        end = graphemes->next();
        if (end == icu::BreakIterator::DONE) end = unicode.length();
    } else {
        // Without a break iterator the label is just the first code point. U16_LENGTH is 1 or 2
        // units, so a surrogate pair is not cut in half.
        end = U16_LENGTH(first);
    }
    std::string character;
    unicode.tempSubString(0, end).toUTF8String(character);
    return character;
}

// The table has to be searched first: Space, Return and Tab type white space or control
// characters, which firstPrintableCharacter refuses. Code 49 gives "Space" whatever was typed,
// while code 1 with "s" falls through to "S".
std::optional<std::string> labelFor(const KeyEvent& event) {
    for (const auto& named : namedKeys) {
        if (named.keyCode == event.keyCode) return std::string(named.label);
    }
    auto character = firstPrintableCharacter(event.charactersIgnoringModifiers);
    if (!character) return std::nullopt;
    return upperCased(*character);
}

// A JSON number that is a non-negative whole number fitting `Unsigned`; a
// whole number written with a fraction part ("49.0") is accepted as well.
template <typename Unsigned>
std::expected<Unsigned, HotKeyDecodingError> decodeUnsigned(const nlohmann::json& value) {
    constexpr auto maximum = std::numeric_limits<Unsigned>::max();
    // Tested before is_number_integer, which is true for unsigned values as well. Reading a value
    // above the int64 range as signed would turn it negative.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > maximum) return std::unexpected(HotKeyDecodingError::outOfRange);
        return static_cast<Unsigned>(number);
    }
    // Negative numbers land here, as do non-negative ones that calling code stored from a signed
    // type. The sign test comes first because the cast below would turn -1 into a huge value.
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number < 0 || static_cast<std::uint64_t>(number) > maximum) {
            return std::unexpected(HotKeyDecodingError::outOfRange);
        }
        return static_cast<Unsigned>(number);
    }
    if (value.is_number_float()) {
        // The order of the tests below matters: converting a double outside the uint64 range is
        // undefined, so the range is checked before the casts. The round trip catches fractions:
        // 49.5 truncates to 49, which differs from 49.5. NaN fails the first comparison.
        const double number = value.get<double>();
        // 2^64 is exactly representable; anything at or above it does not fit.
        const bool fits = number >= 0 && number < 18446744073709551616.0 &&
                          static_cast<double>(static_cast<std::uint64_t>(number)) == number &&
                          static_cast<std::uint64_t>(number) <= maximum;
        if (!fits) return std::unexpected(HotKeyDecodingError::outOfRange);
        return static_cast<Unsigned>(number);
    }
    return std::unexpected(HotKeyDecodingError::wrongType);
}

}  // namespace

HotKeyConfiguration HotKeyConfiguration::paletteDefault() { return {49, optionFlag, "Space"}; }

HotKeyConfiguration HotKeyConfiguration::screenshotDefault() { return {1, controlFlag | shiftFlag, "S"}; }

std::optional<HotKeyConfiguration> HotKeyConfiguration::fromEvent(const KeyEvent& event) {
    // Shift alone is not enough, since Shift+S is ordinary typing and a global hot key on it would
    // get in the way.
    if ((event.modifierFlags & (commandFlag | optionFlag | controlFlag)) == 0) return std::nullopt;
    auto label = labelFor(event);
    if (!label) return std::nullopt;
    // The mask is the sum of the four flags (0x20000 + 0x40000 + 0x80000 + 0x100000 = 0x1E0000).
    // Other bits in the event are dropped, so they cannot make two recordings of the same keys
    // compare unequal.
    return HotKeyConfiguration{event.keyCode, event.modifierFlags & recordedFlagsMask, std::move(*label)};
}

std::string HotKeyConfiguration::displayText() const {
    std::string text;
    if (modifierFlagsRawValue & controlFlag) text += "⌃";
    if (modifierFlagsRawValue & optionFlag) text += "⌥";
    if (modifierFlagsRawValue & shiftFlag) text += "⇧";
    if (modifierFlagsRawValue & commandFlag) text += "⌘";
    // The comparison is exact: "Space" keeps its case, but a stored "space" would show as "SPACE".
    text += keyLabel == "Space" ? keyLabel : upperCased(keyLabel);
    return text;
}

// Starts from zero and copies over just the four known flags. Control+Shift gives 0x1000 | 0x200 =
// 0x1200; a hot key without them gives 0.
std::uint16_t HotKeyConfiguration::carbonModifiers() const {
    std::uint16_t mask = 0;
    if (modifierFlagsRawValue & commandFlag) mask |= 0x100;
    if (modifierFlagsRawValue & shiftFlag) mask |= 0x200;
    if (modifierFlagsRawValue & optionFlag) mask |= 0x800;
    if (modifierFlagsRawValue & controlFlag) mask |= 0x1000;
    return mask;
}

// The member names must match the ones fromJson looks up, or saved hot keys would come back as
// missingMember.
nlohmann::json HotKeyConfiguration::toJson() const {
    return {{"keyCode", keyCode}, {"modifierFlagsRawValue", modifierFlagsRawValue}, {"keyLabel", keyLabel}};
}

// The first failing check decides the error: absent members, then the label's type, then the key
// code, then the flags. Flags and label are returned as stored, without masking or comparing the
// label with the key code.
std::expected<HotKeyConfiguration, HotKeyDecodingError> HotKeyConfiguration::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) return std::unexpected(HotKeyDecodingError::notAnObject);
    const auto code = json.find("keyCode");
    const auto flags = json.find("modifierFlagsRawValue");
    const auto label = json.find("keyLabel");
    if (code == json.end() || flags == json.end() || label == json.end()) {
        return std::unexpected(HotKeyDecodingError::missingMember);
    }
    if (!label->is_string()) return std::unexpected(HotKeyDecodingError::wrongType);
    auto keyCode = decodeUnsigned<std::uint32_t>(*code);
    if (!keyCode) return std::unexpected(keyCode.error());
    auto modifierFlags = decodeUnsigned<std::uint64_t>(*flags);
    if (!modifierFlags) return std::unexpected(modifierFlags.error());
    return HotKeyConfiguration{*keyCode, *modifierFlags, label->get<std::string>()};
}

std::expected<HotKeyConfiguration, HotKeyDecodingError> HotKeyConfiguration::fromJsonText(std::string_view text) {
    // With exceptions off, a syntax error yields a discarded value. It must be caught here,
    // because fromJson would report it as notAnObject.
    auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded()) return std::unexpected(HotKeyDecodingError::invalidJson);
    return fromJson(json);
}

}  // namespace tavrin
