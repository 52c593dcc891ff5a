/*
 * Feeds hand-made key events to a HotKeyRecorder and checks what it offers, what it rejects and
 * which title it shows. The fixture plays the recorder's owner: its callbacks fill shared logs,
 * and a flag decides whether an offered combination is accepted. Recording is already on when a
 * test body starts; a capture or a cancel ends it, so a test must start it again before the next
 * key counts.
 */
#include "app/HotKeyRecorder.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using Flags = HotKeyConfiguration;
constexpr std::uint64_t kCapsLock = 0x10000;

class HotKeyRecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        recorder.onCapture = [this](const HotKeyConfiguration& c) {
            offered.push_back(c);
            return accept;
        };
        recorder.onInvalid = [this](const std::string& sentence) { rejections.push_back(sentence); };
        recorder.beep = [this] { ++beeps; };
        recorder.startRecording();
    }
    HotKeyRecorder recorder;
    std::vector<HotKeyConfiguration> offered;
    std::vector<std::string> rejections;
    bool accept = true;
    int beeps = 0;
};

// Titles use the PC names of the modifiers: commandFlag reads Ctrl, controlFlag Super and
// optionFlag Alt. The key's label is shown in upper case, so "s" with control and shift gives
// "Super+Shift+S".
TEST_F(HotKeyRecorderTest, CapturedCombinationsAndTheirTitles) {
    struct Case {
        KeyEvent event;
        const char* title;
    };
    const Case cases[] = {
        {{49, Flags::optionFlag, " "}, "Alt+Space"},
        {{1, Flags::controlFlag | Flags::shiftFlag, "s"}, "Super+Shift+S"},
        {{0, Flags::commandFlag, "a"}, "Ctrl+A"},
        {{49, Flags::optionFlag | kCapsLock, " "}, "Alt+Space"},  // Caps Lock is not kept
    };
    for (const auto& c : cases) {
        recorder.startRecording();
        EXPECT_TRUE(recorder.keyDown(c.event));
        EXPECT_FALSE(recorder.isRecording());
        EXPECT_EQ(recorder.title(nullptr), c.title);
    }
    // The last event carried optionFlag and 0x10000; the stored flags must equal optionFlag alone,
    // not merely give the same title.
    EXPECT_EQ(offered.back().modifierFlagsRawValue, Flags::optionFlag);
    EXPECT_EQ(beeps, 0);
}

// Shift alone is not enough. The press still counts as handled, and the title stays the prompt for
// a new combination.
TEST_F(HotKeyRecorderTest, PressWithoutCommandOptionOrControlIsRejectedAndRecordingGoesOn) {
    EXPECT_TRUE(recorder.keyDown({0, Flags::shiftFlag, "a"}));
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_EQ(recorder.title(nullptr), "请按下新组合…");
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(rejections, std::vector<std::string>{HotKeyRecorder::kRejection});
    EXPECT_TRUE(offered.empty());
}

// Escape cancels even with commandFlag held, so it is never offered as a combination.
TEST_F(HotKeyRecorderTest, EscapeFocusLossAndRefusalEndWithoutAChange) {
    for (auto flags : {std::uint64_t{0}, Flags::commandFlag}) {
        recorder.startRecording();
        recorder.keyDown({HotKeyRecorder::kEscapeKeyCode, flags, "\x1b"});
        EXPECT_FALSE(recorder.isRecording());
    }
    recorder.startRecording();
    recorder.focusLost();
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_TRUE(offered.empty());
    EXPECT_EQ(beeps, 0);

    accept = false;
    recorder.startRecording();
    recorder.keyDown({40, Flags::optionFlag, "k"});
    // Nothing was offered before, so this single entry is the refused one: the owner is asked
    // first, and its answer decides whether the key changes.
    EXPECT_EQ(offered.size(), 1u);
    EXPECT_EQ(recorder.title(nullptr), "Alt+Space");  // the owner refused: the previous key stays
}

// A key-up can capture too, but one without a usable modifier is passed over silently and
// recording goes on.
TEST_F(HotKeyRecorderTest, UpdatesWhileRecordingAreIgnoredAndKeyUpFinishes) {
    recorder.setConfiguration({40, Flags::optionFlag, "K"});
    EXPECT_EQ(recorder.configuration(), HotKeyConfiguration::paletteDefault());
    recorder.keyUp({0, Flags::shiftFlag, "a"});  // no beep through key-up
    EXPECT_TRUE(recorder.isRecording());
    recorder.keyUp({0, Flags::commandFlag, "a"});
    EXPECT_EQ(recorder.title(nullptr), "Ctrl+A");
    EXPECT_EQ(beeps, 0);
}

}  // namespace
}  // namespace tavrin
