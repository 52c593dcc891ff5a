#pragma once
// The desktop's event sounds: a short named sound from the user's sound
// theme, played through the desktop's sound server, for events such as a
// screenshot reaching the clipboard.
//
// Main thread. `play` returns at once; the sound plays on by itself.

namespace tavrin::platform {

enum class SystemSound {
    screenshotCopied,  // a screenshot is on the clipboard
    limitReached,      // a scrolling capture takes no more
};

class SystemSounds {
public:
    enum class Played {
        played,
        disabled,     // the user has switched event sounds off
        noSuchSound,  // the sound theme has no such sound
        unavailable,  // no sound server, or it refused
    };

    virtual ~SystemSounds() = default;
    virtual Played play(SystemSound sound) = 0;
};

}  // namespace tavrin::platform
