#pragma once
// Turns a Qt key press into the palette's key vocabulary: Ctrl becomes the
// command bit, Alt option, Super (Qt's Meta) control; Return and Enter,
// Tab, Escape and the vertical arrows get their key codes; the typed
// character is read from the key itself, so Ctrl+Y reads "y" although Qt
// reports a control character as its text. Pure; main thread.

#include "panel/PaletteKey.h"

#include <Qt>

namespace tavrin {

PaletteKey paletteKeyFromQt(int key, Qt::KeyboardModifiers modifiers, bool isRepeat);

}  // namespace tavrin
