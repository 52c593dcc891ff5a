/*
 * Splits a POSIX locale name into its parts and stores the combinations from most to least
 * specific; fromEnvironment picks which variable supplies the name.
 */
#include "platform/linux/xdg/LocaleNames.h"

#include <cstdlib>

namespace tavrin::platform {

LocaleNames::LocaleNames(std::string_view posixLocale) {
    if (posixLocale.empty() || posixLocale == "C" || posixLocale == "POSIX") return;
    std::string_view modifier;
    // The modifier is cut first because it follows the encoding: de_DE.UTF-8@euro gives "euro" and
    // de_DE.UTF-8, and the next cut at the dot leaves de_DE.
    if (const auto at = posixLocale.find('@'); at != std::string_view::npos) {
        modifier = posixLocale.substr(at + 1);
        posixLocale = posixLocale.substr(0, at);
    }
    posixLocale = posixLocale.substr(0, posixLocale.find('.'));
    const auto underscore = posixLocale.find('_');
    const std::string lang(posixLocale.substr(0, underscore));
    const std::string country = underscore == std::string_view::npos ? std::string() : std::string(posixLocale.substr(underscore + 1));
    if (lang.empty()) return;
    const std::string mod = modifier.empty() ? std::string() : "@" + std::string(modifier);
    if (!country.empty() && !mod.empty()) candidates_.push_back(lang + "_" + country + mod);
    if (!country.empty()) candidates_.push_back(lang + "_" + country);
    if (!mod.empty()) candidates_.push_back(lang + mod);
    candidates_.push_back(lang);
}

LocaleNames LocaleNames::fromEnvironment() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // A value of "C" still ends the search: LC_ALL=C gives no candidates even when LANG names
        // a language.
        if (value != nullptr && *value != '\0') return LocaleNames(value);
    }
    return LocaleNames();
}

}  // namespace tavrin::platform
