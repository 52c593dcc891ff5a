/*
 * Drives GlobalHotKeyManager with a fake engine and a hand-pumped executor, so a key press and the
 * action it triggers show up as two separate steps. A press goes through the engine, which reports
 * at once whether some handler consumed it, while the registered closure runs only when the main
 * executor is pumped; counters of presses are therefore read after pumping. Listing a
 * configuration in the engine's taken keys makes its registration fail. The identifier counter is
 * static and outlives each test, so tests compare it with a value they have just read or set.
 */
#include "platform/hotkeys/GlobalHotKeyManager.h"

#include "core/async/ManualExecutor.h"
#include "support/hotkeys/FakeHotKeyEngine.h"

#include <gtest/gtest.h>

#include <memory>

namespace tavrin::platform {
namespace {

using testing::FakeHotKeyEngine;

const HotKeyConfiguration kOptionSpace = HotKeyConfiguration::paletteDefault();
const HotKeyConfiguration kControlShiftS = HotKeyConfiguration::screenshotDefault();
const HotKeyConfiguration kControlOptionK{40, HotKeyConfiguration::controlFlag | HotKeyConfiguration::optionFlag, "K"};

// The managers are locals of the test bodies, so the engine and executor they were built with
// outlive them here.
class GlobalHotKeyManagerTest : public ::testing::Test {
protected:
    FakeHotKeyEngine engine;
    ManualExecutor main;
    int presses = 0;
    std::function<void()> count() {
        return [this] { ++presses; };
    }
};

TEST_F(GlobalHotKeyManagerTest, SameConfigurationOnlySwapsTheClosure) {
    GlobalHotKeyManager manager(engine, main);
    ASSERT_TRUE(manager.registerHotKey(kOptionSpace, [] {}));
    const auto counter = GlobalHotKeyManager::identifierCounter();
    ASSERT_TRUE(manager.registerHotKey(kOptionSpace, count()));
    // Two successful calls but one engine registration: the second call replaced the closure and
    // drew no new identifier.
    EXPECT_EQ(engine.registerCalls, 1);
    EXPECT_EQ(GlobalHotKeyManager::identifierCounter(), counter);
    EXPECT_TRUE(engine.press(kOptionSpace));
    main.runUntilIdle();
    // The first closure does nothing, so a count of 1 shows the replacement ran.
    EXPECT_EQ(presses, 1);
}

TEST_F(GlobalHotKeyManagerTest, StatesFollowRegistrationOutcomes) {
    // idle -> handler only (refused) -> registered -> idle
    engine.taken = {kOptionSpace};
    GlobalHotKeyManager manager(engine, main);
    auto refused = manager.registerHotKey(kOptionSpace, count());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), HotKeyRegistrationError{HotKeyRegistrationError::kHotKeyExists});
    // The handler is installed before the key is requested, so a refused key leaves the handler in
    // place without a registration.
    EXPECT_TRUE(manager.hasHandler());
    EXPECT_FALSE(manager.isRegistered());

    engine.taken.clear();
    ASSERT_TRUE(manager.registerHotKey(kOptionSpace, count()));  // same key, but nothing registered yet
    // The refused attempt counts as well: one refused plus one accepted makes 2.
    EXPECT_EQ(engine.registerCalls, 2);
    EXPECT_TRUE(manager.isRegistered());
    EXPECT_EQ(manager.currentIdentifier()->signature, GlobalHotKeyManager::kSignature);

    manager.unregister();
    // Unregistering twice must be harmless.
    manager.unregister();
    EXPECT_FALSE(manager.hasHandler());
    EXPECT_TRUE(engine.registered.empty());
    EXPECT_FALSE(engine.press(kOptionSpace));

    ASSERT_TRUE(manager.registerHotKey(kOptionSpace, count()));
    EXPECT_EQ(engine.installCalls, 2);  // a new handler after unregister
}

TEST_F(GlobalHotKeyManagerTest, RefusedChangeKeepsTheOldKeyWithTheNewClosure) {
    GlobalHotKeyManager manager(engine, main);
    int oldPresses = 0;
    ASSERT_TRUE(manager.registerHotKey(kOptionSpace, [&] { ++oldPresses; }));
    // Set only after the first key is held, so just the change to the second key is refused.
    engine.taken = {kControlOptionK};
    ASSERT_FALSE(manager.registerHotKey(kControlOptionK, count()));
    EXPECT_EQ(manager.currentConfiguration(), kOptionSpace);
    EXPECT_TRUE(engine.press(kOptionSpace));
    main.runUntilIdle();
    // The call failed, yet its closure was kept: the old key now counts in presses, and the
    // replaced closure stays at 0.
    EXPECT_EQ(oldPresses, 0);
    EXPECT_EQ(presses, 1);

    engine.taken.clear();
    ASSERT_TRUE(manager.registerHotKey(kControlOptionK, count()));
    EXPECT_EQ(engine.registered.size(), 1u);  // the old key was released after the new one was taken
    EXPECT_EQ(manager.currentConfiguration(), kControlOptionK);
}

TEST_F(GlobalHotKeyManagerTest, FailedHandlerInstallChangesNothing) {
    engine.failInstall = HotKeyRegistrationError{-50};
    GlobalHotKeyManager manager(engine, main);
    auto result = manager.registerHotKey(kOptionSpace, count());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().systemStatus, -50);
    // Installing the handler comes first, so its failure means the engine is never asked for the
    // key.
    EXPECT_EQ(engine.registerCalls, 0);
    EXPECT_FALSE(manager.hasHandler());
}

TEST_F(GlobalHotKeyManagerTest, TwoManagersReceiveOnlyTheirOwnPresses) {
    GlobalHotKeyManager palette(engine, main);
    GlobalHotKeyManager screenshot(engine, main);
    int shots = 0;
    ASSERT_TRUE(palette.registerHotKey(kOptionSpace, count()));
    ASSERT_TRUE(screenshot.registerHotKey(kControlShiftS, [&] { ++shots; }));
    EXPECT_TRUE(engine.press(kControlShiftS));
    EXPECT_FALSE(engine.pressIdentifier(0xFFFF0000u));  // nobody's key
    main.runUntilIdle();
    EXPECT_EQ(presses, 0);
    EXPECT_EQ(shots, 1);
}

TEST_F(GlobalHotKeyManagerTest, IdentifierCounterSkipsZeroAndFailedAttemptsUseOneUp) {
    // One past 0xFFFFFFFF wraps to 0 in 32 bits; 0 is skipped, so the first key gets 1. The
    // refused second key uses up 2, while the manager keeps its key under 1.
    GlobalHotKeyManager::setIdentifierCounterForTesting(0xFFFFFFFFu);
    GlobalHotKeyManager manager(engine, main);
    ASSERT_TRUE(manager.registerHotKey(kOptionSpace, count()));
    EXPECT_EQ(manager.currentIdentifier()->identifier, 1u);
    engine.taken = {kControlShiftS};
    ASSERT_FALSE(manager.registerHotKey(kControlShiftS, count()));
    EXPECT_EQ(GlobalHotKeyManager::identifierCounter(), 2u);
    EXPECT_EQ(manager.currentIdentifier()->identifier, 1u);
}

TEST_F(GlobalHotKeyManagerTest, PressActionRunsLaterAndNotAfterTheManagerIsGone) {
    auto manager = std::make_unique<GlobalHotKeyManager>(engine, main);
    ASSERT_TRUE(manager->registerHotKey(kOptionSpace, count()));
    EXPECT_TRUE(engine.press(kOptionSpace));
    EXPECT_EQ(presses, 0);  // consumed now, acted on later
    // The press is already queued on the executor at this point; destroying the manager must turn
    // that queued action into nothing.
    manager.reset();
    main.runUntilIdle();
    EXPECT_EQ(presses, 0);
    EXPECT_TRUE(engine.handlers.empty());
}

}  // namespace
}  // namespace tavrin::platform
