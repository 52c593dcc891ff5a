#pragma once
// A local thing a source keeps in its index (an application, a file, a
// folder) before it matches: the row-to-be plus its prepared name profile
// and its persistence key, both computed once when the item is made.
// `id` uses the row prefixes of ResultIdPrefix.
//
// Equality and std::hash cover all ten fields in declaration order.
// Immutable value; any thread may read it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "core/results/SearchResultKind.h"
#include "core/text/SearchTextProfile.h"
#include "core/url/Url.h"

namespace tavrin {

struct IndexedItem {
    std::string id;
    std::string title;  // display name; for a file, with its extension
    Url url;
    SearchResultKind kind = SearchResultKind::file;
    std::optional<std::int64_t> fileSize;  // bytes
    std::optional<std::chrono::system_clock::time_point> contentModificationDate;
    std::set<std::string> finderTags;  // the item's tag names
    std::optional<std::chrono::system_clock::time_point> lastUsedDate;
    SearchTextProfile searchProfile;  // SearchTextProfile::forName(title)
    std::string persistenceKey;       // hashed key of `id`

    bool operator==(const IndexedItem&) const = default;
};

}  // namespace tavrin

template <>
struct std::hash<tavrin::IndexedItem> {
    std::size_t operator()(const tavrin::IndexedItem& item) const noexcept;
};
