// Screen casts through a stand-in portal: the session asks for one monitor
// with the pointer left out, the PipeWire connection the portal hands over
// reaches the frame reader with the stream's node, and the session is
// closed however the cast ends: frames let go, the user's refusal, the
// desktop's failure, frames that could not be read, this object gone.

#include "platform/linux/portal/PortalScreenCast.h"

#include "PortalTestNames.h"
#include "core/async/ManualExecutor.h"
#include "support/portal/StandInPortal.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>

namespace tavrin {
namespace {

using platform::PortalScreenCast;
using platform::ScreenCastAnswer;

// Never has an image to give. The tests only hold it and let it go, since the life of the frames
// is what keeps a cast open.
class BlankFrames final : public platform::ScreenGrabbing {
public:
    std::optional<platform::ScreenImage> grab(std::int64_t, std::int64_t, std::int64_t, std::int64_t) override {
        return std::nullopt;
    }
};

struct Opened {
    std::string said;  // what the stand-in wrote on its end of the connection
    std::uint32_t node = 0;
};

// Reads what came on the connection and answers with blank frames, or
// refuses when `refuse` is set.
PortalScreenCast::FrameOpener opener(std::optional<Opened>& opened, bool refuse = false) {
    // The lambda keeps a reference to `opened`, so that optional has to outlive the
    // PortalScreenCast the opener is given to. The descriptor belongs to the opener from here on:
    // it is closed before either way out, the refusal as well as the blank frames.
    return [&opened, refuse](int fd, std::uint32_t node)
               -> std::expected<std::unique_ptr<platform::ScreenGrabbing>, std::string> {
        char bytes[8] = {};
        // A failed read gives -1 and a closed peer gives 0; both end up as an empty string below,
        // so the test fails on the comparison with "cast" and not on a bad length. The four bytes
        // expected fit well into the eight of the buffer.
        const auto count = ::read(fd, bytes, sizeof bytes);
        ::close(fd);
        // Recorded before the refusal is decided, so a test can see that the opener was reached
        // even when it gives no frames.
        opened = Opened{std::string(bytes, count > 0 ? std::size_t(count) : 0), node};
        if (refuse) return std::unexpected(std::string("no frame came"));
        return std::make_unique<BlankFrames>();
    };
}

TEST(PortalScreenCastTest, AGrantedCastReachesTheFrameReaderAndEndsWithItsFrames) {
    ManualExecutor main;
    const std::string name = testing::portalTestName();
    auto portal = testing::StandInPortal::start(name, {.screenCastVersion = 4});
    ASSERT_TRUE(portal);
    std::optional<Opened> opened;
    auto casts = PortalScreenCast::connect(main, opener(opened), PortalScreenCast::Source::monitor, name);
    ASSERT_TRUE(casts);

    std::optional<ScreenCastAnswer> answer;
    // The answer is moved into the optional, which then holds the frames. Its lifetime therefore
    // decides how long the cast lasts in the rest of this test.
    casts->startCast([&](ScreenCastAnswer a) { answer = std::move(a); });
    ASSERT_TRUE(testing::pumpUntil(main, [&] { return answer.has_value(); }));
    EXPECT_EQ(answer->kind, ScreenCastAnswer::Kind::granted);
    ASSERT_TRUE(answer->frames);
    // The opener has to have run by the time a granted answer arrives, because the answer carries
    // the frames the opener made.
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->said, "cast") << "the portal's own PipeWire connection";
    EXPECT_EQ(opened->node, 57u);
    const auto selections = portal->selectSourcesRequests();
    ASSERT_EQ(selections.size(), 1u);
    EXPECT_EQ(selections[0].types, 1u) << "a monitor";
    EXPECT_EQ(selections[0].pointerMode, std::optional<std::uint32_t>(1u)) << "the pointer left out";
    EXPECT_TRUE(portal->closedSessions().empty()) << "closed while its frames are read";

    // Dropping the answer drops the frames, and that alone has to close the session: `casts` is
    // still alive here. The close travels over the bus, so it is waited for and not expected at
    // once.
    answer.reset();
    EXPECT_TRUE(testing::pumpUntil(main, [&] { return portal->closedSessions().contains(selections[0].session); }))
        << "the cast outlived its frames";
}

TEST(PortalScreenCastTest, EveryOtherEndingClosesTheSession) {
    struct Case {
        const char* what;
        std::uint32_t startCode;
        bool refuseFrames;
        ScreenCastAnswer::Kind expected;
    };
    const Case cases[] = {
        {"the user refused", 1, false, ScreenCastAnswer::Kind::cancelled},
        {"the desktop failed", 2, false, ScreenCastAnswer::Kind::failed},
        {"no frame could be read", 0, true, ScreenCastAnswer::Kind::failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets its own executor, bus name and portal, so the count of closed sessions
        // starts at zero and no answer from an earlier row can reach this one.
        ManualExecutor main;
        const std::string name = testing::portalTestName();
        auto portal = testing::StandInPortal::start(name, {.screenCastVersion = 4});
        ASSERT_TRUE(portal);
        portal->answerScreenCastStartWith(c.startCode);
        std::optional<Opened> opened;
        auto casts = PortalScreenCast::connect(main, opener(opened, c.refuseFrames), PortalScreenCast::Source::monitor,
                                               name);
        ASSERT_TRUE(casts);
        std::optional<ScreenCastAnswer> answer;
        casts->startCast([&](ScreenCastAnswer a) { answer = std::move(a); });
        ASSERT_TRUE(testing::pumpUntil(main, [&] { return answer.has_value(); }));
        EXPECT_EQ(answer->kind, c.expected);
        EXPECT_FALSE(answer->frames);
        // The answer can arrive before the portal has seen the session close, hence the second
        // wait. One start makes one session, so exactly one close is expected.
        EXPECT_TRUE(testing::pumpUntil(main, [&] { return portal->closedSessions().size() == 1; }));
    }
}

TEST(PortalScreenCastTest, ACastBeingSetUpIsClosedWithTheObject) {
    ManualExecutor main;
    const std::string name = testing::portalTestName();
    auto portal = testing::StandInPortal::start(name, {.screenCastVersion = 4});
    ASSERT_TRUE(portal);
    std::optional<Opened> opened;
    auto casts = PortalScreenCast::connect(main, opener(opened), PortalScreenCast::Source::monitor, name);
    ASSERT_TRUE(casts);
    bool answered = false;
    casts->startCast([&](ScreenCastAnswer) { answered = true; });
    // Once the source selection has reached the portal a session exists, so there is something to
    // close. The object is then dropped before the caller has been answered, which is the moment
    // this test is about.
    ASSERT_TRUE(testing::pumpUntil(main, [&] { return !portal->selectSourcesRequests().empty(); }));
    casts.reset();
    // Runs what was already queued for the main executor when the object went. None of it may call
    // the handler any more.
    main.runUntilIdle();
    EXPECT_FALSE(answered);
    const std::string session = portal->selectSourcesRequests()[0].session;
    EXPECT_TRUE(testing::pumpUntil(main, [&] { return portal->closedSessions().contains(session); }));
}

TEST(PortalScreenCastTest, NoCastsWhereThePortalCannotCastTheSource) {
    ManualExecutor main;
    std::optional<Opened> opened;
    const std::string none = testing::portalTestName();
    auto without = testing::StandInPortal::start(none, {.screenCastVersion = 0});
    ASSERT_TRUE(without);
    EXPECT_FALSE(PortalScreenCast::connect(main, opener(opened), PortalScreenCast::Source::monitor, none));
    const std::string windowsOnly = testing::portalTestName();
    // The sources are a bit mask in which 1 is a monitor, as the first test sees in its request,
    // and 2 is a window. With only 2 on offer, the same portal has to turn down Source::monitor
    // and accept Source::window.
    auto windows = testing::StandInPortal::start(windowsOnly, {.screenCastVersion = 4, .screenCastSources = 2});
    ASSERT_TRUE(windows);
    EXPECT_FALSE(PortalScreenCast::connect(main, opener(opened), PortalScreenCast::Source::monitor, windowsOnly));
    EXPECT_TRUE(PortalScreenCast::connect(main, opener(opened), PortalScreenCast::Source::window, windowsOnly));
}

}  // namespace
}  // namespace tavrin
