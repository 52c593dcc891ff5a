#pragma once
// The bridge between stored hot keys and X11 key grabs, as plain numbers (no
// X11 header is needed here).
//
// Key codes map through one table to key symbols (the unshifted US-layout
// symbol of the key: letters, digits, Space, Return, Tab, BackSpace for
// Delete, Escape, the arrows, F1–F20 and the punctuation keys). Modifiers:
// command ⌘ → Control (0x4), option ⌥ → Mod1/Alt (0x8), control ⌃ →
// Mod4/Super (0x40), shift ⇧ → Shift (0x1). Lock, NumLock (Mod2) and the other
// X11 modifier bits have no stored counterpart and are ignored when reading
// a key press; the shell grabs each hot key with and without them. Pure.

#include "core/config/HotKeyConfiguration.h"
#include "core/config/KeyEvent.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tavrin {

struct X11HotKey {
    static constexpr std::uint16_t shiftMask = 0x1;
    static constexpr std::uint16_t controlMask = 0x4;
    static constexpr std::uint16_t mod1Mask = 0x8;
    static constexpr std::uint16_t mod4Mask = 0x40;

    std::uint32_t keysym = 0;
    std::uint16_t modifiers = 0;

    bool operator==(const X11HotKey&) const = default;

    // One key of the table: stored key code, key symbol, the text the key
    // types without modifiers (empty for keys that type none).
    struct Key {
        std::uint32_t keyCode;
        std::uint32_t keysym;
        std::string_view characters;
    };
    static std::span<const Key> keyTable();

    // The grab for a stored hot key; nothing when its key is not in the table.
    static std::optional<X11HotKey> fromConfiguration(const HotKeyConfiguration& configuration);

    static std::uint16_t modifiersFromFlags(std::uint64_t modifierFlags);
    static std::uint64_t flagsFromModifiers(std::uint32_t x11State);

    // A key press in the stored vocabulary, for the hot-key recorder. Pass
    // the key's unshifted symbol (column 0 of its mapping); an upper-case
    // Latin letter is read as its key. Nothing for keys outside the table.
    static std::optional<KeyEvent> keyEvent(std::uint32_t keysym, std::uint32_t x11State);
};

}  // namespace tavrin
