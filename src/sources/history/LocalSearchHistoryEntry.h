#pragma once
// One query with which the user found and opened a local result.
//
// Stored as a JSON object {"id", "query", "createdAt"}, read strictly as
// CalculationHistoryEntry is.

#include "core/base/Uuid.h"
#include "sources/history/HistoryDates.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace tavrin {

struct LocalSearchHistoryEntry {
    Uuid id;
    std::string query;  // trimmed, at most 500 characters
    HistoryTimePoint createdAt;

    static std::optional<LocalSearchHistoryEntry> fromJson(const nlohmann::json& object);

    friend bool operator==(const LocalSearchHistoryEntry&, const LocalSearchHistoryEntry&) = default;
};

nlohmann::json toJson(const LocalSearchHistoryEntry& entry);

}  // namespace tavrin
