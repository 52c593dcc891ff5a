#pragma once
// The pages of the settings window.

#include <string_view>

namespace tavrin {

enum class SettingsSection {
    general,
    search,
    shortcuts,
    diagnostics,
    web,
    ai,
    aiUnderstanding,
    privacy,
    about,
};

std::string_view toString(SettingsSection section);

}  // namespace tavrin
