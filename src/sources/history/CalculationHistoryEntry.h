#pragma once
// One calculation the user took over from the palette.
//
// Stored as a JSON object {"id", "query", "expression", "result", "kind",
// "createdAt"}: the identifier in upper-case 8-4-4-4-12 form, the kind by its
// case name, the date as seconds since 2001-01-01 UTC. Reading is strict: a
// missing member, a value of the wrong type, an unknown kind or an invalid
// identifier rejects the entry (other members are ignored).

#include "core/base/Uuid.h"
#include "sources/calculator/CalculationKind.h"
#include "sources/history/HistoryDates.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace tavrin {

struct CalculationHistoryEntry {
    Uuid id;
    std::string query;       // trimmed, at most 500 characters
    std::string expression;  // at most 500 characters
    std::string result;      // at most 500 characters
    CalculationKind kind = CalculationKind::arithmetic;
    HistoryTimePoint createdAt;

    static std::optional<CalculationHistoryEntry> fromJson(const nlohmann::json& object);

    friend bool operator==(const CalculationHistoryEntry&, const CalculationHistoryEntry&) = default;
};

nlohmann::json toJson(const CalculationHistoryEntry& entry);

}  // namespace tavrin
