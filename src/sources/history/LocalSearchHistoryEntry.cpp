/*
 * Converts a history entry to its JSON object and back, giving no entry at all unless id, query
 * and date could each be read.
 */
#include "sources/history/LocalSearchHistoryEntry.h"

#include "sources/history/HistoryEntryFields_p.h"

namespace tavrin {

std::optional<LocalSearchHistoryEntry> LocalSearchHistoryEntry::fromJson(const nlohmann::json& object) {
    using namespace history_detail;
    auto id = idMember(object);
    auto query = stringMember(object, "query");
    auto createdAt = dateMember(object);
    if (!id || !query || !createdAt) return std::nullopt;
    return LocalSearchHistoryEntry{*id, std::move(*query), *createdAt};
}

// The date is written as seconds since the reference date, so the reading side must keep the same
// unit.
nlohmann::json toJson(const LocalSearchHistoryEntry& entry) {
    return nlohmann::json{
        {"id", entry.id.toString()},
        {"query", entry.query},
        {"createdAt", secondsSinceReferenceDate(entry.createdAt)},
    };
}

}  // namespace tavrin
