#include "capture/model/ScreenSelection.h"

namespace tavrin {

namespace {
constexpr double buttonHeight = 44;
constexpr double minimumSide = 2;
}  // namespace

double maximumHintTextWidth(double boundsWidth) { return std::clamp(boundsWidth - 64, 160.0, 560.0); }

CaptureRect hintBubbleRect(double boundsWidth, double textWidth, double textHeight) {
    const double height = std::ceil(textHeight) + 16;
    return {std::max((boundsWidth - textWidth - 28) * 0.5, 16.0),
            // 42 points from the top edge to the text's baseline box, as measured from below.
            42 + textHeight - height, std::min(std::ceil(textWidth) + 28, boundsWidth - 32), height};
}

ScreenSelectionButtons selectionButtonRects(double boundsWidth, double boundsHeight, const CaptureRect& bubble) {
    const double x = std::min(std::max(boundsWidth - 384, 16.0), std::max(boundsWidth / 2 - 184, 16.0));
    const double y = std::max(std::min(16.0, boundsHeight - 60), std::min(bubble.bottom() + 12, boundsHeight - 60));
    return {.scroll = {x, y, 132, buttonHeight},
            .still = {x + 142, y, 132, buttonHeight},
            .cancel = {x + 284, y, 84, buttonHeight}};
}

ScreenSelectionState::Reaction ScreenSelectionState::mouseDown(double x, double y,
                                                               const ScreenSelectionButtons& buttons) {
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
    const CaptureRect rect = CaptureRect::spanning(dragging->startX, dragging->startY, x, y);
    if (rect.width >= minimumSide && rect.height >= minimumSide) {
        phase_ = Armed{rect};
        return {.kind = Reaction::Kind::redraw};
    }
    return {.kind = Reaction::Kind::cancel};
}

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
