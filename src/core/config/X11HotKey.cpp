/*
 * Translates between stored hot keys and X11 symbols with modifier masks, using one constant table
 * in both directions. fromConfiguration searches it by stored key code to get a grab, and keyEvent
 * searches it by symbol to describe a press. The two modifier functions are inverses over the four
 * known flags. A key absent from the table yields nothing either way.
 */
#include "core/config/X11HotKey.h"

#include <array>

namespace tavrin {
namespace {

using Key = X11HotKey::Key;

// Stored (virtual) key code, X11 key symbol, typed text.
constexpr std::array<Key, 76> keys{{
    {0, 0x61, "a"}, {11, 0x62, "b"}, {8, 0x63, "c"}, {2, 0x64, "d"}, {14, 0x65, "e"}, {3, 0x66, "f"},
    {5, 0x67, "g"}, {4, 0x68, "h"}, {34, 0x69, "i"}, {38, 0x6a, "j"}, {40, 0x6b, "k"}, {37, 0x6c, "l"},
    {46, 0x6d, "m"}, {45, 0x6e, "n"}, {31, 0x6f, "o"}, {35, 0x70, "p"}, {12, 0x71, "q"}, {15, 0x72, "r"},
    {1, 0x73, "s"}, {17, 0x74, "t"}, {32, 0x75, "u"}, {9, 0x76, "v"}, {13, 0x77, "w"}, {7, 0x78, "x"},
    {16, 0x79, "y"}, {6, 0x7a, "z"},
    {29, 0x30, "0"}, {18, 0x31, "1"}, {19, 0x32, "2"}, {20, 0x33, "3"}, {21, 0x34, "4"},
    {23, 0x35, "5"}, {22, 0x36, "6"}, {26, 0x37, "7"}, {28, 0x38, "8"}, {25, 0x39, "9"},
    {49, 0x20, " "},       // space
    {36, 0xff0d, "\r"},    // Return
    {48, 0xff09, "\t"},    // Tab
    {51, 0xff08, "\x7f"},  // BackSpace: the key labelled Delete
    {53, 0xff1b, "\x1b"},  // Escape
    {123, 0xff51, ""}, {126, 0xff52, ""}, {124, 0xff53, ""}, {125, 0xff54, ""},  // Left Up Right Down
    {122, 0xffbe, ""}, {120, 0xffbf, ""}, {99, 0xffc0, ""}, {118, 0xffc1, ""}, {96, 0xffc2, ""},
    {97, 0xffc3, ""}, {98, 0xffc4, ""}, {100, 0xffc5, ""}, {101, 0xffc6, ""}, {109, 0xffc7, ""},
    {103, 0xffc8, ""}, {111, 0xffc9, ""}, {105, 0xffca, ""}, {107, 0xffcb, ""}, {113, 0xffcc, ""},
    {106, 0xffcd, ""}, {64, 0xffce, ""}, {79, 0xffcf, ""}, {80, 0xffd0, ""}, {90, 0xffd1, ""},  // F1–F20
    {27, 0x2d, "-"}, {24, 0x3d, "="}, {33, 0x5b, "["}, {30, 0x5d, "]"}, {42, 0x5c, "\\"},
    {41, 0x3b, ";"}, {39, 0x27, "'"}, {50, 0x60, "`"}, {43, 0x2c, ","}, {47, 0x2e, "."}, {44, 0x2f, "/"},
}};

constexpr std::uint32_t upperA = 0x41;
constexpr std::uint32_t upperZ = 0x5a;
constexpr std::uint32_t isoLeftTab = 0xfe20;  // what Shift+Tab reports on many layouts
constexpr std::uint32_t tabKeysym = 0xff09;

// The table holds unshifted symbols only, so capitals are moved down first: 0x53 + 0x20 = 0x73,
// the entry for "s". Other shifted symbols pass through unchanged.
std::uint32_t unshiftedKeysym(std::uint32_t keysym) {
    if (keysym >= upperA && keysym <= upperZ) return keysym + 0x20;
    if (keysym == isoLeftTab) return tabKeysym;
    return keysym;
}

}  // namespace

std::span<const Key> X11HotKey::keyTable() { return keys; }

// Control+Shift+S (code 1) becomes symbol 0x73 with mask 0x40 | 0x1 = 0x41. A hot key without
// known modifiers still yields a grab, with mask 0.
std::optional<X11HotKey> X11HotKey::fromConfiguration(const HotKeyConfiguration& configuration) {
    for (const auto& key : keys) {
        if (key.keyCode == configuration.keyCode) {
            return X11HotKey{key.keysym, modifiersFromFlags(configuration.modifierFlagsRawValue)};
        }
    }
    return std::nullopt;
}

// The names cross here: the command flag becomes X11 Control and the control flag becomes Mod4.
// Change this together with flagsFromModifiers, or a recorded hot key would be grabbed with other
// modifiers than the ones pressed.
std::uint16_t X11HotKey::modifiersFromFlags(std::uint64_t modifierFlags) {
    std::uint16_t mask = 0;
    if (modifierFlags & HotKeyConfiguration::commandFlag) mask |= controlMask;
    if (modifierFlags & HotKeyConfiguration::optionFlag) mask |= mod1Mask;
    if (modifierFlags & HotKeyConfiguration::controlFlag) mask |= mod4Mask;
    if (modifierFlags & HotKeyConfiguration::shiftFlag) mask |= shiftMask;
    return mask;
}

// Unknown bits fall away: state 0x51 (Mod4, Mod2, Shift) gives 0x40000 | 0x20000 = 0x60000.
std::uint64_t X11HotKey::flagsFromModifiers(std::uint32_t x11State) {
    std::uint64_t flags = 0;
    if (x11State & controlMask) flags |= HotKeyConfiguration::commandFlag;
    if (x11State & mod1Mask) flags |= HotKeyConfiguration::optionFlag;
    if (x11State & mod4Mask) flags |= HotKeyConfiguration::controlFlag;
    if (x11State & shiftMask) flags |= HotKeyConfiguration::shiftFlag;
    return flags;
}

std::optional<KeyEvent> X11HotKey::keyEvent(std::uint32_t keysym, std::uint32_t x11State) {
    const std::uint32_t unshifted = unshiftedKeysym(keysym);
    for (const auto& key : keys) {
        if (key.keysym == unshifted) {
            // The text is the table's unshifted one even when Shift is held, and Shift survives in
            // the flags. Symbol 0x53 with state 0x41 gives code 1, flags 0x60000 and "s".
            return KeyEvent{key.keyCode, flagsFromModifiers(x11State), std::string(key.characters)};
        }
    }
    return std::nullopt;
}

}  // namespace tavrin
