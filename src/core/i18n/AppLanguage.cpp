/*
 * Converts the language choice to its stored text and back; parsing compares with toString, so
 * both directions share one spelling.
 */
#include "core/i18n/AppLanguage.h"

namespace tavrin {

std::string_view toString(AppLanguage language) {
    switch (language) {
    case AppLanguage::system: return "system";
    case AppLanguage::zhHans: return "zh-Hans";
    case AppLanguage::en: return "en";
    }
    // Reached only by a value outside the enum.
    return "system";
}

std::optional<AppLanguage> appLanguageFromString(std::string_view text) {
    for (AppLanguage language : allAppLanguages) {
        if (toString(language) == text) return language;
    }
    return std::nullopt;
}

}  // namespace tavrin
