#pragma once
// The standard order of result rows, used after the usage bonus, by the pin
// step, by the catalogs and indexes and by the merge of local results:
//
//   1. score, highest first;
//   2. kind rank, highest first: system setting 6, application 5, folder 4,
//      file 3, bookmark / web action / command 2, information 1;
//   3. title in natural (Finder-like) order of the user's locale, ascending.
//
// The sort is stable: rows equal in all three keep their incoming order.
// Titles are collated only when score and kind tie, so a list of distinct
// scores costs no collation at all. Pure; any thread; allocates a collator
// per thread on first use.

#include "core/results/SearchResultItem.h"
#include "core/results/SearchResultKind.h"

#include <vector>

namespace tavrin {

int resultKindRank(SearchResultKind kind);

// True when `a` comes before `b` in the standard order.
bool precedesInStandardOrder(const SearchResultItem& a, const SearchResultItem& b);

std::vector<SearchResultItem> sortByScoreKindAndTitle(std::vector<SearchResultItem> items);

}  // namespace tavrin
