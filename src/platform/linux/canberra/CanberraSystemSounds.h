#pragma once
// Event sounds through libcanberra: the sound of the user's freedesktop
// sound theme (with the theme's fallbacks) played on the desktop's sound
// server. A screenshot on the clipboard is "screen-capture", the end of a
// scrolling capture's length "dialog-warning".
//
// libcanberra is loaded and its context opened on the first sound, not at
// start; when either fails, every sound answers `unavailable`. While no
// sound server runs every call answers `unavailable`, and a server started
// later is found then. Main thread.

#include "platform/workspace/SystemSounds.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin::platform {

class CanberraSystemSounds final : public SystemSounds {
public:
    // `driver`: libcanberra's output driver ("pulse", "alsa"); its own
    // choice when absent. Loads nothing yet.
    static std::unique_ptr<CanberraSystemSounds> create(std::string applicationName,
                                                        std::optional<std::string> driver = std::nullopt);
    ~CanberraSystemSounds() override;

    Played play(SystemSound sound) override;
    // A sound of the theme by its name.
    Played play(std::string_view eventId, std::string_view description);

    static std::string_view eventId(SystemSound sound);

private:
    struct Context;
    explicit CanberraSystemSounds(std::unique_ptr<Context> context);
    std::unique_ptr<Context> context_;
};

}  // namespace tavrin::platform
