// The selection overlay's rules: dragging, arming, the buttons, and where
// the hint and the buttons go.

#include "capture/model/ScreenSelection.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using Kind = ScreenSelectionState::Reaction::Kind;

TEST(ScreenSelection, DragArmsThenAButtonCompletesOnce) {
    const auto bubble = hintBubbleRect(1440, 300, 18);
    const auto buttons = selectionButtonRects(1440, 900, bubble);
    ScreenSelectionState state(ScreenSelectionPurpose::region);
    EXPECT_EQ(state.hint(), ScreenSelectionState::Hint::drag);
    state.mouseDown(300, 400, buttons);
    // The rectangle spans the press point and the pointer, whichever way the drag goes: from (300,
    // 400) to (250, 300) is 50 wide and 100 tall.
    state.mouseDragged(250, 300);
    EXPECT_EQ(state.selection(), (CaptureRect{250, 300, 50, 100}));
    // The release point counts as the last drag position, so the selection grows to (100, 200)
    // without another mouseDragged.
    EXPECT_EQ(state.mouseUp(100, 200).kind, Kind::redraw);
    EXPECT_EQ(state.selection(), (CaptureRect{100, 200, 200, 200})) << "from the smaller corner";
    EXPECT_EQ(state.hint(), ScreenSelectionState::Hint::armed);

    const auto done = state.mouseDown(buttons.still.midX(), buttons.still.midY(), buttons);
    EXPECT_EQ(done.kind, Kind::complete);
    EXPECT_EQ(done.action, ScreenSelectionPurpose::region);
    EXPECT_EQ(done.rect, (CaptureRect{100, 200, 200, 200}));
    // Completion is final: even a press on a different button now reports nothing, so a capture
    // cannot start twice.
    EXPECT_EQ(state.mouseDown(buttons.scroll.midX(), buttons.scroll.midY(), buttons).kind, Kind::none)
        << "one completion only";
}

TEST(ScreenSelection, ShortDragsEscapeAndCancelEndIt) {
    const ScreenSelectionButtons buttons = selectionButtonRects(1440, 900, hintBubbleRect(1440, 300, 18));
    ScreenSelectionState shortDrag(ScreenSelectionPurpose::scrolling);
    EXPECT_EQ(shortDrag.hint(), ScreenSelectionState::Hint::scrolling);
    shortDrag.mouseDown(10, 10, buttons);
    // One short side is enough to cancel; the 100 points of width do not save it.
    EXPECT_EQ(shortDrag.mouseUp(110, 11.5).kind, Kind::cancel) << "1.5 points tall";

    ScreenSelectionState armed(ScreenSelectionPurpose::region);
    armed.mouseDown(10, 400, buttons);
    armed.mouseUp(200, 600);
    EXPECT_EQ(armed.mouseDown(buttons.cancel.midX(), buttons.cancel.midY(), buttons).kind, Kind::cancel);
    // Unlike completion, a cancel leaves the state answering, so the same object serves for the
    // next checks.
    EXPECT_EQ(armed.escape().kind, Kind::cancel);
    // Elsewhere: a new drag from there.
    EXPECT_EQ(armed.mouseDown(700, 700, buttons).kind, Kind::redraw);
    EXPECT_FALSE(armed.isArmed());
    // Until the pointer moves, the new selection is empty and sits at the press point.
    EXPECT_EQ(armed.selection(), (CaptureRect{700, 700, 0, 0}));
}

TEST(ScreenSelection, HintAndButtonsLayOutFromTheTop) {
    const auto bubble = hintBubbleRect(1440, 300, 18);
    // The text gains 28 points in width and 16 in height, and is centred: (1440 - 328) / 2 = 556.
    EXPECT_EQ(bubble, (CaptureRect{556, 26, 328, 34}));
    const auto buttons = selectionButtonRects(1440, 900, bubble);
    // The row starts 12 points below the bubble, 26 + 34 + 12 = 72. With two gaps of 10 it is 368
    // wide, so it begins at (1440 - 368) / 2 = 536.
    EXPECT_EQ(buttons.scroll, (CaptureRect{536, 72, 132, 44}));
    EXPECT_EQ(buttons.still, (CaptureRect{678, 72, 132, 44}));
    EXPECT_EQ(buttons.cancel, (CaptureRect{820, 72, 84, 44}));
    // Titles wider than the least widths widen their buttons, 16 points
    // either side, and the row stays centred.
    const auto wide = selectionButtonRects(1440, 900, bubble, {.scroll = 150.2, .still = 90, .cancel = 61});
    // 150.2 + 32 = 182.2 rounds up to 183, while 90 + 32 = 122 stays at the least width of 132.
    EXPECT_EQ(wide.scroll, (CaptureRect{506, 72, 183, 44}));
    EXPECT_EQ(wide.still, (CaptureRect{699, 72, 132, 44}));
    EXPECT_EQ(wide.cancel, (CaptureRect{841, 72, 93, 44}));
    // A narrow screen keeps the row 16 points in.
    EXPECT_EQ(selectionButtonRects(390, 600, hintBubbleRect(390, 160, 36)).scroll.x, 16);
    EXPECT_EQ(maximumHintTextWidth(300), 236);
    EXPECT_EQ(maximumHintTextWidth(100), 160);
    EXPECT_EQ(maximumHintTextWidth(2000), 560);
}

}  // namespace
}  // namespace tavrin
