#pragma once
// One provider configuration: the kind, the complete chat-completions
// address as the user typed it (requests go to exactly this address after
// the endpoint check; no path is ever appended) and the model name.
//
// Stored as {"provider", "endpoint", "model"}, all three required texts;
// a provider text that is not one of the five kinds makes the record
// unreadable. Members it does not know are ignored. Pure; any thread.

#include "ai/config/AIProviderKind.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace tavrin {

struct AIConfiguration {
    AIProviderKind provider = AIProviderKind::openAI;
    std::string endpoint;
    std::string model;

    // The kind with its default endpoint and model.
    static AIConfiguration defaults(AIProviderKind provider);

    nlohmann::json toJson() const;
    static std::optional<AIConfiguration> fromJson(const nlohmann::json& json);

    bool operator==(const AIConfiguration&) const = default;
};

}  // namespace tavrin
