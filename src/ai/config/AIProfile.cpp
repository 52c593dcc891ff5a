#include "ai/config/AIProfile.h"

#include <nlohmann/json.hpp>

namespace tavrin {

nlohmann::json AIProfile::toJson() const {
    return {{"id", id.toString()}, {"name", name}, {"configuration", configuration.toJson()}};
}

std::optional<AIProfile> AIProfile::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    const auto id = json.find("id");
    const auto name = json.find("name");
    const auto configuration = json.find("configuration");
    if (id == json.end() || name == json.end() || configuration == json.end()) return std::nullopt;
    if (!id->is_string() || !name->is_string()) return std::nullopt;
    auto uuid = Uuid::fromString(id->get<std::string>());
    auto decoded = AIConfiguration::fromJson(*configuration);
    if (!uuid || !decoded) return std::nullopt;
    return AIProfile{*uuid, name->get<std::string>(), std::move(*decoded)};
}

}  // namespace tavrin
