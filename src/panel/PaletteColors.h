#pragma once
// The palette's colours: three greys that follow the light or dark
// appearance (background, secondary and tertiary text), one fixed accent
// per search mode, orange, red and green for the states of banners, and the
// colour of links.
// sRGB components in 0 … 1, opaque. Pure.

#include "core/results/SearchMode.h"

#include <string>

namespace tavrin {

struct PaletteColor {
    double red = 0;
    double green = 0;
    double blue = 0;

    bool operator==(const PaletteColor&) const = default;
    // "#rrggbb", each component rounded to the nearest of 0 … 255.
    std::string hexName() const;
};

PaletteColor paletteBackgroundColor(bool dark);
PaletteColor paletteSecondaryTextColor(bool dark);
PaletteColor paletteTertiaryTextColor(bool dark);
PaletteColor modeTint(SearchMode mode);
// The desktop's semantic colours for warnings, errors and confirmations,
// readable on the palette's background in either appearance.
PaletteColor paletteOrangeColor(bool dark);
PaletteColor paletteRedColor(bool dark);
PaletteColor paletteGreenColor(bool dark);
// Links in AI answers.
PaletteColor paletteLinkColor(bool dark);

}  // namespace tavrin
