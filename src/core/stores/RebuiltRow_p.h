#pragma once
// A copy of a result row as the pin and usage steps hand it on: every field
// of the row except the action information, which a rebuilt row does not
// carry (no action, no symbol, no failure reason, executable). Private to
// core/stores.

#include "core/results/SearchResultItem.h"

namespace tavrin::stores_detail {

inline SearchResultItem rebuiltRow(const SearchResultItem& row) {
    SearchResultItem copy = row;
    copy.action.reset();
    copy.actionSystemImage.reset();
    copy.actionFailureReason.reset();
    copy.isActionExecutable = true;
    return copy;
}

}  // namespace tavrin::stores_detail
