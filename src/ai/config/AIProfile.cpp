/*
 * Names profiles and converts them to and from JSON. Generated names are stored in one fixed
 * Chinese form; `displayName` recognises that form and translates it when shown, so the stored
 * text need not change with the language. Any other name is shown exactly as stored.
 */
#include "ai/config/AIProfile.h"

#include "core/i18n/AppLocalization.h"
#include "core/i18n/PlaceholderFormat.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>

namespace tavrin {

namespace {

constexpr std::string_view newProfilePrefix = "配置 ";
// The table's entry for a new profile's name; the number takes the place.
constexpr std::string_view newProfileFormat = "配置 %@";

}  // namespace

// Must start with the same prefix that `displayName` looks for, or generated names would no longer
// be translated.
std::string AIProfile::newProfileName(std::size_t number) {
    return std::string(newProfilePrefix) + std::to_string(number);
}

std::string AIProfile::displayName(std::string_view storedName, const AppLocalization& localization) {
    if (storedName == defaultName || storedName == migratedName) return localization.localized(storedName);
    if (storedName.starts_with(newProfilePrefix)) {
        const std::string_view number = storedName.substr(newProfilePrefix.size());
        // `std::to_string` writes no leading zero, so "配置 3" counts as generated while "配置 03"
        // stays as typed. The emptiness test must precede `front()`. The digits remain text, so a
        // long number cannot overflow.
        const bool digits = !number.empty() && number.front() != '0' &&
                            std::ranges::all_of(number, [](char c) { return c >= '0' && c <= '9'; });
        if (digits) {
            return formatPlaceholders(localization.localized(newProfileFormat), std::array{std::string(number)});
        }
    }
    return std::string(storedName);
}

nlohmann::json AIProfile::toJson() const {
    return {{"id", id.toString()}, {"name", name}, {"configuration", configuration.toJson()}};
}

std::optional<AIProfile> AIProfile::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    const auto id = json.find("id");
    const auto name = json.find("name");
    const auto configuration = json.find("configuration");
    if (id == json.end() || name == json.end() || configuration == json.end()) return std::nullopt;
    // Checked before `get<std::string>()`, which throws on another JSON type; a malformed entry
    // thus yields nothing instead of an exception.
    if (!id->is_string() || !name->is_string()) return std::nullopt;
    auto uuid = Uuid::fromString(id->get<std::string>());
    auto decoded = AIConfiguration::fromJson(*configuration);
    if (!uuid || !decoded) return std::nullopt;
    return AIProfile{*uuid, name->get<std::string>(), std::move(*decoded)};
}

}  // namespace tavrin
