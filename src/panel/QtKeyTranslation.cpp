/*
 * Builds a PaletteKey from the parts of a Qt key press, without looking at the event's text. Keys
 * in the small switch get a code and no character; printable ASCII keys get a character and code
 * 0; other keys get neither. Modifier bits are added separately, so they never change the
 * character.
 */
#include "panel/QtKeyTranslation.h"

namespace tavrin {

namespace {

std::uint32_t keyCode(int key) {
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return PaletteKey::returnKey;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return PaletteKey::tabKey;
    case Qt::Key_Escape: return PaletteKey::escapeKey;
    case Qt::Key_Down: return PaletteKey::downKey;
    case Qt::Key_Up: return PaletteKey::upKey;
    default: return 0;
    }
}

std::string characters(int key) {
    // Tested before the wider ASCII range, which would yield upper case: Key_C gives 'a' + 2, "c",
    // with or without Shift.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return std::string(1, static_cast<char>('a' + (key - Qt::Key_A)));
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return std::string(1, static_cast<char>('0' + (key - Qt::Key_0)));
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde) return std::string(1, static_cast<char>(key));
    return {};
}

}  // namespace

PaletteKey paletteKeyFromQt(int key, Qt::KeyboardModifiers modifiers, bool isRepeat) {
    PaletteKey out;
    out.keyCode = keyCode(key);
    if (modifiers & Qt::ControlModifier) out.flags |= PaletteKey::commandFlag;
    if (modifiers & Qt::AltModifier) out.flags |= PaletteKey::optionFlag;
    if (modifiers & Qt::MetaModifier) out.flags |= PaletteKey::controlFlag;
    // Qt reports Shift+Tab as Key_Backtab, which shares Tab's code here, so the shift bit must
    // tell them apart.
    if ((modifiers & Qt::ShiftModifier) || key == Qt::Key_Backtab) out.flags |= PaletteKey::shiftFlag;
    if (modifiers & Qt::KeypadModifier) out.flags |= PaletteKey::numericPadFlag;
    out.characters = characters(key);
    out.isRepeat = isRepeat;
    return out;
}

}  // namespace tavrin
