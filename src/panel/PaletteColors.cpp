/*
 * Supplies the palette's colours as constants picked by a dark flag or a search mode, and turns a
 * colour into text for code that wants a hex name.
 */
#include "panel/PaletteColors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tavrin {

namespace {

// Blue is passed apart from the shared level so that a grey can lean slightly cool, as 0.72 with
// 0.74 does; equal values give a neutral grey.
PaletteColor gray(double level, double blue) { return {level, level, blue}; }

// Clamping first keeps the result within two hex digits: 0.12 gives 30.6, rounded to 31 or "1f",
// and 1.3 gives 255.
int channel(double value) { return static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0)); }

}  // namespace

std::string PaletteColor::hexName() const {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", channel(red), channel(green), channel(blue));
    return text;
}

PaletteColor paletteBackgroundColor(bool dark) { return dark ? gray(0.11, 0.12) : gray(0.98, 0.98); }
PaletteColor paletteSecondaryTextColor(bool dark) { return dark ? gray(0.72, 0.74) : gray(0.42, 0.44); }
PaletteColor paletteTertiaryTextColor(bool dark) { return dark ? gray(0.62, 0.64) : gray(0.45, 0.47); }

PaletteColor paletteOrangeColor(bool dark) { return dark ? PaletteColor{1.0, 0.62, 0.04} : PaletteColor{0.79, 0.38, 0.0}; }
PaletteColor paletteRedColor(bool dark) { return dark ? PaletteColor{1.0, 0.27, 0.23} : PaletteColor{0.84, 0.0, 0.08}; }
PaletteColor paletteGreenColor(bool dark) { return dark ? PaletteColor{0.19, 0.82, 0.35} : PaletteColor{0.14, 0.54, 0.24}; }

PaletteColor paletteLinkColor(bool dark) { return dark ? PaletteColor{0.42, 0.71, 1.0} : PaletteColor{0.11, 0.35, 0.72}; }

PaletteColor modeTint(SearchMode mode) {
    switch (mode) {
    case SearchMode::local: return {0.11, 0.35, 0.72};
    case SearchMode::content: return {0.36, 0.24, 0.68};
    case SearchMode::web: return {0.00, 0.40, 0.46};
    case SearchMode::ai: return {0.62, 0.28, 0.06};
    }
    // Reached only if mode holds a value outside the four cases; it then gets the local tint.
    return {0.11, 0.35, 0.72};
}

}  // namespace tavrin
