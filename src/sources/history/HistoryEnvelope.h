#pragma once
// The plaintext of a history file: {"schemaVersion": 1, "entries": [...]},
// compact UTF-8 JSON with forward slashes escaped ("\/"), entries newest
// first. Key order carries no meaning. Pure; any thread.

#include "core/base/Bytes.h"
#include "sources/history/HistoryFailure.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <span>

namespace tavrin {

inline constexpr int kHistorySchemaVersion = 1;

// `entries` is the JSON array of the entries.
Bytes encodeHistoryEnvelope(nlohmann::json entries);

// The "entries" array of a version-1 envelope. Text that is not a JSON
// object with an integer "schemaVersion" and an "entries" array is a
// HistoryDecodingError; any other version is `unsupportedSchema`.
std::expected<nlohmann::json, HistoryFailure> decodeHistoryEnvelope(std::span<const std::uint8_t> plaintext);

}  // namespace tavrin
