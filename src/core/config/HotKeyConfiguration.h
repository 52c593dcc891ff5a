#pragma once
// One global hot key: the key, the modifiers held with it and the label shown
// for the key. Stored as the JSON object {"keyCode", "modifierFlagsRawValue",
// "keyLabel"}; the codes and bits are the stored vocabulary (virtual key codes
// and device-independent modifier bits) so existing settings stay readable.
// X11HotKey.h maps them to key symbols and modifier masks for registration.
// A plain value; pure functions; any thread.

#include "core/config/HotKeyDecodingError.h"
#include "core/config/KeyEvent.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin {

struct HotKeyConfiguration {
    static constexpr std::uint64_t shiftFlag = 0x20000;
    static constexpr std::uint64_t controlFlag = 0x40000;
    static constexpr std::uint64_t optionFlag = 0x80000;
    static constexpr std::uint64_t commandFlag = 0x100000;
    // The only modifier bits a recorded hot key keeps.
    static constexpr std::uint64_t recordedFlagsMask = 0x1E0000;

    std::uint32_t keyCode = 0;
    std::uint64_t modifierFlagsRawValue = 0;
    std::string keyLabel;

    bool operator==(const HotKeyConfiguration&) const = default;

    // Option+Space (⌥Space) and Control+Shift+S (⌃⇧S).
    static HotKeyConfiguration paletteDefault();
    static HotKeyConfiguration screenshotDefault();

    // The recorder's reading of a key press: nothing when none of command,
    // option and control is held, or when the key has no printable label.
    // The label is "Return", "Tab", "Space", "Delete", "Esc", "F1"…"F20" or
    // an arrow by key code, else the first typed character in upper case.
    static std::optional<HotKeyConfiguration> fromEvent(const KeyEvent& event);

    // Glyphs ⌃ ⌥ ⇧ ⌘ for the held modifiers, always in that order, then the
    // label ("Space" as it is, any other label upper-cased), e.g. "⌃⇧S".
    std::string displayText() const;

    // The registration mask of the classic hot-key interface: command 0x100,
    // shift 0x200, option 0x800, control 0x1000.
    std::uint16_t carbonModifiers() const;

    nlohmann::json toJson() const;
    // Strict: all three members with their types (numbers must be
    // non-negative integers that fit); other members are ignored.
    static std::expected<HotKeyConfiguration, HotKeyDecodingError> fromJson(const nlohmann::json& json);
    static std::expected<HotKeyConfiguration, HotKeyDecodingError> fromJsonText(std::string_view text);
};

}  // namespace tavrin
