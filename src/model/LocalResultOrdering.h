#pragma once
// The order of local results under a sort other than relevance: pinned rows
// first, then the newest sort date (modification or last use; rows without
// one count as the distant past and go after every dated row), then the
// higher score, then the title in natural order. Stable: rows no rule tells
// apart keep their incoming order. Under `relevance` the list is left as the
// ranking step returned it. Pure; any thread.

#include "core/results/LocalResultSort.h"
#include "core/results/SearchResultItem.h"

#include <chrono>
#include <vector>

namespace tavrin {

// The date a row is ordered by under `sort`; the distant past when it has
// none (and for every row under `relevance`).
std::chrono::system_clock::time_point localSortDate(const SearchResultItem& row, LocalResultSort sort);

// Sorts in place as described above; does nothing under `relevance`.
void sortLocalResults(std::vector<SearchResultItem>& rows, LocalResultSort sort);

}  // namespace tavrin
