#pragma once
// Applications whose purpose matches a query: application id (or its
// persistence key for ids that hold a path) -> the purpose's score.

#include "core/text/MatchScore.h"

#include <string>
#include <unordered_map>

namespace tavrin {

using PurposeMatches = std::unordered_map<std::string, MatchScore>;

}  // namespace tavrin
