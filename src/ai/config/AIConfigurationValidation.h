#pragma once
// The two checks every configuration passes before anything is sent to a
// model.
//
// `validatedEndpointURL`: the trimmed endpoint must parse as an absolute URL
// with a scheme and a non-empty host, without user, password, fragment or
// any query; its decoded path, lower-cased, must not contain "api_key",
// "apikey", "api-key", "token", "secret", "password" or "credential"; an
// Ollama endpoint must use http or https to localhost, 127.0.0.1 or ::1,
// every other kind https; and the path must end with "/chat/completions"
// (case-sensitive; a trailing slash is allowed and kept). The port is free.
//
// `validate`: the endpoint check, then a trimmed model name of 1 to 256
// user-perceived characters.
//
// Both throw only `invalidConfiguration`. Pure; any thread.

#include "ai/config/AIClientError.h"
#include "ai/config/AIConfiguration.h"
#include "core/url/Url.h"

#include <expected>

namespace tavrin {

std::expected<Url, AIClientError> validatedEndpointURL(const AIConfiguration& configuration);
std::expected<void, AIClientError> validate(const AIConfiguration& configuration);

}  // namespace tavrin
