#pragma once
// A copy of a result row as the pin and usage steps hand it on: every field
// of the row except the action information, which a rebuilt row does not
// carry (no action, no symbol, no failure reason, executable). Private to
// core/stores.

#include "core/results/SearchResultItem.h"

namespace tavrin::stores_detail {

// Turns `row` into its rebuilt form where it stands, without a copy.
inline void rebuildInPlace(SearchResultItem& row) {
    row.action.reset();
    row.actionSystemImage.reset();
    row.actionFailureReason.reset();
    row.isActionExecutable = true;
}

}  // namespace tavrin::stores_detail
