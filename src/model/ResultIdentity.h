#pragma once
// What makes two local result rows the same thing, and the de-duplication
// every merge of local results goes through.
//
// Identity of a row:
//   a bookmark (kind or "browser-bookmark:" id)   its id (two bookmarks of one
//                                                  address stay two rows)
//   no url                                          its id
//   a file url                                      "file:" + the standardised path
//   any other url                                   "url:" + the absolute address
// So a file that the own directory index ("custom:" ids), the file-name
// search ("file:" ids) and the standard folders all find is one row.
//
// deduplicatedByIdentity keeps the first row of every identity with all its
// fields and drops the later ones (no merging), in the incoming order. The
// form over several lists reads them one after the other and copies only
// the rows it keeps, so the lists a merge reads stay as they are.
// Cost: one pass, one hash-set insert per row. (Remembering file identities
// by address between presentations saved instructions but, at 5,000 rows,
// cost more in cache misses than it saved: it was left out.) Pure; any
// thread.

#include "core/results/SearchResultItem.h"

#include <span>
#include <string>
#include <vector>

namespace tavrin {

std::string resultIdentity(const SearchResultItem& row);

std::vector<SearchResultItem> deduplicatedByIdentity(std::vector<SearchResultItem> rows);

std::vector<SearchResultItem> deduplicatedByIdentity(std::span<const std::vector<SearchResultItem>* const> lists);

}  // namespace tavrin
