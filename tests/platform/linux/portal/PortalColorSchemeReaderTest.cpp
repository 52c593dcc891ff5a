// Against a stand-in portal on the private session bus of the test run.
#include "platform/linux/portal/PortalColorSchemeReader.h"

#include "PortalTestNames.h"
#include "support/portal/StandInPortal.h"

#include <gtest/gtest.h>

namespace tavrin::platform {
namespace {

using testing::StandInPortal;

TEST(PortalColorSchemeReaderTest, ReadsWhatTheDesktopPublishes) {
    struct Row {
        const char* what;
        StandInPortal::Options portal;
        ColorScheme expected;
    };
    const Row rows[] = {
        {"dark", {.colorScheme = 1}, ColorScheme::dark},
        {"light", {.colorScheme = 2}, ColorScheme::light},
        {"no preference", {.colorScheme = 0}, ColorScheme::noPreference},
        {"a value the format does not know", {.colorScheme = 7}, ColorScheme::noPreference},
        {"not published", {}, ColorScheme::noPreference},
        {"an older portal, through Read", {.settingsVersion = 1, .colorScheme = 1}, ColorScheme::dark},
    };
    // Declared outside the loop so that it outlives each row's reader; within a row the reader is
    // destroyed before the portal it talks to.
    ManualExecutor main;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string name = testing::portalTestName();
        auto portal = StandInPortal::start(name, row.portal);
        ASSERT_TRUE(portal);
        auto reader = PortalColorSchemeReader::connect(main, {.portalName = name});
        ASSERT_TRUE(reader) << reader.error();
        EXPECT_EQ((*reader)->current(), ColorScheme::noPreference) << "the portal is not waited for";
        // Waiting for the scheme itself would prove nothing in the rows that expect no preference,
        // since that is also the value before any answer; hasSettled tells the two apart.
        ASSERT_TRUE(testing::pumpUntil(main, [&] { return (*reader)->hasSettled(); }));
        EXPECT_EQ((*reader)->current(), row.expected);
    }
}

TEST(PortalColorSchemeReaderTest, FollowsTheDesktopsChanges) {
    ManualExecutor main;
    const std::string name = testing::portalTestName();
    auto portal = StandInPortal::start(name, {.colorScheme = 2});
    ASSERT_TRUE(portal);
    auto reader = PortalColorSchemeReader::connect(main, {.portalName = name});
    ASSERT_TRUE(reader) << reader.error();
    std::vector<ColorScheme> seen;
    (*reader)->onChange([&](ColorScheme scheme) { seen.push_back(scheme); });
    // The first answer reaches the handler like any change.
    ASSERT_TRUE(testing::pumpUntil(main, [&] { return (*reader)->hasSettled(); }));
    EXPECT_EQ(seen, std::vector{ColorScheme::light});
    // Emptied so that the next wait ends on a new report and not on the light one already
    // recorded.
    seen.clear();

    // Key and value match a real change to dark, so only the namespace tells them apart. It is
    // sent first, and the list must still hold a single dark entry afterwards.
    portal->publishSetting("org.gnome.desktop.interface", "color-scheme", 1);  // another namespace
    portal->setColorScheme(1);
    ASSERT_TRUE(testing::pumpUntil(main, [&] { return !seen.empty(); }));
    EXPECT_EQ(seen, std::vector{ColorScheme::dark});
    EXPECT_EQ((*reader)->current(), ColorScheme::dark);

    portal->setColorScheme(0);
    // The list was not cleared after dark, so the second entry is this change: going back to 0 is
    // reported like any other.
    ASSERT_TRUE(testing::pumpUntil(main, [&] { return seen.size() == 2; }));
    EXPECT_EQ(seen.back(), ColorScheme::noPreference);
}

TEST(PortalColorSchemeReaderTest, WithoutASettingsPortalThereIsNoPreference) {
    ManualExecutor main;
    const std::string shortcutsOnlyName = testing::portalTestName();
    // This portal owns its name but offers no settings, while the other name in the loop has no
    // owner at all; both must settle the same way.
    auto shortcutsOnly = StandInPortal::start(shortcutsOnlyName, {.settingsVersion = 0});
    ASSERT_TRUE(shortcutsOnly);
    // Nobody owns the first name: the bus answers at once, long before the bound.
    for (const std::string& name : {testing::portalTestName(), shortcutsOnlyName}) {
        auto reader = PortalColorSchemeReader::connect(main, {.portalName = name, .callTimeout = std::chrono::minutes(5)});
        ASSERT_TRUE(reader) << reader.error();
        bool told = false;
        (*reader)->onChange([&](ColorScheme) { told = true; });
        ASSERT_TRUE(testing::pumpUntil(main, [&] { return (*reader)->hasSettled(); })) << name;
        EXPECT_EQ((*reader)->current(), ColorScheme::noPreference) << name;
        // Settling without an answer leaves the handler uncalled, unlike a first answer that
        // carries a value.
        EXPECT_FALSE(told) << name;
    }
}

}  // namespace
}  // namespace tavrin::platform
