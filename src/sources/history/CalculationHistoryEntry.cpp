/*
 * Converts one history entry to a JSON object and back. Both directions use the same member names
 * and the same text form of the kind, so a change to one has to be made in the other or stored
 * entries stop loading.
 */
#include "sources/history/CalculationHistoryEntry.h"

#include "sources/history/HistoryEntryFields_p.h"

namespace tavrin {

std::optional<CalculationHistoryEntry> CalculationHistoryEntry::fromJson(const nlohmann::json& object) {
    using namespace history_detail;
    auto id = idMember(object);
    auto query = stringMember(object, "query");
    auto expression = stringMember(object, "expression");
    auto result = stringMember(object, "result");
    auto kindText = stringMember(object, "kind");
    // A missing kind and an unknown kind name both end as nullopt here, so the single check below
    // rejects either.
    auto kind = kindText ? calculationKindFromString(*kindText) : std::nullopt;
    auto createdAt = dateMember(object);
    // This check must stay ahead of the return, which dereferences each optional and moves the
    // strings out.
    if (!id || !query || !expression || !result || !kind || !createdAt) return std::nullopt;
    return CalculationHistoryEntry{*id, std::move(*query), std::move(*expression), std::move(*result), *kind,
                                   *createdAt};
}

nlohmann::json toJson(const CalculationHistoryEntry& entry) {
    return nlohmann::json{
        {"id", entry.id.toString()},
        {"query", entry.query},
        {"expression", entry.expression},
        {"result", entry.result},
        {"kind", std::string(toString(entry.kind))},
        {"createdAt", secondsSinceReferenceDate(entry.createdAt)},
    };
}

}  // namespace tavrin
