/*
 * Shows notices through the model and moves the harness clock to check how long each stays and
 * when it is announced. A notice lasts four seconds from the latest showNotice call, and the pump
 * after a call lets queued work run before time moves.
 */
#include "support/model/ModelHarness.h"

#include <gtest/gtest.h>

#include <chrono>

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using testing::ModelHarness;

TEST(Notices, ANoticeExpiresAfterFourSeconds) {
    ModelHarness h;
    h.model().showNotice("已复制");
    h.pump();
    EXPECT_EQ(h.state().notice.get(), "已复制");
    EXPECT_EQ(h.announcer.announcements, std::vector<std::string>{"已复制"});
    h.advance(3999ms);
    EXPECT_EQ(h.state().notice.get(), "已复制");
    h.advance(1ms);
    EXPECT_FALSE(h.state().notice.get().has_value());
}

TEST(Notices, ANewerNoticeRestartsThePeriodAndTheOldTimerNeverClearsIt) {
    ModelHarness h;
    h.model().showNotice("第一条");
    h.pump();
    h.advance(3s);
    h.model().showNotice("第二条");
    h.pump();
    // At 4.5 s the first period is over, but the second notice is only 1.5 s old. The next 2.5 s
    // complete its own four.
    h.advance(1500ms);  // past the first notice's end
    EXPECT_EQ(h.state().notice.get(), "第二条");
    h.advance(2500ms);
    EXPECT_FALSE(h.state().notice.get().has_value());
}

TEST(Notices, TheSameTextAgainIsAnnouncedAgainWithoutAChange) {
    ModelHarness h;
    h.model().showNotice("已复制");
    h.pump();
    int changes = 0;
    auto listening = h.state().notice.onDidChange([&] { ++changes; });
    h.advance(3s);
    h.model().showNotice("已复制");
    h.pump();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(h.announcer.announcements.size(), 2u);
    // Six seconds after the first call, the text is only three seconds into its renewed period.
    h.advance(3s);
    EXPECT_EQ(h.state().notice.get(), "已复制") << "the period started again";
}

TEST(Notices, ABlankNoticeIsShownButNotAnnounced) {
    ModelHarness h;
    h.model().showNotice("  \n ");
    EXPECT_EQ(h.state().notice.get(), "  \n ");
    EXPECT_TRUE(h.announcer.announcements.empty());
}

TEST(Notices, ATimerOutlivingTheModelDoesNothing) {
    ModelHarness h;
    h.model().showNotice("再见");
    h.pump();
    // The weak handle shows that the pending timer doesn't keep the model alive.
    auto weak = h.weakModel();
    h.dropModel();
    h.advance(5s);
    EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace tavrin
