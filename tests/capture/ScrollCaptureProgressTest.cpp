// What a scrolling capture says after each frame, and where its panel goes.

#include "capture/model/ScrollCaptureProgress.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using namespace scroll_stitch;
using P = ScrollCaptureProgress;

TEST(ScrollCaptureProgress, RejectionsTurnIntoANoticeAndTheLimitIsAnnouncedOnce) {
    P progress;
    const ScrollStitchOutcome appended = Appended{ScrollStitchAxis::vertical, 30};
    EXPECT_EQ(progress.apply(appended, 800, 2000).status, P::workingStatus);
    EXPECT_EQ(progress.apply(Rejected{}, 800, 2000).status, P::slowDownStatus);
    EXPECT_FALSE(progress.notice);
    const auto second = progress.apply(Rejected{}, 800, 2000);
    EXPECT_EQ(second.status, P::lostStatus);
    EXPECT_EQ(second.notice, std::string(P::lostNotice));
    const auto joined = progress.apply(appended, 800, 14400);
    EXPECT_EQ(joined.status, P::nearLimitStatus);
    EXPECT_FALSE(joined.notice) << "a joining frame clears the notice";

    const auto limit = progress.apply(LimitReached{}, 800, 15990);
    EXPECT_TRUE(limit.limitJustAnnounced);
    EXPECT_EQ(limit.notice, std::string(P::limitNotice));
    progress.reachedLimit = true;
    const auto again = progress.apply(Unchanged{}, 800, 15990);
    EXPECT_EQ(again.status, P::limitStatus);
    EXPECT_FALSE(again.limitJustAnnounced);
}

// A frame the scroll outran says so at once, and the orange notice follows
// from the second in a row; a frame that joins again clears both.
TEST(ScrollCaptureProgress, AScrollThatOutranTheCaptureIsSaidAtOnce) {
    P progress;
    const auto first = progress.apply(Rejected{.outran = true}, 800, 2000);
    EXPECT_EQ(first.status, P::outranStatus);
    EXPECT_FALSE(first.notice);
    const auto second = progress.apply(Rejected{.outran = true}, 800, 2000);
    EXPECT_EQ(second.status, P::outranStatus);
    EXPECT_EQ(second.notice, std::string(P::outranNotice));
    const auto joined = progress.apply(Appended{ScrollStitchAxis::vertical, 40}, 800, 2040);
    EXPECT_EQ(joined.status, P::workingStatus);
    EXPECT_FALSE(joined.notice);
}

TEST(ScrollCaptureHUDFrame, NeverOverTheSelectionWhereThereIsRoom) {
    const CaptureRect screen{0, 0, 1440, 900};
    struct Case {
        const char* name;
        CaptureRect selection;
        CaptureRect expected;
    };
    const Case cases[] = {
        {"above", {400, 400, 600, 300}, {470, 270, 460, 118}},
        {"near the top: below", {400, 20, 600, 300}, {470, 332, 460, 118}},
        {"tall: to the right", {100, 0, 600, 900}, {712, 391, 460, 118}},
        {"whole screen: the top-right corner", {0, 0, 1440, 900}, {968, 12, 460, 118}},
    };
    for (const auto& c : cases) EXPECT_EQ(scrollCaptureHUDFrame(c.selection, screen, 460, 118, 12), c.expected) << c.name;
}

// X11 reads the panel into the frames: where it cannot go beside the
// selection, the capture leaves out a band for it, and the panel then lies
// beside what is read.
TEST(ScrollCaptureHUDFrame, ASelectionWithoutRoomGivesUpABandForThePanel) {
    const CaptureRect screen{0, 0, 1440, 900};
    struct Case {
        const char* name;
        CaptureRect selection;
        CaptureRect expected;
    };
    const Case cases[] = {
        {"room above: unchanged", {400, 400, 600, 300}, {400, 400, 600, 300}},
        {"whole screen: the top band", {0, 0, 1440, 900}, {0, 142, 1440, 758}},
        {"nearly whole, more room below: the bottom band", {10, 5, 1420, 860}, {10, 5, 1420, 753}},
        {"nearly whole, 100 rows above", {20, 100, 1400, 790}, {20, 142, 1400, 748}},
    };
    for (const auto& c : cases) {
        const CaptureRect kept = scrollCaptureRectBesideHUD(c.selection, screen, 460, 118, 12);
        EXPECT_EQ(kept, c.expected) << c.name;
        EXPECT_FALSE(scrollCaptureHUDFrame(kept, screen, 460, 118, 12).intersects(kept)) << c.name;
    }
}

}  // namespace
}  // namespace tavrin
