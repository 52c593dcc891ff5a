// Screenshots taken by the desktop, through a stand-in portal: the file it
// saved, the user's cancel, and a portal without the Screenshot interface.

#include "platform/linux/portal/PortalScreenshots.h"

#include "PortalTestNames.h"
#include "core/async/ManualExecutor.h"
#include "support/portal/StandInPortal.h"

#include <gtest/gtest.h>

#include <optional>

namespace tavrin {
namespace {

using platform::PortalScreenshots;
using platform::ScreenshotAnswer;

TEST(PortalScreenshotsTest, AnswersWithTheSavedFileOrTheCancel) {
    ManualExecutor main;
    const std::string name = testing::portalTestName();
    auto portal = testing::StandInPortal::start(name, {.screenshotVersion = 2});
    ASSERT_TRUE(portal);
    auto screenshots = PortalScreenshots::connect(main, name);
    ASSERT_TRUE(screenshots);

    // The portal answers with a URI, while the caller gets a plain path: the scheme is taken off
    // and each %20 becomes a space.
    portal->answerScreenshotWith("file:///home/u/Pictures/Screenshot%20from%202026.png");
    std::optional<ScreenshotAnswer> answer;
    screenshots->takeScreenshot([&](ScreenshotAnswer a) { answer = a; });
    ASSERT_TRUE(testing::pumpUntil(main, [&] { return answer.has_value(); }));
    EXPECT_EQ(answer->kind, ScreenshotAnswer::Kind::taken);
    EXPECT_EQ(answer->file, "/home/u/Pictures/Screenshot from 2026.png");
    // Comparing the whole list also shows that one call made exactly one request. It stands before
    // the further calls so that only the first is counted.
    EXPECT_EQ(portal->screenshotRequests(), std::vector<bool>{true}) << "the desktop's own region dialog";

    portal->answerScreenshotWith(std::nullopt);
    // Without the reset the old answer would end the next wait at once, and the checks would look
    // at the previous result.
    answer.reset();
    screenshots->takeScreenshot([&](ScreenshotAnswer a) { answer = a; });
    ASSERT_TRUE(testing::pumpUntil(main, [&] { return answer.has_value(); }));
    EXPECT_EQ(answer->kind, ScreenshotAnswer::Kind::cancelled);

    // The portal reports success here, but a URI that names no local file cannot be turned into a
    // path, so the answer has to be failed.
    portal->answerScreenshotWith("https://example.com/not-a-file.png");
    answer.reset();
    screenshots->takeScreenshot([&](ScreenshotAnswer a) { answer = a; });
    ASSERT_TRUE(testing::pumpUntil(main, [&] { return answer.has_value(); }));
    EXPECT_EQ(answer->kind, ScreenshotAnswer::Kind::failed);
}

TEST(PortalScreenshotsTest, APortalWithoutScreenshotsOffersNone) {
    ManualExecutor main;
    const std::string name = testing::portalTestName();
    // Version 0 leaves the Screenshot interface out, and connect() then has to return nothing
    // instead of an object whose requests fail.
    auto portal = testing::StandInPortal::start(name, {.screenshotVersion = 0});
    ASSERT_TRUE(portal);
    EXPECT_FALSE(PortalScreenshots::connect(main, name));
}

}  // namespace
}  // namespace tavrin
