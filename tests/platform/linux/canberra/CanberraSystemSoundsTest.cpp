// Event sounds played on a real sound server: the private PulseAudio of
// scripts/with-peers.sh (a null sink, PULSE_SERVER), with the freedesktop
// sound theme installed. Without a server every sound is unavailable, and
// a server that is started later is found on the next sound.

#include "platform/linux/canberra/CanberraSystemSounds.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace tavrin::platform {
namespace {

using Played = SystemSounds::Played;

class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(CanberraSystemSounds, PlaysTheThemesSoundsOnTheSoundServer) {
    ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr) << "run under scripts/with-peers.sh";
    auto sounds = CanberraSystemSounds::create("Lomantis tests", "pulse");
    ASSERT_TRUE(sounds);
    EXPECT_EQ(sounds->play(SystemSound::screenshotCopied), Played::played);
    EXPECT_EQ(sounds->play(SystemSound::limitReached), Played::played);
    EXPECT_EQ(sounds->play("lomantis-no-such-sound", "missing"), Played::noSuchSound);
}

TEST(CanberraSystemSounds, WithoutASoundServerNothingPlaysUntilOneIsThere) {
    ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr) << "run under scripts/with-peers.sh";
    const std::string server = std::getenv("PULSE_SERVER");
    std::unique_ptr<CanberraSystemSounds> sounds;
    {
        const ScopedEnvironment nowhere("PULSE_SERVER", "unix:/nonexistent/lomantis/pulse");
        sounds = CanberraSystemSounds::create("Lomantis tests", "pulse");
        ASSERT_TRUE(sounds);
        EXPECT_EQ(sounds->play(SystemSound::screenshotCopied), Played::unavailable);
        EXPECT_EQ(sounds->play(SystemSound::screenshotCopied), Played::unavailable);
    }
    EXPECT_EQ(sounds->play(SystemSound::screenshotCopied), Played::played);
}

}  // namespace
}  // namespace tavrin::platform
