#pragma once
// The palette's keyboard routing table: the first row whose condition holds
// decides, a failing row hands the key on. In order:
//   1–2  the preview window: Esc or Ctrl+Y closes it; other keys go to it
//   3    another window, or the confirmation sheet of AI context that
//        the palette draws over itself: passed
//   4    composing, or the action list open: Esc, Up, Down belong to the
//        input method or the list (Esc closes the list)
//   5–6  Tab / Shift+Tab in the query field: focus the banner or cycle modes
//   7–9  file details open: Return opens, Esc closes, other plain keys are
//        swallowed
//   10–12 Up, Down, Esc (Up and Down pass while a banner has focus)
//   13   Ctrl+1…4 switch mode; 14 Alt+1…5 choose the result type
//   15–20 Ctrl+Y preview, Ctrl+Q quit, Ctrl+I details, Ctrl+K actions,
//        Ctrl+C copy the calculation (field focused, nothing selected),
//        Ctrl+Return reveal
//   21–23 Super+Return: run the intent plan, else ask the AI understanding,
//        else search the original text
//   24   anything else: passed
// "Exactly Ctrl" means the modifier bits equal the command bit, so Shift or
// a numeric-pad key spoils it. Caps Lock is not part of the bits: a shortcut
// still works with Caps Lock on.
//
// Pure; any thread.

#include "panel/KeyRoute.h"
#include "panel/PaletteKey.h"
#include "panel/PanelViewState.h"

namespace tavrin {

KeyRoute routeKey(const PaletteKey& key, const PanelViewState& state);

}  // namespace tavrin
