/*
 * Lays out the hint bubble and button row, and turns mouse events into phase changes: a press
 * starts Dragging, a long enough release makes it Armed. The button row is placed from the
 * bubble's rectangle, and the same button rectangles serve mouseDown as hit areas. Handlers only
 * return a Reaction for the caller to carry out; a cancel leaves the phase as it was.
 */
#include "capture/model/ScreenSelection.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {
constexpr double buttonHeight = 44;
constexpr double buttonPadding = 16;
constexpr double buttonGap = 10;
constexpr double minimumSide = 2;
}  // namespace

double maximumHintTextWidth(double boundsWidth) { return std::clamp(boundsWidth - 64, 160.0, 560.0); }

// On a narrow overlay x stops at 16 and the width at boundsWidth - 32, which leaves 16 on the
// right too: bounds 200 and text 160 give x 16, width 168.
CaptureRect hintBubbleRect(double boundsWidth, double textWidth, double textHeight) {
    const double height = std::ceil(textHeight) + 16;
    return {std::max((boundsWidth - textWidth - 28) * 0.5, 16.0),
            // 42 points from the top edge to the text's baseline box, as measured from below.
            42 + textHeight - height, std::min(std::ceil(textWidth) + 28, boundsWidth - 32), height};
}

ScreenSelectionButtons selectionButtonRects(double boundsWidth, double boundsHeight, const CaptureRect& bubble,
                                            const ScreenSelectionButtonTexts& texts) {
    const auto fitting = [](double text, double least) { return std::max(least, std::ceil(text) + 2 * buttonPadding); };
    const double scroll = fitting(texts.scroll, 132), still = fitting(texts.still, 132),
                 cancel = fitting(texts.cancel, 84);
    const double row = scroll + still + cancel + 2 * buttonGap;
    // Centred while 16 points remain either side, otherwise both terms are 16. The least widths
    // make a row of 368, so bounds of 1000 give x 316.
    const double x = std::min(std::max(boundsWidth - row - 16, 16.0), std::max(boundsWidth / 2 - row / 2, 16.0));
    // 60 is the button height plus 16 below it. That bottom margin wins over the gap under the
    // bubble: height 100 with a bubble ending at 60 gives 40, not 72.
    const double y = std::max(std::min(16.0, boundsHeight - 60), std::min(bubble.bottom() + 12, boundsHeight - 60));
    return {.scroll = {x, y, scroll, buttonHeight},
            .still = {x + scroll + buttonGap, y, still, buttonHeight},
            .cancel = {x + scroll + still + 2 * buttonGap, y, cancel, buttonHeight}};
}

ScreenSelectionState::Reaction ScreenSelectionState::mouseDown(double x, double y,
                                                               const ScreenSelectionButtons& buttons) {
    // Buttons count only while armed; in the other phases a press at the same place starts a drag.
    if (isArmed()) {
        if (buttons.scroll.contains(x, y)) return finish(ScreenSelectionPurpose::scrolling);
        if (buttons.still.contains(x, y)) return finish(ScreenSelectionPurpose::region);
        if (buttons.cancel.contains(x, y)) return {.kind = Reaction::Kind::cancel};
    }
    phase_ = Dragging{x, y, x, y};
    return {.kind = Reaction::Kind::redraw};
}

ScreenSelectionState::Reaction ScreenSelectionState::mouseDragged(double x, double y) {
    auto* dragging = std::get_if<Dragging>(&phase_);
    if (!dragging) return {};
    dragging->currentX = x;
    dragging->currentY = y;
    return {.kind = Reaction::Kind::redraw};
}

ScreenSelectionState::Reaction ScreenSelectionState::mouseUp(double x, double y) {
    const auto* dragging = std::get_if<Dragging>(&phase_);
    if (!dragging) return {};
    // The release point closes the rectangle, even if no drag event reported it.
    const CaptureRect rect = CaptureRect::spanning(dragging->startX, dragging->startY, x, y);
    if (rect.width >= minimumSide && rect.height >= minimumSide) {
        phase_ = Armed{rect};
        return {.kind = Reaction::Kind::redraw};
    }
    return {.kind = Reaction::Kind::cancel};
}

// Needs the Armed phase, or std::get throws; mouseDown checks it first. didFinish_ is never
// cleared, so a selection dragged out later cannot complete either.
ScreenSelectionState::Reaction ScreenSelectionState::finish(ScreenSelectionPurpose action) {
    if (didFinish_) return {};
    didFinish_ = true;
    return {.kind = Reaction::Kind::complete, .rect = std::get<Armed>(phase_).rect, .action = action};
}

std::optional<CaptureRect> ScreenSelectionState::selection() const {
    if (const auto* dragging = std::get_if<Dragging>(&phase_)) {
        return CaptureRect::spanning(dragging->startX, dragging->startY, dragging->currentX, dragging->currentY);
    }
    if (const auto* armed = std::get_if<Armed>(&phase_)) return armed->rect;
    return std::nullopt;
}

ScreenSelectionState::Hint ScreenSelectionState::hint() const {
    if (purpose_ == ScreenSelectionPurpose::scrolling) return Hint::scrolling;
    return isArmed() ? Hint::armed : Hint::drag;
}

}  // namespace tavrin
