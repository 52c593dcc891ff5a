#pragma once
// The selection overlay's state and layout, apart from drawing: the user
// drags out a rectangle; once the mouse is released it stays, with three
// buttons under a hint ("滚动截图", "只截这一张", "取消"). A drag shorter
// than 2 points either way, Escape or the cancel button cancels; a press
// outside the buttons starts a new drag. Completion is reported at most
// once. Coordinates are the overlay's points, origin top-left.

#include "capture/model/CaptureGeometry.h"

#include <variant>

namespace tavrin {

enum class ScreenSelectionPurpose { region, scrolling };

struct ScreenSelectionButtons {
    CaptureRect scroll;
    CaptureRect still;
    CaptureRect cancel;
};

// The hint bubble: its text at most `maximumHintTextWidth` wide, centred
// near the top edge.
double maximumHintTextWidth(double boundsWidth);
CaptureRect hintBubbleRect(double boundsWidth, double textWidth, double textHeight);
// The widths of the three buttons' titles as drawn.
struct ScreenSelectionButtonTexts {
    double scroll = 0;
    double still = 0;
    double cancel = 0;
};

// The button row, 12 points under the bubble, kept 16 points inside the
// edges. Each button is wide enough for its title with 16 points either
// side, and never narrower than 132 (the cancel button 84).
ScreenSelectionButtons selectionButtonRects(double boundsWidth, double boundsHeight, const CaptureRect& bubble,
                                            const ScreenSelectionButtonTexts& texts = {});

class ScreenSelectionState {
public:
    struct Idle {};
    struct Dragging {
        double startX = 0, startY = 0, currentX = 0, currentY = 0;
    };
    struct Armed {
        CaptureRect rect;
    };
    using Phase = std::variant<Idle, Dragging, Armed>;

    // What the overlay does after an event.
    struct Reaction {
        enum class Kind { none, redraw, complete, cancel };
        Kind kind = Kind::none;
        CaptureRect rect;
        ScreenSelectionPurpose action = ScreenSelectionPurpose::region;
    };

    explicit ScreenSelectionState(ScreenSelectionPurpose purpose) : purpose_(purpose) {}

    // `buttons` are where the buttons are drawn while armed.
    Reaction mouseDown(double x, double y, const ScreenSelectionButtons& buttons);
    Reaction mouseDragged(double x, double y);
    Reaction mouseUp(double x, double y);
    Reaction escape() const { return {.kind = Reaction::Kind::cancel}; }

    const Phase& phase() const { return phase_; }
    ScreenSelectionPurpose purpose() const { return purpose_; }
    bool isArmed() const { return std::holds_alternative<Armed>(phase_); }
    // The rectangle to draw clear: the one being dragged or the armed one.
    std::optional<CaptureRect> selection() const;
    // Which hint: for a scrolling purpose always the scrolling one.
    enum class Hint { drag, armed, scrolling };
    Hint hint() const;

private:
    Reaction finish(ScreenSelectionPurpose action);

    ScreenSelectionPurpose purpose_;
    Phase phase_ = Idle{};
    bool didFinish_ = false;
};

}  // namespace tavrin
