// Against a stand-in portal on the private session bus of the test run.
#include "platform/linux/portal/PortalReduceMotionReader.h"

#include "PortalTestNames.h"
#include "support/portal/StandInPortal.h"

#include <gtest/gtest.h>

namespace tavrin::platform {
namespace {

using testing::StandInPortal;

constexpr const char* kGnome = "org.gnome.desktop.interface";

TEST(PortalReduceMotionReaderTest, GnomesAnimationsSwitchDecidesAndIsFollowed) {
    ManualExecutor main;
    const std::string name = testing::portalTestName();
    auto portal = StandInPortal::start(name, {});
    ASSERT_TRUE(portal);
    auto unpublished = PortalReduceMotionReader::connect(main, {.portalName = name});
    ASSERT_TRUE(unpublished) << unpublished.error();
    // Waiting comes first because an expected false would prove nothing while the portal's answer
    // was still under way.
    ASSERT_TRUE(testing::pumpUntil(main, [&] { return (*unpublished)->hasSettled(); }));
    EXPECT_FALSE((*unpublished)->reducesMotion()) << "not published: motion stays";

    // The setting and the answer are opposites: enable-animations false has to give
    // reducesMotion() true. It is set before the second reader connects, so that reader has to
    // pick the value up while it settles.
    portal->setBooleanSetting(kGnome, "enable-animations", false);
    auto reader = PortalReduceMotionReader::connect(main, {.portalName = name});
    ASSERT_TRUE(reader) << reader.error();
    ASSERT_TRUE(testing::pumpUntil(main, [&] { return (*reader)->hasSettled(); }));
    EXPECT_TRUE((*reader)->reducesMotion());

    // The handler is added after settling, so the list holds only what changes from here on.
    std::vector<bool> seen;
    (*reader)->onChange([&](bool reduce) { seen.push_back(reduce); });
    // This goes first on purpose: a reader that matched the key alone could report an extra true
    // ahead of the single false expected below.
    portal->setBooleanSetting("org.example.other", "enable-animations", false);  // another namespace
    portal->setBooleanSetting(kGnome, "enable-animations", true);
    ASSERT_TRUE(testing::pumpUntil(main, [&] { return !seen.empty(); }));
    EXPECT_EQ(seen, std::vector<bool>{false});
    EXPECT_FALSE((*reader)->reducesMotion());
}

TEST(PortalReduceMotionReaderTest, AnOlderPortalAnswersThroughRead) {
    ManualExecutor main;
    const std::string name = testing::portalTestName();
    // Version 1 of the Settings interface has Read but not ReadOne, which came with version 2.
    auto portal = StandInPortal::start(name, {.settingsVersion = 1});
    ASSERT_TRUE(portal);
    portal->setBooleanSetting(kGnome, "enable-animations", false);
    auto reader = PortalReduceMotionReader::connect(main, {.portalName = name});
    ASSERT_TRUE(reader) << reader.error();
    ASSERT_TRUE(testing::pumpUntil(main, [&] { return (*reader)->hasSettled(); }));
    EXPECT_TRUE((*reader)->reducesMotion());
    auto noPortal = PortalReduceMotionReader::connect(main, {.portalName = testing::portalTestName()});
    ASSERT_TRUE(noPortal);
    ASSERT_TRUE(testing::pumpUntil(main, [&] { return (*noPortal)->hasSettled(); }));
    EXPECT_FALSE((*noPortal)->reducesMotion()) << "no settings portal: motion stays";
}

}  // namespace
}  // namespace tavrin::platform
