#pragma once
// Size and place of the palette window.
//
// Height rule. Collapsed (local mode, empty query, no notice): 100. Expanded:
// 464, except for a short plain list of 1 to 7 rows, which gets exactly the
// room its rows need:
//     base (151 with the result-type bar, else 119)
//   + 56 per row + 3 between rows + 24 per suggestion section head
//   + 34 when an interpretation banner is shown,
// rounded half away from zero and kept within 200 … 464. Three direct rows
// without the bar: 119 + 168 + 6 = 293; one row: 175, raised to 200.
// While a layer lies over the palette (actions menu, file details, the
// confirmation of AI context) the list is not short: the palette keeps 464.
// The confirmation, drawn inside the palette rather than as a window of its
// own, takes 464 even when the palette would be collapsed.
//
// Width: 760 in the English interface (longer words), else 680.
//
// Placement: centred horizontally on the visible area of the screen under
// the pointer, its top edge 16 % of that area's height below the area's top
// (at least 76). All rectangles here are in Qt's top-left screen space; the
// translation from the bottom-left space the rule was first written in is
// this one line: y = top + gap (there, maxY − gap − h).
//
// Pure; any thread.

#include "panel/PanelViewState.h"

#include <optional>
#include <vector>

namespace tavrin {

struct PaletteRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool contains(double px, double py) const { return px >= x && px < x + width && py >= y && py < y + height; }
    bool operator==(const PaletteRect&) const = default;
};

struct PaletteScreen {
    PaletteRect frame;
    PaletteRect visibleFrame;  // without panels and docks
};

inline constexpr double collapsedPaletteHeight = 100;
inline constexpr double maximumPaletteHeight = 464;

double paletteWidth(bool englishInterface);
// Whether the list is short and plain enough to size the palette to its rows.
bool showsCompactResultList(const PanelViewState& state);
// Number of suggestion section heads the list draws (one per run of suggestions).
int suggestionSectionCount(const std::vector<SearchResultItem>& results);
double preferredExpandedHeight(const PanelViewState& state);
double paletteHeight(const PanelViewState& state);

// The frame for a palette of `height` on the screen under the pointer: the
// first screen whose frame holds the point, else `primary` (an index into
// `screens`), else the first. Nothing when there is no screen.
std::optional<PaletteRect> palettePlacement(const std::vector<PaletteScreen>& screens, int primary, double pointerX,
                                            double pointerY, double width, double height);

// The frame after a resize: the top edge stays; nothing when both sides are
// already within half a point of the target.
std::optional<PaletteRect> resizedPaletteFrame(const PaletteRect& current, double width, double height);

}  // namespace tavrin
