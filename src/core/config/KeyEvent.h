#pragma once
// A key press as the hot-key recorder sees it, in the stored vocabulary of
// hot keys: the virtual key code (49 Space, 1 S, ...), the device-independent
// modifier bits (shift 0x20000, control 0x40000, option 0x80000, command
// 0x100000, plus any others the source reports) and the text the key types
// without modifiers. The desktop shell builds it from an X11 key press with
// `keyEventFromX11` (X11HotKey.h).

#include <cstdint>
#include <string>

namespace tavrin {

struct KeyEvent {
    std::uint32_t keyCode = 0;
    std::uint64_t modifierFlags = 0;
    std::string charactersIgnoringModifiers;

    bool operator==(const KeyEvent&) const = default;
};

}  // namespace tavrin
