#pragma once
// A named configuration the user keeps; `id` is fixed when the profile is
// created. Stored as {"id" (UUID text), "name", "configuration"}, all
// required; members it does not know are ignored. Pure; any thread.

#include "ai/config/AIConfiguration.h"
#include "core/base/Uuid.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace tavrin {

class AppLocalization;

struct AIProfile {
    Uuid id;
    std::string name;
    AIConfiguration configuration;

    nlohmann::json toJson() const;
    static std::optional<AIProfile> fromJson(const nlohmann::json& json);

    bool operator==(const AIProfile&) const = default;

    // The names the program gives the profiles it creates: the first one,
    // the one migrated from the older single configuration, and a new one
    // ("配置 " + a number). Stored as they are, in Chinese.
    static constexpr std::string_view defaultName = "默认配置";
    static constexpr std::string_view migratedName = "原有配置";
    static std::string newProfileName(std::size_t number);

    // The name the interface shows for a stored name: one of the program's
    // own names above in the interface language ("默认配置" reads "Default
    // Profile" in English), any other name as the user gave it. Main thread
    // (the localisation's).
    static std::string displayName(std::string_view storedName, const AppLocalization& localization);
};

}  // namespace tavrin
