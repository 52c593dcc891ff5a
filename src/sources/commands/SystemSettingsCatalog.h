#pragma once
// The settings panes of the desktop, found by title and aliases with the
// shared matcher. An actor: operations hop onto the catalog's own executor.

#include "core/async/Task.h"
#include "core/results/SearchResultItem.h"
#include "sources/commands/CloudSystemSettingID.h"

#include <cstddef>
#include <string>
#include <vector>

namespace tavrin {

class SystemSettingsCatalog {
public:
    virtual ~SystemSettingsCatalog() = default;

    // At most `limit` rows (kind systemSetting, ids "system-setting:" + pane
    // id), best first in the standard result order.
    virtual Task<std::vector<SearchResultItem>> search(std::string query, std::size_t limit) = 0;
    // One row per recommended pane this desktop has, in the given order,
    // repeated ids once, at most `limit`.
    virtual Task<std::vector<SearchResultItem>> recommendedResults(std::vector<CloudSystemSettingID> ids,
                                                                   std::size_t limit) = 0;
    // Builds and caches the pane list on first use; returns how many panes
    // there are.
    virtual Task<std::size_t> loadPanels() = 0;
};

}  // namespace tavrin
