#pragma once
// Checks an AI target before anything is sent to it: the endpoint must be a
// valid address for the provider (https, or http to this machine for a
// local Ollama; no credentials, no fragment) and the trimmed model name
// must hold 1 to 256 characters. The error is a Chinese sentence,
// localised when shown. Pure; any thread.

#include "ai/config/AIConfiguration.h"

#include <expected>
#include <string>

namespace tavrin {

std::expected<void, std::string> validate(const AIConfiguration& configuration);

}  // namespace tavrin
