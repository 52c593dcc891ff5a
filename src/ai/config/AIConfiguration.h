#pragma once
// The active AI target: provider, endpoint and model name.

#include "ai/config/AIProviderKind.h"

#include <string>

namespace tavrin {

struct AIConfiguration {
    AIProviderKind provider = AIProviderKind::openAI;
    std::string endpoint;
    std::string model;

    bool operator==(const AIConfiguration&) const = default;
};

}  // namespace tavrin
