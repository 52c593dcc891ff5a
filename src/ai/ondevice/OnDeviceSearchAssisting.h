#pragma once
// The on-device assistant: ranks applications against a query by sentence
// embeddings. An actor: operations hop onto its own executor.

#include "ai/ondevice/OnDeviceFileQueryInterpretation.h"
#include "ai/ondevice/OnDeviceSearchModelFiles.h"
#include "ai/ondevice/OnDeviceSearchSuggestion.h"
#include "core/async/Task.h"
#include "sources/apps/OnDeviceApplicationCandidate.h"

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace tavrin {

class OnDeviceSearchAssisting {
public:
    virtual ~OnDeviceSearchAssisting() = default;

    // Loads the model if needed and embeds the candidates. The error is a
    // Chinese description; a cancelled task ends without one.
    virtual Task<std::expected<void, std::string>> warmUp(std::vector<OnDeviceApplicationCandidate> candidates,
                                                          OnDeviceSearchModelFiles files) = 0;
    virtual Task<std::expected<std::vector<OnDeviceSearchSuggestion>, std::string>> suggestApplications(
        std::string query, std::vector<OnDeviceApplicationCandidate> candidates, OnDeviceSearchModelFiles files,
        std::size_t limit) = 0;
    // Reads `query` as a request for files of one known format; none when the
    // assistant does not take it for one. An assistant without a file model
    // declines every query.
    virtual Task<std::expected<std::optional<OnDeviceFileQueryInterpretation>, std::string>> interpretFileQuery(
        std::string, OnDeviceSearchModelFiles) {
        co_return std::optional<OnDeviceFileQueryInterpretation>{};
    }
    // Drops the loaded model, the tokenizer and the cached embeddings.
    virtual Task<void> unload() = 0;
};

}  // namespace tavrin
