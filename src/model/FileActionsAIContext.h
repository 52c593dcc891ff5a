#pragma once
// Which rows can be offered to the AI conversation as context: a file row
// with a file URL whose extension (compared in lower case) is one of the
// supported plain-text types. Pure; any thread.

#include "core/results/SearchResultItem.h"

namespace tavrin {

bool isAIContextEligibleFile(const SearchResultItem& row);

}  // namespace tavrin
