#pragma once
// Tests on result rows that several of the model's parts share.

#include "core/results/ResultIdPrefix.h"
#include "core/results/SearchResultItem.h"

namespace tavrin::model_detail {

inline bool isBookmarkRow(const SearchResultItem& row) {
    return row.kind == SearchResultKind::browserBookmark || row.id.starts_with(ResultIdPrefix::browserBookmark);
}

// Rows that belong to one query and leave as soon as the text changes.
inline bool isQuerySpecificRow(const SearchResultItem& row) {
    return isBookmarkRow(row) || row.id.starts_with(ResultIdPrefix::standardDirectory);
}

}  // namespace tavrin::model_detail
