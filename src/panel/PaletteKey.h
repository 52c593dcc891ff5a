#pragma once
// One key press as the palette's router sees it, in the stored key
// vocabulary (virtual key codes and modifier bits, see KeyEvent.h) so the
// routing table reads the same on every desktop: Ctrl arrives as the
// command bit, Alt as option, Super as control. The Qt side builds it from
// a QKeyEvent and from the state of the query field.

#include <cstdint>
#include <string>

namespace tavrin {

struct PaletteKey {
    static constexpr std::uint32_t returnKey = 36;
    static constexpr std::uint32_t tabKey = 48;
    static constexpr std::uint32_t escapeKey = 53;
    static constexpr std::uint32_t downKey = 125;
    static constexpr std::uint32_t upKey = 126;

    static constexpr std::uint64_t shiftFlag = 0x20000;
    static constexpr std::uint64_t controlFlag = 0x40000;  // Super
    static constexpr std::uint64_t optionFlag = 0x80000;   // Alt
    static constexpr std::uint64_t commandFlag = 0x100000;  // Ctrl
    static constexpr std::uint64_t numericPadFlag = 0x200000;

    // Which window the key went to.
    enum class Target { palette, preview, otherWindow };

    std::uint32_t keyCode = 0;  // one of the codes above, else 0
    std::uint64_t flags = 0;    // device-independent modifier bits
    std::string characters;     // typed without modifiers, lower case
    bool isRepeat = false;
    Target target = Target::palette;
    bool queryFieldFocused = false;       // the query field has the keyboard
    bool isComposing = false;             // an input method is composing in it
    bool queryFieldSelectionEmpty = true;  // no text selected in it
};

}  // namespace tavrin
