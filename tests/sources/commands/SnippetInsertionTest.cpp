// Pasting a snippet into the program in front, against stand-in effects on
// a virtual clock: each failed step says why, in order, and a text field
// that gains the keyboard late is still reached.

#include "sources/commands/FrontApplicationSnippetInsertion.h"

#include "core/async/ManualExecutor.h"
#include "core/async/Spawn.h"
#include "core/async/VirtualClock.h"
#include "support/workspace/FakeAccessibleMenus.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

// Runs a snippet insertion to its end against fakes and checks the message it returns, whether the
// clipboard was written and how long it waited. Fixture ties each effect to a field or a fake that
// a test changes beforehand; run() then alternates between draining the executor and moving the
// virtual clock. One test breaks a single step per case, the other delays the text focus and
// counts the checks.
constexpr std::int32_t self = 100;
constexpr std::int32_t editor = 200;

// The effects capture this and read the fields when they are called, so a test may change them
// after construction, but a copied Fixture would still act on the old one. The insertion is
// declared last because it is built from the clock, which in turn needs main.
struct Fixture {
    ManualExecutor main;
    VirtualClock clock{main};
    testing::FakeAccessibleMenus accessibility;
    testing::FakeFrontApplication front;
    std::optional<std::int32_t> target = editor;
    std::optional<std::string> clipboard;
    bool clipboardRefuses = false;
    bool pasteRefused = false;
    int pastes = 0;
    FrontApplicationSnippetInsertion insertion{
        clock,
        {.targetApplicationProvider = [this] { return target; },
         .isRunning = [this](std::int32_t pid) { return front.isRunning(pid); },
         .accessibilityStatus = [this] { return accessibility.isEnabled(); },
         .pasteboardWriter = [this](const std::string& text) {
             // A refusal returns before the text is stored, so an empty clipboard proves that
             // nothing was written.
             if (clipboardRefuses) return false;
             clipboard = text;
             return true;
         },
         .pasteEventPoster = [this] {
             ++pastes;
             return !pasteRefused;
         },
         .activateApplication = [this](std::int32_t pid) { return front.activate(pid); },
         .focusedElementSupportsText = [this](std::int32_t pid) { return accessibility.focusedElementAcceptsText(pid); },
         .frontmostProcessIdentifier = [this] { return front.frontmostProcessIdentifier(); },
         .currentProcessIdentifier = self}};

    Fixture() {
        // Both processes run but the editor is not in front, so the insertion has to activate it
        // first.
        front.running = {self, editor};
        front.front = self;
        accessibility.textFocused = {editor};
    }

    // Runs the insertion, moving the virtual clock on in 10 ms steps.
    std::optional<std::string> run() {
        // The outer optional tells whether the coroutine finished; the inner one is its result,
        // where nullopt means success.
        std::optional<std::optional<std::string>> outcome;
        // The lambda takes parameters instead of captures: parameters live in the coroutine frame,
        // while captures would go with the temporary lambda.
        spawn(main, [](FrontApplicationSnippetInsertion& insertion, auto* out) -> Task<> {
            *out = co_await insertion.insert("此致\n敬礼");
        }(insertion, &outcome));
        // Bounded at 200 steps, 2 s of virtual time. The clock stands still once there is an
        // outcome, so measured waits are not padded.
        for (int step = 0; step < 200 && !outcome; ++step) {
            main.runUntilIdle();
            if (!outcome) clock.advance(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(outcome.has_value());
        return outcome.value_or(std::string("did not finish"));
    }
};

TEST(SnippetInsertion, EachStepThatFailsSaysWhy) {
    struct Case {
        const char* name;
        std::function<void(Fixture&)> prepare;
        std::optional<std::string> expected;
        // True just for the full run and the refused paste: the write comes after the target,
        // activation and focus checks, so an earlier failure leaves the clipboard alone.
        bool clipboardWritten;
    };
    const Case cases[] = {
        {"pasted", [](Fixture&) {}, std::nullopt, true},
        {"no access", [](Fixture& f) { f.accessibility.enabled = false; },
         "未获得辅助功能权限，片段已复制；可开启桌面的辅助功能后再插入。", false},
        {"the palette itself", [](Fixture& f) { f.target = self; }, "没有可插入的目标应用，片段已复制。", false},
        {"no target", [](Fixture& f) { f.target = std::nullopt; }, "没有可插入的目标应用，片段已复制。", false},
        {"target ended", [](Fixture& f) { f.front.running.erase(editor); }, "没有可插入的目标应用，片段已复制。", false},
        {"activation refused", [](Fixture& f) { f.front.activates = false; }, "无法激活目标应用，片段已复制。", false},
        {"no text field", [](Fixture& f) { f.accessibility.textFocusAfterChecks = -1; },
         "目标应用当前没有可编辑输入框，片段已复制。", false},
        {"another program came to the front", [](Fixture& f) { f.front.frontAfterActivation = false; },
         "目标应用没有到前台，片段已复制。", false},
        {"clipboard refused", [](Fixture& f) { f.clipboardRefuses = true; }, "无法写入剪贴板，片段未插入。", false},
        {"paste refused", [](Fixture& f) { f.pasteRefused = true; }, "无法发送粘贴操作，片段已复制。", true},
    };
    for (const auto& c : cases) {
        Fixture f;
        c.prepare(f);
        EXPECT_EQ(f.run(), c.expected) << c.name;
        EXPECT_EQ(f.clipboard.has_value(), c.clipboardWritten) << c.name;
        if (c.clipboardWritten) {
            EXPECT_EQ(f.clipboard, "此致\n敬礼") << c.name;
        }
    }
}

TEST(SnippetInsertion, WaitsForATextFieldThatGainsTheKeyboardLate) {
    // The first number is how many focus checks fail before one succeeds. With 5 the sixth check
    // succeeds; with 6 the insertion gives up after its sixth check, hence the min(failing + 1, 6)
    // below.
    for (const auto& [failing, reached] : {std::pair{0, true}, std::pair{3, true}, std::pair{5, true}, std::pair{6, false}}) {
        Fixture f;
        f.accessibility.textFocusAfterChecks = failing;
        const auto start = f.clock.now();
        const auto outcome = f.run();
        EXPECT_EQ(!outcome.has_value(), reached) << failing;
        EXPECT_EQ(f.accessibility.focusChecks, std::min(failing + 1, 6)) << failing;
        if (reached) {
            const auto waited = f.clock.now() - start;
            // A lower bound: 120 ms when the first check succeeds, and 120 + 80 * 5 = 520 ms when
            // five fail.
            EXPECT_GE(waited, std::chrono::milliseconds(120 + 80 * failing)) << failing;
        }
    }
}

}  // namespace
}  // namespace tavrin
