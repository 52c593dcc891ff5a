/*
 * Works out the palette's height from the panel state and its frame from a list of screens,
 * keeping nothing between calls. paletteHeight chooses between collapsed and expanded; the
 * expanded path asks showsCompactResultList whether the rows may set the height and
 * suggestionSectionCount how many heads to add. Placement and resizing take width and height as
 * plain numbers and never look at the state.
 */
#include "panel/PaletteGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tavrin {

namespace {

constexpr double rowHeight = 56;
constexpr double rowSpacing = 3;
constexpr double suggestionHeadHeight = 24;
constexpr double interpretationBannerHeight = 34;
constexpr double baseWithResultTypeBar = 151;
constexpr double baseWithoutResultTypeBar = 119;
constexpr double minimumExpandedHeight = 200;
constexpr std::size_t compactRowLimit = 7;

}  // namespace

double paletteWidth(bool englishInterface) { return englishInterface ? 760 : 680; }

bool showsCompactResultList(const PanelViewState& state) {
    // Apart from the mode, these conditions name things for which the sum in
    // preferredExpandedHeight has no term. A new banner or layer needs either a condition here or
    // a term there, or it has to share room measured for the rows alone.
    return state.mode != SearchMode::ai && !state.isShowingActions && !state.fileDetails && !state.pendingAIContext &&
           !state.notice && !state.reservedNotice && !state.localSearchFeedback && state.intentPhase == IntentPhase::idle &&
           !state.isCloudSemanticEnhancementEligible && !state.calculation && !state.calculationError &&
           !state.diagnosticReport && !state.isSearching;
}

int suggestionSectionCount(const std::vector<SearchResultItem>& results) {
    int count = 0;
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (results[i].confidence != SearchMatchConfidence::suggestion) continue;
        // A head is counted where a run of suggestions starts: direct, suggestion, suggestion,
        // direct, suggestion gives 2. Testing i == 0 first keeps results[i - 1] within the list.
        if (i == 0 || results[i - 1].confidence == SearchMatchConfidence::direct) ++count;
    }
    return count;
}

double preferredExpandedHeight(const PanelViewState& state) {
    const std::size_t n = state.results.size();
    if (n == 0 || n > compactRowLimit || !showsCompactResultList(state)) return maximumPaletteHeight;
    const double rows = static_cast<double>(n);
    // Two direct rows followed by two suggestions, with the bar: 151 + 224 + 9 + 24 = 408. The
    // early return for an empty list keeps rows - 1 from going negative.
    double height = (state.canFilterLocalResults ? baseWithResultTypeBar : baseWithoutResultTypeBar) + rowHeight * rows +
                    rowSpacing * (rows - 1) + suggestionHeadHeight * suggestionSectionCount(state.results);
    if (state.localSearchInterpretation) height += interpretationBannerHeight;
    // The upper bound already matters below the row limit: six rows without the bar come to 119 +
    // 336 + 15 = 470 and are cut to 464.
    return std::clamp(std::round(height), minimumExpandedHeight, maximumPaletteHeight);
}

double paletteHeight(const PanelViewState& state) {
    // The confirmation of AI context is drawn inside the palette: it needs the full height.
    if (state.pendingAIContext) return maximumPaletteHeight;
    return state.isPanelExpanded() ? preferredExpandedHeight(state) : collapsedPaletteHeight;
}

std::optional<PaletteRect> palettePlacement(const std::vector<PaletteScreen>& screens, int primary, double pointerX,
                                            double pointerY, double width, double height) {
    if (screens.empty()) return std::nullopt;
    auto under = std::find_if(screens.begin(), screens.end(),
                              [&](const PaletteScreen& screen) { return screen.frame.contains(pointerX, pointerY); });
    // A negative or too large primary falls through to the first screen, which exists because an
    // empty list has already returned.
    const PaletteScreen& screen = under != screens.end()                                     ? *under
                                  : primary >= 0 && static_cast<std::size_t>(primary) < screens.size() ? screens[static_cast<std::size_t>(primary)]
                                                                                             : screens.front();
    const PaletteRect& visible = screen.visibleFrame;
    // The 76 floor applies to visible heights under 475: 400 would give 64 and gets 76, while 1000
    // gives 160.
    const double gap = std::max(0.16 * visible.height, 76.0);
    return PaletteRect{visible.x + visible.width / 2 - width / 2, visible.y + gap, width, height};
}

std::optional<PaletteRect> resizedPaletteFrame(const PaletteRect& current, double width, double height) {
    // Both sides must be close for the resize to be skipped. Otherwise x is kept as well as y, so
    // a new width moves only the right edge.
    if (std::abs(current.width - width) <= 0.5 && std::abs(current.height - height) <= 0.5) return std::nullopt;
    return PaletteRect{current.x, current.y, width, height};
}

}  // namespace tavrin
