#pragma once
// A named configuration the user keeps; `id` is fixed when the profile is
// created. Stored as {"id" (UUID text), "name", "configuration"}, all
// required; members it does not know are ignored. Pure; any thread.

#include "ai/config/AIConfiguration.h"
#include "core/base/Uuid.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace tavrin {

struct AIProfile {
    Uuid id;
    std::string name;
    AIConfiguration configuration;

    nlohmann::json toJson() const;
    static std::optional<AIProfile> fromJson(const nlohmann::json& json);

    bool operator==(const AIProfile&) const = default;
};

}  // namespace tavrin
