/*
 * Gives each settings page a fixed text that matches its enumerator.
 */
#include "model/shell/SettingsSection.h"

namespace tavrin {

std::string_view toString(SettingsSection section) {
    switch (section) {
    case SettingsSection::general: return "general";
    case SettingsSection::search: return "search";
    case SettingsSection::shortcuts: return "shortcuts";
    case SettingsSection::diagnostics: return "diagnostics";
    case SettingsSection::web: return "web";
    case SettingsSection::ai: return "ai";
    case SettingsSection::aiUnderstanding: return "aiUnderstanding";
    case SettingsSection::privacy: return "privacy";
    case SettingsSection::about: return "about";
    }
    // Reached only by a value outside the enumerators; leaving out a `default` lets compilers warn
    // about an unhandled page.
    return "general";
}

}  // namespace tavrin
