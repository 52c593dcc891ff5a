// Against the virtual display of the test run: real grabs, a second client
// that holds keys, and key presses posted through XTest.
#include "platform/linux/x11/XcbHotKeyEngine.h"

#include "core/async/ManualExecutor.h"
#include "core/config/X11HotKey.h"
#include "platform/hotkeys/GlobalHotKeyManager.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <initializer_list>
#include <thread>

namespace tavrin::platform {
namespace {

constexpr std::uint32_t kAltL = 0xffe9, kSuperL = 0xffeb, kShiftL = 0xffe1, kCapsLock = 0xffe5, kNumLock = 0xff7f;
constexpr std::uint32_t kSpace = 0x20, kS = 0x73;

// Another client on the same display.
class Peer {
public:
    Peer() {
        connection_ = xcb_connect(nullptr, nullptr);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        symbols_ = xcb_key_symbols_alloc(connection_);
    }
    ~Peer() {
        xcb_key_symbols_free(symbols_);
        xcb_disconnect(connection_);
    }
    bool ok() const { return !xcb_connection_has_error(connection_); }

    xcb_keycode_t code(std::uint32_t keysym) {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, keysym);
        xcb_keycode_t first = codes ? codes[0] : 0;
        std::free(codes);
        return first;
    }
    bool grab(std::uint32_t keysym, std::uint16_t modifiers) {
        auto cookie = xcb_grab_key_checked(connection_, 1, root_, modifiers, code(keysym), XCB_GRAB_MODE_ASYNC,
                                           XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t* error = xcb_request_check(connection_, cookie);
        std::free(error);
        return error == nullptr;
    }
    void ungrabAll() {
        xcb_ungrab_key(connection_, XCB_GRAB_ANY, root_, XCB_MOD_MASK_ANY);
        sync();
    }
    void fake(std::uint8_t type, std::uint32_t keysym) {
        xcb_test_fake_input(connection_, type, code(keysym), XCB_CURRENT_TIME, root_, 0, 0, 0);
    }
    void tap(std::uint32_t keysym) {
        fake(XCB_KEY_PRESS, keysym);
        fake(XCB_KEY_RELEASE, keysym);
    }
    // Holds `modifiers`, taps `key`, lets go.
    void chord(std::initializer_list<std::uint32_t> modifiers, std::uint32_t key) {
        for (auto m : modifiers) fake(XCB_KEY_PRESS, m);
        tap(key);
        for (auto m : modifiers) fake(XCB_KEY_RELEASE, m);
        sync();
    }
    void sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

private:
    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    xcb_key_symbols_t* symbols_;
};

class XcbHotKeyEngineTest : public ::testing::Test {
protected:
    // The display server resets when its last client leaves, and refuses
    // connections while it does: one connection stays open for the suite.
    static void SetUpTestSuite() { keepAlive_ = new Peer; }
    static void TearDownTestSuite() { delete keepAlive_; }
    static inline Peer* keepAlive_ = nullptr;

    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under scripts/with-peers.sh";
        auto made = makeXcbHotKeyEngine(main);
        ASSERT_TRUE(made);
        engine = std::move(*made);
        ASSERT_TRUE(peer.ok());
    }
    void TearDown() override { peer.ungrabAll(); }

    // Waits (bounded) until the engine has posted `n` presses, then runs them.
    int pressesAfter(int expected) {
        for (int i = 0; i < 200 && main.pendingCount() < static_cast<std::size_t>(expected); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        main.runUntilIdle();
        return presses;
    }

    ManualExecutor main;
    std::unique_ptr<HotKeyEngine> engine;
    Peer peer;
    int presses = 0;
};

TEST_F(XcbHotKeyEngineTest, PressOfAltSpaceReachesTheManagerInEveryLockState) {
    GlobalHotKeyManager manager(*engine, main);
    ASSERT_TRUE(manager.registerHotKey(HotKeyConfiguration::paletteDefault(), [this] { ++presses; }));

    peer.chord({kAltL}, kSpace);
    EXPECT_EQ(pressesAfter(1), 1);

    peer.tap(kCapsLock);  // Caps Lock on
    peer.chord({kAltL}, kSpace);
    EXPECT_EQ(pressesAfter(1), 2);
    peer.tap(kCapsLock);

    peer.tap(kNumLock);
    peer.chord({kAltL}, kSpace);
    EXPECT_EQ(pressesAfter(1), 3);
    peer.tap(kNumLock);

    peer.chord({kShiftL, kAltL}, kSpace);  // another combination: not ours
    peer.chord({kAltL}, kS);
    EXPECT_EQ(pressesAfter(0), 3);
}

// The program opens the engine's connection on a thread of its own while
// its toolkit starts, and builds the engine over it on the main thread.
TEST_F(XcbHotKeyEngineTest, AConnectionOpenedAheadOnAnotherThreadServesItsEngine) {
    engine.reset();
    auto opened = std::async(std::launch::async, [] { return XcbHotKeyConnection::open(); }).get();
    ASSERT_TRUE(opened);
    std::unique_ptr<HotKeyEngine> ahead = makeXcbHotKeyEngine(std::move(*opened), main);
    GlobalHotKeyManager manager(*ahead, main);
    ASSERT_TRUE(manager.registerHotKey(HotKeyConfiguration::paletteDefault(), [this] { ++presses; }));

    peer.chord({kAltL}, kSpace);
    EXPECT_EQ(pressesAfter(1), 1);
    // Another client can take the key once this engine has let it go.
    manager.unregister();
    EXPECT_TRUE(peer.grab(kSpace, X11HotKey::mod1Mask));
}

TEST_F(XcbHotKeyEngineTest, QuickPressesAllCountAndAHeldKeyCountsOnce) {
    GlobalHotKeyManager manager(*engine, main);
    ASSERT_TRUE(manager.registerHotKey(HotKeyConfiguration::paletteDefault(), [this] { ++presses; }));

    // Sent in one go, the taps reach the server together: a release and the
    // next press carry the same time stamp, as a key repeat's do without
    // detectable auto-repeat. Each is a press of its own.
    peer.fake(XCB_KEY_PRESS, kAltL);
    for (int i = 0; i < 4; ++i) peer.tap(kSpace);
    peer.fake(XCB_KEY_RELEASE, kAltL);
    peer.sync();
    EXPECT_EQ(pressesAfter(4), 4);

    // Held past the repeat delay, the key repeats: still one press. The
    // chord after it comes later than any repeat would.
    peer.fake(XCB_KEY_PRESS, kAltL);
    peer.fake(XCB_KEY_PRESS, kSpace);
    peer.sync();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    peer.fake(XCB_KEY_RELEASE, kSpace);
    peer.fake(XCB_KEY_RELEASE, kAltL);
    peer.chord({kAltL}, kSpace);
    EXPECT_EQ(pressesAfter(2), 6);
}

TEST_F(XcbHotKeyEngineTest, KeyHeldByAnotherClientIsRefusedAndLeavesNothingGrabbed) {
    const auto screenshot = HotKeyConfiguration::screenshotDefault();  // Super+Shift+S here
    const auto grab = X11HotKey::fromConfiguration(screenshot);
    ASSERT_TRUE(grab);
    // The other client holds only the Num Lock variant: a partial clash.
    ASSERT_TRUE(peer.grab(kS, grab->modifiers | XCB_MOD_MASK_2));

    GlobalHotKeyManager manager(*engine, main);
    auto result = manager.registerHotKey(screenshot, [this] { ++presses; });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().systemStatus, HotKeyRegistrationError::kHotKeyExists);

    // The variants that did succeed were released: the peer can take them.
    EXPECT_TRUE(peer.grab(kS, grab->modifiers));
    peer.ungrabAll();
    EXPECT_TRUE(manager.registerHotKey(screenshot, [this] { ++presses; }));
    peer.chord({kSuperL, kShiftL}, kS);
    EXPECT_EQ(pressesAfter(1), 1);
}

TEST_F(XcbHotKeyEngineTest, UnregisterReleasesTheKeyForOthers) {
    GlobalHotKeyManager manager(*engine, main);
    const auto palette = HotKeyConfiguration::paletteDefault();
    ASSERT_TRUE(manager.registerHotKey(palette, [this] { ++presses; }));
    EXPECT_FALSE(peer.grab(kSpace, X11HotKey::mod1Mask));
    manager.unregister();
    EXPECT_TRUE(peer.grab(kSpace, X11HotKey::mod1Mask));
}

TEST_F(XcbHotKeyEngineTest, KeyOutsideTheTableIsInvalid) {
    GlobalHotKeyManager manager(*engine, main);
    auto result = manager.registerHotKey({9999, HotKeyConfiguration::optionFlag, "?"}, [] {});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().systemStatus, HotKeyRegistrationError::kHotKeyInvalid);
}

}  // namespace
}  // namespace tavrin::platform
