/*
 * Writes the desktop names of the held modifiers in table order, then takes the key label from
 * displayText() with its leading glyphs cut off.
 */
#include "core/config/HotKeyDesktopText.h"

#include <array>
#include <string_view>

namespace tavrin {

namespace {

struct ModifierName {
    std::uint64_t flag;
    std::string_view name;
};

constexpr std::array<ModifierName, 4> kModifiers{{
    {HotKeyConfiguration::commandFlag, "Ctrl"},
    {HotKeyConfiguration::controlFlag, "Super"},
    {HotKeyConfiguration::optionFlag, "Alt"},
    {HotKeyConfiguration::shiftFlag, "Shift"},
}};

// Every modifier glyph of displayText() is three bytes of UTF-8.
constexpr std::size_t kGlyphBytes = 3;

}  // namespace

std::string hotKeyDesktopText(const HotKeyConfiguration& configuration) {
    std::string text;
    std::size_t glyphs = 0;
    for (const ModifierName& modifier : kModifiers) {
        if (!(configuration.modifierFlagsRawValue & modifier.flag)) continue;
        text += modifier.name;
        text += '+';
        ++glyphs;
    }
    const std::string glyphText = configuration.displayText();
    // Relies on displayText() writing one glyph for each flag counted above. For "⌃⇧S", 2 × 3 = 6
    // bytes go and "S" stays, giving "Super+Shift+S".
    text += glyphText.substr(std::min(glyphs * kGlyphBytes, glyphText.size()));
    return text;
}

}  // namespace tavrin
