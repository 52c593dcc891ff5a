// Against a stand-in portal on the private session bus of the test run.
#include "platform/linux/portal/PortalHotKeyEngine.h"

#include "platform/hotkeys/GlobalHotKeyManager.h"
#include "PortalTestNames.h"
#include "support/portal/StandInPortal.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace tavrin::platform {
namespace {

using testing::StandInPortal;
using Shortcuts = std::vector<std::pair<std::string, std::string>>;

const HotKeyConfiguration kPalette = HotKeyConfiguration::paletteDefault();      // ALT+space
const HotKeyConfiguration kScreenshot = HotKeyConfiguration::screenshotDefault();  // LOGO+SHIFT+s
const HotKeyConfiguration kCommandK{40, HotKeyConfiguration::commandFlag, "K"};  // CTRL+k

class PortalHotKeyEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        name_ = testing::portalTestName();
        portal = StandInPortal::start(name_, {});
        ASSERT_TRUE(portal);
    }

    std::unique_ptr<PortalHotKeyEngine> makeEngine(std::chrono::milliseconds answerWait = std::chrono::seconds(10)) {
        auto engine = PortalHotKeyEngine::make(main, {.portalName = name_, .answerWait = answerWait});
        EXPECT_TRUE(engine) << engine.error();
        return engine ? std::move(*engine) : nullptr;
    }

    bool closed(const std::string& session) {
        return testing::pumpUntil(main, [&] { return portal->closedSessions().contains(session); });
    }

    ManualExecutor main;
    std::unique_ptr<StandInPortal> portal;

private:
    std::string name_;
};

TEST_F(PortalHotKeyEngineTest, BindsTheStoredKeysAndRunsPressesOnTheMainThread) {
    auto engine = makeEngine();
    ASSERT_TRUE(engine);
    EXPECT_EQ(engine->interfaceVersion(), 1u);
    GlobalHotKeyManager palette(*engine, main), screenshot(*engine, main);
    int toggles = 0, shots = 0;
    std::thread::id pressedOn;
    ASSERT_TRUE(palette.registerHotKey(kPalette, [&] {
        ++toggles;
        pressedOn = std::this_thread::get_id();
    }));
    ASSERT_TRUE(screenshot.registerHotKey(kScreenshot, [&] { ++shots; }));

    // Each new key binds the whole set in a fresh session; the old one closes.
    auto binds = portal->binds();
    ASSERT_EQ(binds.size(), 2u);
    EXPECT_EQ(binds[0].shortcuts, (Shortcuts{{"alt-space", "ALT+space"}}));
    EXPECT_EQ(binds[1].shortcuts, (Shortcuts{{"alt-space", "ALT+space"}, {"logo-shift-s", "LOGO+SHIFT+s"}}));
    EXPECT_TRUE(closed(binds[0].session));

    ASSERT_TRUE(portal->activate("alt-space"));
    ASSERT_TRUE(testing::pumpUntil(main, [&] { return toggles == 1; }));
    EXPECT_EQ(pressedOn, std::this_thread::get_id());  // run by the main executor, not the bus thread
    EXPECT_EQ(shots, 0);
    ASSERT_TRUE(portal->activate("logo-shift-s"));
    ASSERT_TRUE(testing::pumpUntil(main, [&] { return shots == 1; }));

    // The same combination again needs no new binding.
    GlobalHotKeyManager again(*engine, main);
    ASSERT_TRUE(again.registerHotKey(kPalette, [] {}));
    EXPECT_EQ(portal->binds().size(), 2u);

    // With no key left, the session is closed.
    again.unregister();
    palette.unregister();
    screenshot.unregister();
    EXPECT_TRUE(closed(binds[1].session));
}

TEST_F(PortalHotKeyEngineTest, AKeyTheDesktopDoesNotBindIsRefusedAndTheOthersKeepWorking) {
    struct Row {
        const char* answer;
        std::function<void(StandInPortal&)> arrange;
        bool replacesSession;  // the palette key alone was bound in the new session
    };
    const Row rows[] = {
        {"left out of the answer", [](StandInPortal& p) { p.leaveOut("logo-shift-s"); }, true},
        {"listed without a trigger", [](StandInPortal& p) { p.listWithoutTrigger("logo-shift-s"); }, true},
        {"cancelled by the user", [](StandInPortal& p) { p.answerBindsWith(1); }, false},
        {"refused", [](StandInPortal& p) { p.answerBindsWith(2); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.answer);
        SetUp();
        auto engine = makeEngine();
        ASSERT_TRUE(engine);
        GlobalHotKeyManager palette(*engine, main), screenshot(*engine, main);
        int toggles = 0;
        ASSERT_TRUE(palette.registerHotKey(kPalette, [&] { ++toggles; }));
        row.arrange(*portal);

        auto refused = screenshot.registerHotKey(kScreenshot, [] {});
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().systemStatus, HotKeyRegistrationError::kNotBound);
        EXPECT_FALSE(screenshot.isRegistered());

        // A session that bound part of the set replaces the first one; one
        // that bound nothing is closed again.
        const auto binds = portal->binds();
        ASSERT_EQ(binds.size(), 2u);
        EXPECT_TRUE(closed(binds[row.replacesSession ? 0 : 1].session));
        ASSERT_TRUE(portal->activate("alt-space"));
        EXPECT_TRUE(testing::pumpUntil(main, [&] { return toggles == 1; }));
    }
}

TEST_F(PortalHotKeyEngineTest, AnAnswerThatTakesLongerIsAcceptedProvisionallyAndALateRefusalIsReported) {
    portal->holdBindAnswers(true);
    auto engine = makeEngine(std::chrono::milliseconds(10));
    ASSERT_TRUE(engine);
    std::vector<std::uint32_t> lateRefusals;
    engine->setLateRefusalHandler([&](std::uint32_t identifier) { lateRefusals.push_back(identifier); });
    GlobalHotKeyManager palette(*engine, main), screenshot(*engine, main), command(*engine, main);
    int shots = 0;

    // The desktop is still asking the user: both keys are accepted, the
    // second one waits for the first answer.
    ASSERT_TRUE(palette.registerHotKey(kPalette, [] {}));
    ASSERT_TRUE(screenshot.registerHotKey(kScreenshot, [&] { ++shots; }));
    EXPECT_EQ(portal->binds().size(), 1u);

    // The answer comes: the waiting key is bound with the others.
    portal->holdBindAnswers(false);
    portal->releaseBindAnswers();
    ASSERT_TRUE(testing::pumpUntil(main, [&] { return portal->binds().size() == 2u; }));
    ASSERT_TRUE(testing::pumpUntil(main, [&] { return portal->closedSessions().size() == 1u; }));
    ASSERT_TRUE(portal->activate("logo-shift-s"));
    ASSERT_TRUE(testing::pumpUntil(main, [&] { return shots == 1; }));

    // A later key that the user declines in the end is reported then.
    portal->holdBindAnswers(true);
    portal->leaveOut("ctrl-k");
    ASSERT_TRUE(command.registerHotKey(kCommandK, [] {}));
    portal->releaseBindAnswers();
    ASSERT_TRUE(testing::pumpUntil(main, [&] { return !lateRefusals.empty(); }));
    EXPECT_EQ(lateRefusals, std::vector{command.currentIdentifier()->identifier});
    ASSERT_TRUE(portal->activate("logo-shift-s"));
    EXPECT_TRUE(testing::pumpUntil(main, [&] { return shots == 2; }));
}

// Plasma 5.27: the shortcuts are registered from CreateSession, and
// BindShortcuts only answers what the session has (and opens the settings).
TEST_F(PortalHotKeyEngineTest, ADesktopThatBindsAtCreationGetsTheWholeBatchInOneSessionUnderOneToken) {
    const std::string name = testing::portalTestName();
    portal = StandInPortal::start(name, {.bindsAtCreation = true});
    ASSERT_TRUE(portal);
    auto made = PortalHotKeyEngine::make(main, {.portalName = name, .keyRegistryName = name});
    ASSERT_TRUE(made);
    PortalHotKeyEngine& engine = **made;
    std::vector<std::uint32_t> lateRefusals;
    engine.setLateRefusalHandler([&](std::uint32_t identifier) { lateRefusals.push_back(identifier); });
    GlobalHotKeyManager palette(engine, main), screenshot(engine, main), command(engine, main);
    int toggles = 0, shots = 0;

    engine.beginBatch();
    ASSERT_TRUE(palette.registerHotKey(kPalette, [&] { ++toggles; }));
    ASSERT_TRUE(screenshot.registerHotKey(kScreenshot, [&] { ++shots; }));
    EXPECT_TRUE(portal->creations().empty());
    engine.endBatch();

    auto creations = portal->creations();
    ASSERT_EQ(creations.size(), 1u);
    EXPECT_EQ(creations[0].shortcuts, (Shortcuts{{"alt-space", "ALT+space"}, {"logo-shift-s", "LOGO+SHIFT+s"}}));
    EXPECT_TRUE(creations[0].session.ends_with("/lomantis"));
    EXPECT_TRUE(portal->binds().empty());
    EXPECT_TRUE(lateRefusals.empty());
    ASSERT_TRUE(portal->activate("alt-space"));
    ASSERT_TRUE(portal->activate("logo-shift-s"));
    ASSERT_TRUE(testing::pumpUntil(main, [&] { return toggles == 1 && shots == 1; }));

    // A new key: the session is closed before the set is registered again
    // under the same token, where the desktop keeps the earlier keys.
    portal->leaveKeyless("ctrl-k");  // the desktop has Ctrl+K for something else
    auto refused = command.registerHotKey(kCommandK, [] {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().systemStatus, HotKeyRegistrationError::kNotBound);
    creations = portal->creations();
    ASSERT_EQ(creations.size(), 2u);
    EXPECT_EQ(creations[1].session, creations[0].session);
    EXPECT_TRUE(portal->closedSessions().contains(creations[0].session));
    EXPECT_TRUE(portal->binds().empty());
    ASSERT_TRUE(portal->activate("alt-space"));
    ASSERT_TRUE(testing::pumpUntil(main, [&] { return toggles == 2; }));

    // A batch whose key the desktop does not bind is reported when the batch ends.
    GlobalHotKeyManager other(engine, main);
    engine.beginBatch();
    ASSERT_TRUE(other.registerHotKey(kCommandK, [] {}));
    const auto identifier = other.currentIdentifier()->identifier;
    engine.endBatch();
    EXPECT_EQ(lateRefusals, std::vector{identifier});
}

TEST_F(PortalHotKeyEngineTest, ABatchIsBoundWithOneBindShortcutsWhereTheDesktopWaitsForIt) {
    auto engine = makeEngine();
    ASSERT_TRUE(engine);
    GlobalHotKeyManager palette(*engine, main), screenshot(*engine, main);
    engine->beginBatch();
    ASSERT_TRUE(palette.registerHotKey(kPalette, [] {}));
    ASSERT_TRUE(screenshot.registerHotKey(kScreenshot, [] {}));
    engine->endBatch();
    const auto binds = portal->binds();
    ASSERT_EQ(binds.size(), 1u);
    EXPECT_EQ(binds[0].shortcuts, (Shortcuts{{"alt-space", "ALT+space"}, {"logo-shift-s", "LOGO+SHIFT+s"}}));
    // The set went into CreateSession as well, for desktops that take it from there.
    EXPECT_EQ(portal->creations().at(0).shortcuts, binds[0].shortcuts);
    EXPECT_TRUE(portal->activate("logo-shift-s"));
}

TEST_F(PortalHotKeyEngineTest, NoEngineWithoutTheGlobalShortcutsPortal) {
    // Nobody owns the name: the bus answers at once, long before the bound.
    const auto nobody =
        PortalHotKeyEngine::make(main, {.portalName = testing::portalTestName(), .callTimeout = std::chrono::minutes(5)});
    EXPECT_FALSE(nobody);

    // A portal without the interface.
    const std::string name = testing::portalTestName();
    auto settingsOnly = StandInPortal::start(name, {.globalShortcutsVersion = 0});
    ASSERT_TRUE(settingsOnly);
    EXPECT_FALSE(PortalHotKeyEngine::make(main, {.portalName = name, .callTimeout = std::chrono::minutes(5)}));
}

}  // namespace
}  // namespace tavrin::platform
