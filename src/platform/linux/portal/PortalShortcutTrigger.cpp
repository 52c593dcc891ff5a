/*
 * Translates a stored hot key into the portal's trigger text and derives an id from such a text.
 * `portalShortcutTrigger` gets the key symbol and modifier mask from X11HotKey, puts the modifier
 * names in table order and appends the name found by `keysymName`. The functions share only
 * constant tables.
 */
#include "platform/linux/portal/PortalShortcutTrigger.h"

#include "core/config/X11HotKey.h"

#include <array>
#include <string_view>

namespace tavrin::platform {

namespace {

struct NamedKeysym {
    std::uint32_t keysym;
    std::string_view name;
};

// The symbols of the key table that are not a letter, a digit or F1–F20.
constexpr std::array<NamedKeysym, 20> kNames{{
    {0x20, "space"}, {0xff0d, "Return"}, {0xff09, "Tab"}, {0xff08, "BackSpace"}, {0xff1b, "Escape"},
    {0xff51, "Left"}, {0xff52, "Up"}, {0xff53, "Right"}, {0xff54, "Down"},
    {0x2d, "minus"}, {0x3d, "equal"}, {0x5b, "bracketleft"}, {0x5d, "bracketright"}, {0x5c, "backslash"},
    {0x3b, "semicolon"}, {0x27, "apostrophe"}, {0x60, "grave"}, {0x2c, "comma"}, {0x2e, "period"},
    {0x2f, "slash"},
}};

// The function keys are consecutive: 0xffbe + 19 = 0xffd1, so a subtraction gives the number.
constexpr std::uint32_t kF1 = 0xffbe, kF20 = 0xffd1;

// The table order decides the order in the trigger, and so in an id made from it; reordering would
// change ids the desktop already remembers.
struct ModifierName {
    std::uint16_t mask;
    std::string_view name;
};

// In the order of the displayed glyphs ⌃ ⌥ ⇧ ⌘.
constexpr std::array<ModifierName, 4> kModifiers{{
    {X11HotKey::mod4Mask, "LOGO"},
    {X11HotKey::mod1Mask, "ALT"},
    {X11HotKey::shiftMask, "SHIFT"},
    {X11HotKey::controlMask, "CTRL"},
}};

}  // namespace

// Digits and lower-case letters have their ASCII code as keysym; capitals give nothing. For 0xffc9
// the difference to kF1 is 11, so the name is "F12".
std::optional<std::string> keysymName(std::uint32_t keysym) {
    if ((keysym >= '0' && keysym <= '9') || (keysym >= 'a' && keysym <= 'z')) {
        return std::string(1, static_cast<char>(keysym));
    }
    if (keysym >= kF1 && keysym <= kF20) return "F" + std::to_string(keysym - kF1 + 1);
    for (const NamedKeysym& named : kNames) {
        if (named.keysym == keysym) return std::string(named.name);
    }
    return std::nullopt;
}

std::optional<std::string> portalShortcutTrigger(const HotKeyConfiguration& configuration) {
    const auto key = X11HotKey::fromConfiguration(configuration);
    if (!key) return std::nullopt;
    auto name = keysymName(key->keysym);
    if (!name) return std::nullopt;
    std::string trigger;
    for (const ModifierName& modifier : kModifiers) {
        if (!(key->modifiers & modifier.mask)) continue;
        trigger += modifier.name;
        trigger += '+';
    }
    // Each modifier brought its own "+", so shift and control with "a" give "SHIFT+CTRL+a", and no
    // modifiers give the bare name.
    return trigger + *name;
}

// "LOGO+SHIFT+s" becomes "logo-shift-s". The minus key is spelled "minus", so a "-" in the id of
// such a trigger is always a separator.
std::string portalShortcutId(const std::string& trigger) {
    std::string id;
    for (char c : trigger) {
        if (c == '+') id += '-';
        else id += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return id;
}

}  // namespace tavrin::platform
