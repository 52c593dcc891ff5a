#pragma once
// The interface language the user chose. Stored as text under "appLanguage";
// `system` follows the desktop's locale settings.

#include <array>
#include <optional>
#include <string_view>

namespace tavrin {

enum class AppLanguage { system, zhHans, en };

inline constexpr std::array<AppLanguage, 3> allAppLanguages{
    AppLanguage::system, AppLanguage::zhHans, AppLanguage::en};

// "system", "zh-Hans" or "en".
std::string_view toString(AppLanguage language);
// Exactly one of the three stored texts; anything else is nothing.
std::optional<AppLanguage> appLanguageFromString(std::string_view text);

}  // namespace tavrin
