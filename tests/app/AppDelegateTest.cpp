/*
 * Drives an AppDelegate through launch, hot-key presses, menu actions and termination, with fakes
 * for the panel, shell model, capture service, onboarding window, hot-key engine and desktop
 * notifications. The delegate's effects land in those fakes as flags, counters and lists, which
 * the tests then read. Work posted to the ManualExecutor waits until main.runUntilIdle(), so a
 * test runs it before checking a key press or a notice the desktop could not take. Fixture fields
 * feed launch(), so a test sets them first and launches afterwards. The last test does without the
 * fixture and builds fresh parts for each desktop path and language.
 */
#include "app/AppDelegate.h"

#include "core/async/ManualExecutor.h"
#include "core/i18n/StringTable.h"
#include "panel/FooterContent.h"
#include "panel/PanelPresentationMap.h"
#include "support/FakePreferences.h"
#include "support/hotkeys/FakeHotKeyEngine.h"
#include "support/notifications/RecordingNotifications.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace tavrin {
namespace {

using platform::HotKeyRegistrationError;

// Keeps the palette's visibility as a plain flag and records what was asked of it. Leaving the
// screen for a capture takes two steps here and ends when leftScreen() is called, so a test can
// look at the moment in between.
struct FakePanel : PanelControlling {
    void show(SearchMode mode) override {
        visible = true;
        shown.push_back(mode);
    }
    void hide() override { visible = false; }
    bool isVisible() const override { return visible; }
    void bringToFront() override { ++raised; }
    // Shown, the palette leaves the screen when the test says so (`leftScreen`).
    void orderOutForCapture(std::function<void()> gone) override {
        // A palette that is neither shown nor on its way out has nothing to wait for, so the
        // callback runs at once. The check of leaving matters: after a first call visible is
        // already false, and without it a second request would run ahead of the first one still
        // waiting.
        if (!visible && !leaving) {
            if (gone) gone();
            return;
        }
        visible = false;
        leaving = true;
        // An empty std::function is not stored, because leftScreen() calls each entry and calling
        // an empty one throws std::bad_function_call.
        if (gone) whenGone.push_back(std::move(gone));
    }
    void leftScreen() {
        // Cleared before the callbacks run, so one that asks again finds the palette gone and is
        // served at once.
        leaving = false;
        // std::exchange empties the list beforehand: a callback that shows the palette and asks
        // again then queues into the new list instead of growing the vector being walked.
        for (auto& gone : std::exchange(whenGone, {})) gone();
    }
    bool visible = false;
    bool leaving = false;
    std::vector<std::function<void()>> whenGone;
    int raised = 0;
    std::vector<SearchMode> shown;
};

// Records what the shell model is told and keeps the callbacks, so a test can act as the palette's
// buttons. typedQuery and refusal are answers the test sets beforehand.
struct FakeModel : ShellModel {
    void setCallbacks(Callbacks c) override { callbacks = std::move(c); }
    void showNotice(std::string_view text) override { notices.emplace_back(text); }
    bool hasTypedQuery() const override { return typedQuery; }
    // The comma operator comes last, so the notice count is stored first and starts goes up
    // afterwards. The count is taken from the desktop's list when desktop is set, otherwise from
    // this model's own notices. A stored 2 means that two notices were out before start() was
    // called.
    void start() override { startedAfterNotices = desktop ? desktop->sent.size() : notices.size(), ++starts; }
    void handlePanelDismissal() override { ++dismissals; }
    // The text is recorded whether or not refusal is set. A returned string is the reason for
    // refusing; nullopt means the text was accepted.
    std::optional<std::string> offerSelectedText(std::string_view text) override {
        offered.emplace_back(text);
        return refusal;
    }
    Callbacks callbacks;
    bool typedQuery = false;
    std::vector<std::string> notices, offered;
    std::optional<std::string> refusal;
    std::size_t startedAfterNotices = 0;
    int starts = 0, dismissals = 0;
    const testing::RecordingNotifications* desktop = nullptr;
};

// Answers from two flags and lists the captures begun. beginCapture() does not set scrolling, so a
// test that wants a running scrolling session sets the flag itself.
struct FakeCapture : ScreenCapturing {
    bool isAvailable() const override { return available; }
    bool hasScrollingSession() const override { return scrolling; }
    void finishScrollingSession() override { scrolling = false, ++finished; }
    void beginCapture(Purpose purpose) override { begun.push_back(purpose); }
    bool available = true;
    bool scrolling = false;
    int finished = 0;
    std::vector<Purpose> begun;
};

// The counters are references to ints the test fixture owns, so the test can read and change them
// while the delegate holds the window, and still read them after the window is destroyed.
struct FakeWindow : WindowPresenting {
    explicit FakeWindow(int& presented, int& keyTakes) : presented(presented), keyTakes(keyTakes) {}
    void present() override { ++presented; }
    void close() override {}
    // keyTakes is the number of presses the window still claims. With 1, the first call finds 1 >
    // 0, returns true and leaves 0; the next call stops at the comparison, so the count does not
    // drop below zero.
    bool takesPaletteHotKey() override { return keyTakes > 0 && keyTakes--; }
    int& presented;
    int& keyTakes;
};

// Owns the parts a delegate works on. The delegate itself belongs to the test body, so it is
// destroyed before these members, and a test may destroy it earlier to see what the key stores and
// menu actions do without it.
class AppDelegateTest : public ::testing::Test {
protected:
    // Builds a delegate from the fixture's present state and runs its launch. The boolean hooks
    // are copied, so changing needsDesktopShortcut or hasTray after this call does not reach the
    // delegate already returned. The caller owns the result.
    std::unique_ptr<AppDelegate> launch(std::vector<std::string> arguments = {"lomantis"}) {
        auto delegate = std::make_unique<AppDelegate>(
            AppDelegate::Parts{defaults, localization, main, engine, model, paletteKeys, screenshotKeys, panel,
                               capture, nullptr, &notices},
            AppDelegate::Hooks{
                .arguments = std::move(arguments),
                .setActivationPolicy = [this](AppDelegate::ActivationPolicy p) { policy = p; },
                .makeMenuBar = [this](MenuBarActions a) { menu = std::move(a); },
                .makeOnboardingWindow =
                    [this](std::function<void()> done) {
                        // Kept so that a test can complete the onboarding itself by calling it.
                        onboardingDone = std::move(done);
                        return std::make_unique<FakeWindow>(onboardingShown, onboardingTakesKey);
                    },
                .hotKeysNeedDesktopShortcut = needsDesktopShortcut,
                .canAddDesktopShortcut = canAddDesktopShortcut,
                .desktopShortcutAdded = desktopShortcutAdded,
                .hasTray = hasTray,
            });
        // Set before the launch step, because engine.lateRefusal may come back through this
        // pointer while applicationDidFinishLaunching() is still running, when the caller does not
        // have the delegate yet.
        launched = delegate.get();
        delegate->applicationDidFinishLaunching();
        return delegate;
    }

    testing::FakePreferences defaults;
    // The table is keyed by the Chinese source texts, with %@ where the name of the key goes. It
    // covers the notices that the English expectations need.
    AppLocalization localization{
        defaults, std::make_shared<StringTable>(std::map<std::string, std::string, std::less<>>{
                      {"截图快捷键 %@ 注册失败，可使用搜索窗口右上角的相机按钮。",
                       "The screenshot shortcut %@ couldn't be registered."},
                      {"%@ 已保存，但当前被系统或其他应用占用；本次无法注册。", "%@ was saved, but it is taken."},
                      {"此桌面没有系统托盘，Lomantis 的菜单无法显示；按 %@ 或再次启动 lomantis 即可打开搜索。",
                       "No tray: press %@."},
                  })};
    ManualExecutor main;
    testing::FakeHotKeyEngine engine;
    FakeModel model;
    FakePanel panel;
    FakeCapture capture;
    testing::RecordingNotifications desktop;
    // Built from panel, model, desktop, main and localization, so it has to stay below them:
    // members are initialised in the order of their declaration.
    ShellNotices notices{panel, model, &desktop, "Lomantis", main, &localization};
    // Both stores write to the same preferences under separate names, so saving one key leaves the
    // other alone.
    HotKeySettingsStore paletteKeys{defaults, "globalHotKey.v1", HotKeyConfiguration::paletteDefault()};
    HotKeySettingsStore screenshotKeys{defaults, "screenshotHotKey.v1", HotKeyConfiguration::screenshotDefault()};
    std::optional<AppDelegate::ActivationPolicy> policy;
    MenuBarActions menu;
    std::function<void()> onboardingDone;
    int onboardingShown = 0;
    // How many palette-key presses the onboarding window will claim; FakeWindow counts it down
    // through its reference.
    int onboardingTakesKey = 0;
    bool needsDesktopShortcut = false;
    bool canAddDesktopShortcut = false;
    bool desktopShortcutAdded = false;
    bool hasTray = true;
    // Not cleared when the delegate is destroyed, so it may be used only while the launched
    // delegate is alive.
    AppDelegate* launched = nullptr;

    void SetUp() override {
        // Makes start() count desktop notifications, since that is where launch notices go while
        // the palette is hidden.
        model.desktop = &desktop;
        // With Chinese chosen, the expected strings are the source texts themselves. A test of the
        // English wording switches the language before it launches.
        localization.setLanguage(AppLanguage::zhHans);
    }
    // Leaves out the summaries and keeps the order of sending, which the expectations rely on when
    // a launch gives two notices.
    std::vector<std::string> desktopBodies() const {
        std::vector<std::string> bodies;
        for (const auto& [summary, body] : desktop.sent) bodies.push_back(body);
        return bodies;
    }
};

TEST_F(AppDelegateTest, FirstLaunchRegistersBothKeysAndShowsOnboarding) {
    auto delegate = launch();
    EXPECT_EQ(policy, AppDelegate::ActivationPolicy::accessory);
    EXPECT_EQ(engine.registered.size(), 2u);
    EXPECT_TRUE(model.notices.empty());
    EXPECT_EQ(model.starts, 1);
    EXPECT_EQ(onboardingShown, 1);
    EXPECT_TRUE(panel.shown.empty());

    // The palette key toggles the palette; the screenshot key captures.
    ASSERT_TRUE(engine.press(HotKeyConfiguration::paletteDefault()));
    // The executor is run after each press, so that whatever the press posted to it is done before
    // the check.
    main.runUntilIdle();
    EXPECT_TRUE(panel.visible);
    ASSERT_TRUE(engine.press(HotKeyConfiguration::paletteDefault()));
    main.runUntilIdle();
    EXPECT_FALSE(panel.visible);
    ASSERT_TRUE(engine.press(HotKeyConfiguration::screenshotDefault()));
    main.runUntilIdle();
    EXPECT_EQ(capture.begun, std::vector{ScreenCapturing::Purpose::region});

    // Completing onboarding shows the palette in local mode.
    onboardingDone();
    EXPECT_EQ(panel.shown.back(), SearchMode::local);

    delegate->applicationWillTerminate();
    // Termination has to give both keys back to the engine, not just the palette's.
    EXPECT_TRUE(engine.registered.empty());
}

// Without a capture service the screenshot key is left to other programs,
// at launch and when the settings change it.
TEST_F(AppDelegateTest, WithoutCapturesTheScreenshotKeyIsNotTaken) {
    capture.available = false;
    auto delegate = launch();
    EXPECT_EQ(engine.registered.size(), 1u) << "the palette key only";
    EXPECT_FALSE(engine.press(HotKeyConfiguration::screenshotDefault()));
    EXPECT_TRUE(model.notices.empty());
    const HotKeyConfiguration controlOptionK{40, HotKeyConfiguration::controlFlag | HotKeyConfiguration::optionFlag, "K"};
    // The answer is true and no registration error follows, although the engine still holds one
    // key: leaving the screenshot key alone is the intended outcome here, not a failure to report.
    EXPECT_TRUE(screenshotKeys.apply(controlOptionK));
    EXPECT_EQ(engine.registered.size(), 1u);
    EXPECT_FALSE(screenshotKeys.hasRegistrationError());
}

TEST_F(AppDelegateTest, RefusedKeysAreSavedReportedAndAnnouncedBeforeStart) {
    engine.taken = {HotKeyConfiguration::paletteDefault(), HotKeyConfiguration::screenshotDefault()};
    auto delegate = launch();
    // The palette is hidden at launch: the desktop's notifications say it.
    EXPECT_TRUE(model.notices.empty());
    // The screenshot key's notice comes before the palette key's, and both are sent during launch,
    // without the executor being run.
    EXPECT_EQ(desktopBodies(), (std::vector<std::string>{
                                   "截图快捷键 Super+Shift+S 注册失败，可使用搜索窗口右上角的相机按钮。",
                                   "Alt+Space 已保存，但当前被系统或其他应用占用；本次无法注册。",
                               }));
    EXPECT_EQ(desktop.sent[0].first, "Lomantis");
    // Two notices were already out when start() was called, so the model does not start ahead of
    // the bad news.
    EXPECT_EQ(model.startedAfterNotices, 2u);
    EXPECT_TRUE(paletteKeys.hasRegistrationError());
    EXPECT_EQ(paletteKeys.statusMessage(), "Alt+Space 已保存，但当前被系统或其他应用占用；本次无法注册。");
    EXPECT_TRUE(screenshotKeys.hasRegistrationError());

    // A later change through the store reaches the palette's manager.
    engine.taken.clear();
    // With taken cleared the engine accepts keys again, so this change can succeed where the
    // launch did not.
    const HotKeyConfiguration controlOptionK{40, HotKeyConfiguration::controlFlag | HotKeyConfiguration::optionFlag, "K"};
    EXPECT_TRUE(paletteKeys.apply(controlOptionK));
    EXPECT_FALSE(paletteKeys.hasRegistrationError());
    ASSERT_TRUE(engine.press(controlOptionK));
    main.runUntilIdle();
    EXPECT_TRUE(panel.visible);

    // Termination with managers in any state unregisters without harm.
    delegate->applicationWillTerminate();
    delegate->applicationWillTerminate();
}

TEST_F(AppDelegateTest, ReregistrationWithoutAManagerAnswersEventNotHandled) {
    auto delegate = launch();
    delegate->releaseHotKeyManagersForTesting();
    // A true answer from apply() means that the key was saved, not that it was registered. With no
    // manager to register it, the failure shows in hasRegistrationError() instead.
    EXPECT_TRUE(paletteKeys.apply({40, HotKeyConfiguration::optionFlag, "K"}));
    EXPECT_TRUE(paletteKeys.hasRegistrationError());
    EXPECT_TRUE(screenshotKeys.apply({1, HotKeyConfiguration::commandFlag, "S"}));
    EXPECT_TRUE(screenshotKeys.hasRegistrationError());

    delegate.reset();  // a store outliving the delegate reports the same
    // Saving still works with the delegate destroyed, so the store must not reach for it. The
    // message says that the key was saved and that the former one stays in use.
    EXPECT_TRUE(paletteKeys.apply(HotKeyConfiguration::paletteDefault()));
    EXPECT_EQ(paletteKeys.statusMessage(), "快捷键已保存，但当前被系统或其他应用占用；本次仍使用原快捷键。");
}

TEST_F(AppDelegateTest, ShowSearchArgumentMustMatchExactly) {
    struct Case {
        std::vector<std::string> arguments;
        bool showsSearch;
    };
    const Case cases[] = {
        {{"lomantis", "--show-search"}, true},
        {{"lomantis", "--show-searchx"}, false},
        {{"lomantis", "--Show-Search"}, false},
        {{"lomantis"}, false},
    };
    for (const auto& c : cases) {
        // Assigning a fresh value resets the flags and lists but keeps the object's address, which
        // the fixture's notices and the next delegate go on using.
        panel = {};
        onboardingShown = 0;
        auto delegate = launch(c.arguments);
        // The argument is compared whole and with its case: a trailing x or capital letters make
        // it an ordinary launch.
        EXPECT_EQ(delegate->showsSearchAtLaunch(), c.showsSearch) << c.arguments.back();
        EXPECT_EQ(policy, c.showsSearch ? AppDelegate::ActivationPolicy::regular
                                        : AppDelegate::ActivationPolicy::accessory);
        EXPECT_EQ(panel.visible, c.showsSearch);
        EXPECT_EQ(onboardingShown, c.showsSearch ? 0 : 1);  // first run, yet no onboarding with the palette
    }
    // Showing the onboarding does not mark it as done: the three cases without the exact argument
    // each expect it again over the same preferences. This flag is what keeps it away.
    defaults.setBoolean("hasCompletedOnboarding", true);
    onboardingShown = 0;
    auto delegate = launch();
    EXPECT_EQ(onboardingShown, 0);
}

TEST_F(AppDelegateTest, ReopenAndSelectedText) {
    auto delegate = launch();
    delegate->reopen();
    EXPECT_EQ(panel.shown, std::vector{SearchMode::local});
    // The palette is visible by now, so reopening raises it.
    delegate->reopen();
    EXPECT_EQ(panel.raised, 1);

    panel = {};
    // Blank text is turned down before the model or the palette is touched, and the reason goes
    // back to the caller.
    EXPECT_EQ(delegate->useSelectionWithTavrinAI(" \n\t"), "没有收到可处理的选中文字。");
    EXPECT_TRUE(panel.shown.empty());
    EXPECT_TRUE(model.offered.empty());

    // Surrounding blanks do not count against a text that has other characters, and they are not
    // trimmed either: the model is offered the string exactly as it came.
    EXPECT_EQ(delegate->useSelectionWithTavrinAI("  选中的文字\n"), std::nullopt);
    EXPECT_EQ(panel.shown, std::vector{SearchMode::ai});
    EXPECT_EQ(model.offered, std::vector<std::string>{"  选中的文字\n"});

    model.refusal = "选中的文字太长。";
    // A refusal by the model is not returned to the caller, who still gets nullopt. The reason
    // becomes a notice in the palette, which is open from the call before.
    EXPECT_EQ(delegate->useSelectionWithTavrinAI("x"), std::nullopt);
    EXPECT_EQ(model.notices.back(), "选中的文字太长。");
}

TEST_F(AppDelegateTest, ScreenshotsAndMenuActions) {
    auto delegate = launch();
    capture.scrolling = true;
    ASSERT_TRUE(engine.press(HotKeyConfiguration::screenshotDefault()));
    main.runUntilIdle();
    EXPECT_EQ(capture.finished, 1);  // a second press ends the scrolling capture
    EXPECT_TRUE(capture.begun.empty());

    // From the palette: the capture begins once the palette has left the
    // screen (its still must not show the palette), a second click in the
    // meantime waiting with it.
    panel.show(SearchMode::local);
    model.callbacks.onRequestScreenshot();
    EXPECT_FALSE(panel.visible);
    EXPECT_EQ(model.dismissals, 1);
    // The palette is hidden but still leaving, so this request joins the first one in whenGone
    // instead of starting a capture.
    model.callbacks.onRequestScreenshot();
    EXPECT_TRUE(capture.begun.empty()) << "the capture began with the palette still on the screen";
    panel.leftScreen();
    EXPECT_EQ(capture.begun, (std::vector{ScreenCapturing::Purpose::region, ScreenCapturing::Purpose::region}));
    capture.begun.clear();

    panel.show(SearchMode::local);
    model.callbacks.onRequestScrollingScreenshot();
    EXPECT_FALSE(panel.visible);  // taken off the screen before the capture starts
    // The count goes from 1 to 2 with this one request, which also shows that the second click
    // above, made with the palette already hidden, added no dismissal.
    EXPECT_EQ(model.dismissals, 2);
    EXPECT_TRUE(capture.begun.empty());
    panel.leftScreen();
    EXPECT_EQ(capture.begun, std::vector{ScreenCapturing::Purpose::scrolling});

    // The number picks the mode to open, and 3 gives web search.
    menu.perform(MenuAction::openMode, 3);
    EXPECT_EQ(panel.shown.back(), SearchMode::web);
    // Taken after the test's own calls to panel.show(), which add to the same list.
    const auto before = panel.shown.size();
    // Neither 5 nor 0 opens a mode, so the list of shown modes must not grow.
    menu.perform(MenuAction::openMode, 5);
    menu.perform(MenuAction::openMode, 0);
    EXPECT_EQ(panel.shown.size(), before);

    // The fixture holds the menu actions and so outlives the delegate with them; an action chosen
    // late must not touch the destroyed object.
    delegate.reset();
    menu.perform(MenuAction::openSearch, 0);  // the delegate is gone: nothing happens
    EXPECT_EQ(panel.shown.size(), before);
}

TEST_F(AppDelegateTest, WithoutADesktopShortcutServiceANoticeSaysHowToShowThePalette) {
    needsDesktopShortcut = true;
    auto delegate = launch();
    // Nothing can be added for the user here, so the notice explains how to bind the command by
    // hand in the desktop's keyboard settings.
    EXPECT_EQ(desktopBodies(), std::vector<std::string>{"此 Wayland 桌面未提供全局快捷键服务；请在桌面的键盘设置里为命令 "
                                                        "lomantis 绑定一个快捷键，按下即可打开搜索。"});
    EXPECT_EQ(model.startedAfterNotices, 1u);
}

// GNOME: the notice offers the General page's switch, and says nothing once
// the shortcut is in GNOME's settings.
TEST_F(AppDelegateTest, WhereLomantisCanAddTheDesktopShortcutTheNoticeOffersIt) {
    needsDesktopShortcut = true;
    // This flag changes the advice: the notice offers the switch in the settings, where without it
    // the user is told to bind the command by hand.
    canAddDesktopShortcut = true;
    auto delegate = launch();
    EXPECT_EQ(desktopBodies(), std::vector<std::string>{
                                   "此 GNOME 桌面未提供全局快捷键服务；打开岚衡设置的“通用”页，开启“在 GNOME 键盘设置中"
                                   "添加快捷键”，岚衡会把 Alt+Space 添加为 GNOME 的键盘快捷键，按下即可打开搜索。在那之前，"
                                   "再次启动 lomantis 即可打开搜索。"});
}

TEST_F(AppDelegateTest, OnceTheDesktopShortcutIsAddedNoNoticeAsksForIt) {
    needsDesktopShortcut = true;
    canAddDesktopShortcut = true;
    // The other two flags are the same as for the notice that offers the switch; this one alone
    // silences it.
    desktopShortcutAdded = true;
    auto delegate = launch();
    EXPECT_TRUE(desktopBodies().empty());
}

TEST_F(AppDelegateTest, AKeyRefusedAfterTheFactIsReportedAndCanBeAppliedAgain) {
    auto delegate = launch();
    // Both identifiers are read before any refusal, because a refused key leaves its manager
    // unregistered and the optional is dereferenced here without a check.
    const std::uint32_t palette = delegate->hotKeyManager()->currentIdentifier()->identifier;
    const std::uint32_t screenshot = delegate->screenshotHotKeyManager()->currentIdentifier()->identifier;
    delegate->hotKeyRefusedLater(screenshot);
    delegate->hotKeyRefusedLater(palette);
    delegate->hotKeyRefusedLater(palette);  // no manager holds it any more
    // Only the desktop's shortcut service refuses after the fact: the desktop did not bind them.
    EXPECT_EQ(desktopBodies(), (std::vector<std::string>{
                                 "桌面没有为岚衡绑定截图快捷键 Super+Shift+S（它可能已分配给桌面的其他功能）；"
                                 "可在桌面的快捷键设置里为岚衡另设按键，或使用搜索窗口右上角的相机按钮。",
                                 "桌面没有为岚衡绑定 Alt+Space（它可能已分配给桌面的其他功能）；可在桌面的快捷键设置里"
                                 "为岚衡另设按键。在那之前，再次启动 lomantis 即可打开搜索。",
                             }));
    // The settings line gives the same cause as the notice in a shorter form, without the advice
    // to start the program again.
    EXPECT_EQ(paletteKeys.statusMessage(), "Alt+Space 已保存，但桌面没有绑定它；可在桌面的快捷键设置里为岚衡另设按键。");
    EXPECT_TRUE(paletteKeys.hasRegistrationError());
    EXPECT_TRUE(screenshotKeys.hasRegistrationError());
    // The manager itself stays after a refusal, with no key registered, which is why the same key
    // can be applied again below.
    EXPECT_FALSE(delegate->hotKeyManager()->isRegistered());
    EXPECT_TRUE(engine.registered.empty());

    // Applying the same key again tries it anew.
    EXPECT_TRUE(paletteKeys.apply(HotKeyConfiguration::paletteDefault()));
    EXPECT_FALSE(paletteKeys.hasRegistrationError());
    ASSERT_TRUE(engine.press(HotKeyConfiguration::paletteDefault()));
    main.runUntilIdle();
    EXPECT_TRUE(panel.visible);
}

TEST_F(AppDelegateTest, ADesktopWithoutATraySaysHowToReachThePalette) {
    hasTray = false;
    // The palette key was registered in this launch, so the notice can name Alt+Space as a way in.
    auto delegate = launch();
    EXPECT_EQ(desktopBodies(), std::vector<std::string>{
                                   "此桌面没有系统托盘，Lomantis 的菜单无法显示；按 Alt+Space 或再次启动 lomantis 即可打开搜索。"});
}

// KDE Plasma: both keys go to the desktop in one batch; its runner keeps
// Alt+Space, so the notices name no key to press.
TEST_F(AppDelegateTest, KeysGoToTheDesktopInOneBatchAndAnUnboundPaletteKeyIsNotOfferedToPress) {
    hasTray = false;
    // A key in notBound is accepted with the batch and refused afterwards through lateRefusal,
    // whereas one in taken is refused at registration.
    engine.notBound = {HotKeyConfiguration::paletteDefault()};
    // The lambda reads launched when it is called; at this point the pointer is still null.
    engine.lateRefusal = [this](std::uint32_t identifier) { launched->hotKeyRefusedLater(identifier); };
    auto delegate = launch();
    EXPECT_EQ(engine.batches, 1);
    EXPECT_EQ(engine.registered.size(), 1u);  // the screenshot key
    // The refusal is handled before the tray notice is worded. With the palette key in use that
    // notice would begin its advice with Alt+Space; here it speaks only of starting the program
    // again.
    EXPECT_EQ(desktopBodies(), (std::vector<std::string>{
                                   "桌面没有为岚衡绑定 Alt+Space（它可能已分配给桌面的其他功能）；可在桌面的快捷键设置里"
                                   "为岚衡另设按键。在那之前，再次启动 lomantis 即可打开搜索。",
                                   "此桌面没有系统托盘，Lomantis 的菜单无法显示；再次启动 lomantis 即可打开搜索。",
                               }));
}

TEST_F(AppDelegateTest, NoticesFollowThePaletteAndAreToldOnce) {
    // Shown: the notice line. Hidden: the desktop. Neither: waits for the palette.
    desktop.available = false;
    engine.taken = {HotKeyConfiguration::screenshotDefault()};
    auto delegate = launch();
    main.runUntilIdle();  // the desktop's refusal comes back as a job
    EXPECT_TRUE(desktop.sent.empty());
    EXPECT_TRUE(model.notices.empty()) << "never inside a hidden palette";
    ASSERT_EQ(notices.waiting().size(), 1u);
    // Opening the palette through the menu hands it the waiting notice and empties the list.
    menu.perform(MenuAction::openSearch, 0);
    EXPECT_EQ(model.notices, std::vector<std::string>{"截图快捷键 Super+Shift+S 注册失败，可使用搜索窗口右上角的相机按钮。"});
    EXPECT_TRUE(notices.waiting().empty());

    notices.report("disk", "磁盘已满");
    // Same id and same text with the palette open: the first report reaches the notice line and
    // the second adds nothing. The total of 2 is the screenshot notice plus one about the disk.
    notices.report("disk", "磁盘已满");
    EXPECT_EQ(model.notices.back(), "磁盘已满");
    EXPECT_EQ(model.notices.size(), 2u) << "a failure is told once";
}

// A notice is put into the interface language when it is shown: on the
// desktop at once, in the palette when it waited for it.
TEST_F(AppDelegateTest, NoticesSpeakTheLanguageOfTheMomentTheyAreShown) {
    localization.setLanguage(AppLanguage::en);
    engine.taken = {HotKeyConfiguration::paletteDefault(), HotKeyConfiguration::screenshotDefault()};
    auto delegate = launch();
    // The key's name is put into the English sentence, so Super+Shift+S stands where the table has
    // %@.
    EXPECT_EQ(desktopBodies(), (std::vector<std::string>{"The screenshot shortcut Super+Shift+S couldn't be registered.",
                                                         "Alt+Space was saved, but it is taken."}));
    delegate.reset();

    desktop.available = false;
    hasTray = false;
    engine.taken.clear();
    localization.setLanguage(AppLanguage::zhHans);
    // launch() is tied to the fixture's notices, so the delegate that uses this separate
    // ShellNotices is built by hand.
    ShellNotices waiting{panel, model, &desktop, "Lomantis", main, &localization};
    delegate = std::make_unique<AppDelegate>(
        AppDelegate::Parts{defaults, localization, main, engine, model, paletteKeys, screenshotKeys, panel, capture,
                           nullptr, &waiting},
        AppDelegate::Hooks{.arguments = {"lomantis"}, .hasTray = false});
    delegate->applicationDidFinishLaunching();
    main.runUntilIdle();
    ASSERT_EQ(waiting.waiting().size(), 1u);
    // The language changes after the notice was raised and before it is shown. The English text at
    // the end means that the translation is made on showing, not on reporting.
    localization.setLanguage(AppLanguage::en);
    delegate->reopen();
    EXPECT_EQ(model.notices, std::vector<std::string>{"No tray: press Alt+Space."});
}

TEST_F(AppDelegateTest, ARefusalThatComesOnceThePaletteIsOpenShowsInIt) {
    // The desktop is not waited for: the palette may open before it answers.
    desktop.available = false;
    notices.report("disk", "磁盘已满");
    // The flag is set directly, without paletteDidShow(), so the notices have to find the palette
    // open by themselves when the desktop's answer arrives.
    panel.visible = true;
    EXPECT_TRUE(model.notices.empty());
    // The desktop's failure comes back as a job here; until then the notice is in neither place.
    main.runUntilIdle();
    EXPECT_EQ(model.notices, std::vector<std::string>{"磁盘已满"});
    EXPECT_TRUE(notices.waiting().empty());
}

TEST_F(AppDelegateTest, ARefusalThatComesWhileAQueryIsTypedWaitsForTheNextOpening) {
    // Its strip would push down the rows the user is reading.
    desktop.available = false;
    notices.report("disk", "磁盘已满");
    panel.visible = true;
    // An open palette alone would be enough for the notice to appear; the typed query is what
    // holds it back.
    model.typedQuery = true;
    main.runUntilIdle();
    EXPECT_TRUE(model.notices.empty());
    EXPECT_EQ(notices.waiting(), std::vector<std::string>{"磁盘已满"});
    // typedQuery is still true, so an opening delivers what waits whether or not a query is there.
    notices.paletteDidShow();
    EXPECT_EQ(model.notices, std::vector<std::string>{"磁盘已满"});
}

TEST_F(AppDelegateTest, TheOnboardingStepThatAsksForTheKeyTakesItsPress) {
    // The window claims one press and leaves the following ones to the palette.
    onboardingTakesKey = 1;
    auto delegate = launch();
    ASSERT_TRUE(engine.press(HotKeyConfiguration::paletteDefault()));
    main.runUntilIdle();
    EXPECT_FALSE(panel.visible) << "the onboarding window moved on instead";
    EXPECT_EQ(onboardingTakesKey, 0);
    ASSERT_TRUE(engine.press(HotKeyConfiguration::paletteDefault()));
    main.runUntilIdle();
    EXPECT_TRUE(panel.visible) << "on later steps the key shows the palette";
}

// A palette key that is not in use: each desktop path names one cause, the
// same in the palette's footer, the notice and the settings' status line, in
// Chinese and in English (the installed table). A key another X client
// holds; a key the KDE portal accepted for its batch and then left unbound;
// GNOME under Wayland, where the X server's grabs reach no Wayland window
// (its X server refuses them, as Mutter holds the keys) and only GNOME's own
// shortcut can run the program. There, once that shortcut is added, the key
// and a changed key are in use, and no surface speaks of a refusal.
TEST(PaletteKeyCause, EachDesktopPathGivesOneCauseInFooterNoticeAndSettings) {
    enum class Path { x11Taken, kdeNotBound, gnomeWithoutShortcut, gnomeWithShortcut };
    // A plain enum, so that its values serve as row numbers in markers and as loop bounds. The
    // rows there must keep this order, and none comes last because it has no row.
    enum Cause { taken, notBound, noService, none };
    // What each cause says, in Chinese and in English.
    const std::array<std::array<const char*, 2>, 3> markers = {{
        {"占用", "the system or another app"},
        {"桌面没有", "didn't bind"},
        {"未提供全局快捷键服务", "no global shortcut service"},
    }};
    struct Case {
        Path path;
        Cause cause;
    };
    const Case cases[] = {{Path::x11Taken, taken},
                          {Path::kdeNotBound, notBound},
                          {Path::gnomeWithoutShortcut, noService},
                          {Path::gnomeWithShortcut, none}};
    // The installed English table is used in place of a small one made for the test, so a
    // translation that loses its marker phrase fails here.
    const auto english = std::make_shared<StringTable>(
        StringTable::loadFolder(std::filesystem::path(TAVRIN_RESOURCE_DIR) / "i18n" / "en").table);
    // The two flags are displayed as Ctrl and Alt, which gives the Ctrl+Alt+K expected further
    // down.
    const HotKeyConfiguration changed{40, HotKeyConfiguration::commandFlag | HotKeyConfiguration::optionFlag, "K"};
    for (const Case& c : cases) {
        for (const AppLanguage language : {AppLanguage::zhHans, AppLanguage::en}) {
            const auto lang = language == AppLanguage::en ? 1u : 0u;
            SCOPED_TRACE(::testing::Message() << "path " << static_cast<int>(c.path) << ", language " << lang);
            testing::FakePreferences defaults;
            // Marks the onboarding as completed, since no hook for its window is given below.
            defaults.setBoolean("hasCompletedOnboarding", true);
            AppLocalization localization(defaults, english);
            localization.setLanguage(language);
            ManualExecutor main;
            testing::FakeHotKeyEngine engine;
            FakeModel model;
            FakePanel panel;
            FakeCapture capture;
            testing::RecordingNotifications desktop;
            ShellNotices notices{panel, model, &desktop, "Lomantis", main, &localization};
            HotKeySettingsStore paletteKeys{defaults, "globalHotKey.v1", HotKeyConfiguration::paletteDefault()};
            HotKeySettingsStore screenshotKeys{defaults, "screenshotHotKey.v1", HotKeyConfiguration::screenshotDefault()};
            const bool gnome = c.path == Path::gnomeWithoutShortcut || c.path == Path::gnomeWithShortcut;
            bool shortcutAdded = c.path == Path::gnomeWithShortcut;
            AppDelegate* launched = nullptr;
            // The changed key is refused as well, so when the GNOME path with its shortcut reports
            // that key in use, this cannot come from the engine having accepted it.
            if (c.path == Path::x11Taken || gnome) engine.taken = {HotKeyConfiguration::paletteDefault(), changed};
            if (c.path == Path::kdeNotBound) {
                engine.notBound = {HotKeyConfiguration::paletteDefault()};
                // Captures the pointer by reference because the delegate is created further down;
                // a copy would stay null.
                engine.lateRefusal = [&launched](std::uint32_t identifier) { launched->hotKeyRefusedLater(identifier); };
            }
            // desktopShortcutAdded passes on the state at launch, while the function
            // desktopShortcutIsAdded reads the variable each time it is called.
            AppDelegate delegate(
                AppDelegate::Parts{defaults, localization, main, engine, model, paletteKeys, screenshotKeys, panel,
                                   capture, nullptr, &notices},
                AppDelegate::Hooks{.arguments = {"lomantis"},
                                   .hotKeysNeedDesktopShortcut = gnome,
                                   .canAddDesktopShortcut = gnome,
                                   .desktopShortcutAdded = shortcutAdded,
                                   .desktopShortcutIsAdded = [&shortcutAdded] { return shortcutAdded; }});
            // Has to come before the launch step, during which the engine may already refuse the
            // key through lateRefusal.
            launched = &delegate;
            delegate.applicationDidFinishLaunching();
            main.runUntilIdle();
            // GNOME with its shortcut: a changed key is rewritten there and in use.
            if (c.path == Path::gnomeWithShortcut) {
                EXPECT_TRUE(paletteKeys.apply(changed));
            }

            PanelViewState view;
            // The three texts are gathered by separate routes: the footer through the view state
            // and its presentation map, the notice from what the desktop was sent, the settings
            // line from the store's status.
            describePaletteHotKey(view, paletteKeys);
            const std::string footer =
                panelPresentationMap(view, localization, false)["footer"].toMap()["hotKey"].toString().toStdString();
            std::string told;
            for (const auto& [summary, body] : desktop.sent) told += body + "\n";
            // The store keeps its message in the source language, so it is translated here for
            // display. No message becomes an empty text, which contains no marker.
            const std::string settings = localization.localizedComposite(paletteKeys.statusMessage().value_or(""));
            const std::pair<const char*, const std::string*> surfaces[] = {
                {"footer", &footer}, {"notice", &told}, {"settings", &settings}};
            for (const auto& [surface, text] : surfaces) {
                for (int cause = taken; cause <= noService; ++cause) {
                    const bool says = text->find(markers[std::size_t(cause)][lang]) != std::string::npos;
                    // Each surface must carry the marker of its own cause and neither of the
                    // others. For kdeNotBound in English, "didn't bind" has to be found while "the
                    // system or another app" and "no global shortcut service" must not be. For
                    // none, whose value is 3, the loop over 0 to 2 expects no marker at all.
                    EXPECT_EQ(says, cause == c.cause) << surface << " says: " << *text;
                }
            }
            EXPECT_EQ(paletteKeys.hasRegistrationError(), c.cause != none);
            if (c.cause == none) {
                EXPECT_EQ(footer, localization.language() == AppLanguage::en ? "Ctrl+Alt+K to open"
                                                                              : "Ctrl+Alt+K 唤起");
                // Expected in Chinese for both languages, because the store holds the source text
                // and leaves translation to whoever displays it.
                EXPECT_EQ(paletteKeys.statusMessage(), "快捷键已更新为 Ctrl+Alt+K。");
            }
        }
    }
}

}  // namespace
}  // namespace tavrin
