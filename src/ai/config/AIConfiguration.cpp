#include "ai/config/AIConfiguration.h"

#include <nlohmann/json.hpp>

namespace tavrin {

AIConfiguration AIConfiguration::defaults(AIProviderKind provider) {
    return {provider, std::string(defaultEndpoint(provider)), std::string(defaultModel(provider))};
}

nlohmann::json AIConfiguration::toJson() const {
    return {{"provider", toString(provider)}, {"endpoint", endpoint}, {"model", model}};
}

std::optional<AIConfiguration> AIConfiguration::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    for (const char* key : {"provider", "endpoint", "model"}) {
        const auto it = json.find(key);
        if (it == json.end() || !it->is_string()) return std::nullopt;
    }
    const auto provider = aiProviderKindFromString(json["provider"].get<std::string>());
    if (!provider) return std::nullopt;
    return AIConfiguration{*provider, json["endpoint"].get<std::string>(), json["model"].get<std::string>()};
}

}  // namespace tavrin
