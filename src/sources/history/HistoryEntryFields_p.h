#pragma once
// Strict readers of the members that history entries share. Private to
// sources/history. Each gives nothing when the member is missing or of the
// wrong type.

#include "core/base/Uuid.h"
#include "sources/history/HistoryDates.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace tavrin::history_detail {

inline const nlohmann::json* member(const nlohmann::json& object, std::string_view name) {
    if (!object.is_object()) return nullptr;
    auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

inline std::optional<std::string> stringMember(const nlohmann::json& object, std::string_view name) {
    const nlohmann::json* value = member(object, name);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

inline std::optional<Uuid> idMember(const nlohmann::json& object) {
    auto text = stringMember(object, "id");
    return text ? Uuid::fromString(*text) : std::nullopt;
}

inline std::optional<HistoryTimePoint> dateMember(const nlohmann::json& object) {
    const nlohmann::json* value = member(object, "createdAt");
    if (!value || !value->is_number()) return std::nullopt;
    return dateFromSecondsSinceReferenceDate(value->get<double>());
}

}  // namespace tavrin::history_detail
