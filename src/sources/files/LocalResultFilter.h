#pragma once
// The result tabs above the local results, and the one operation that turns
// the ranked local rows into the rows shown for a tab.
//
// apply(tab, rows, limits), keeping the input order throughout:
//   1. keep the rows of the tab (`all` keeps every row);
//   2. of these, take the rows of confidence `direct`;
//   3. keep at most `directRowLimit` of them; on the `all` tab the first
//      application among the direct rows is moved to the second place (the
//      first when nothing else is kept) when it is not already first or
//      second, and the list is trimmed back to the limit;
//   4. only when fewer than `suggestionThreshold` direct rows were found
//      (counted before the limit), append the first `suggestionLimit` rows
//      of confidence `suggestion`.
// The three numbers travel as named fields so that a caller cannot swap them.
//
// Pure; any thread.

#include "core/results/SearchResultItem.h"
#include "core/results/SearchResultKind.h"
#include "core/text/SearchMatchConfidence.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace tavrin {

enum class LocalResultFilter {
    all,
    applications,
    files,
    folders,
    bookmarks,
};

inline constexpr std::array<LocalResultFilter, 5> allLocalResultFilters = {
    LocalResultFilter::all, LocalResultFilter::applications, LocalResultFilter::files, LocalResultFilter::folders,
    LocalResultFilter::bookmarks};

struct LocalResultFilterLimits {
    std::size_t directRowLimit = 0;       // direct rows shown at most
    std::size_t suggestionThreshold = 0;  // suggestions only below this many direct rows
    std::size_t suggestionLimit = 0;      // suggestion rows added at most
};

inline std::string_view toString(LocalResultFilter filter) {
    switch (filter) {
    case LocalResultFilter::all: return "all";
    case LocalResultFilter::applications: return "applications";
    case LocalResultFilter::files: return "files";
    case LocalResultFilter::folders: return "folders";
    case LocalResultFilter::bookmarks: return "bookmarks";
    }
    return "all";
}

// Exactly the five case names; anything else (other letter case too) is nothing.
inline std::optional<LocalResultFilter> localResultFilterFromString(std::string_view text) {
    for (LocalResultFilter filter : allLocalResultFilters) {
        if (toString(filter) == text) return filter;
    }
    return std::nullopt;
}

// Whether the tab keeps a row of `kind`.
inline bool keepsKind(LocalResultFilter filter, SearchResultKind kind) {
    switch (filter) {
    case LocalResultFilter::all: return true;
    case LocalResultFilter::applications: return kind == SearchResultKind::application;
    case LocalResultFilter::files: return kind == SearchResultKind::file;
    case LocalResultFilter::folders: return kind == SearchResultKind::folder;
    case LocalResultFilter::bookmarks: return kind == SearchResultKind::browserBookmark;
    }
    return false;
}

// The first `limit` rows; with `promotesTopApplication`, the first application
// of the whole input is made the first or second row.
inline std::vector<const SearchResultItem*> limitedDirectResults(const std::vector<const SearchResultItem*>& rows,
                                                                 std::size_t limit, bool promotesTopApplication) {
    if (limit == 0) return {};
    std::vector<const SearchResultItem*> kept(rows.begin(),
                                              rows.begin() + static_cast<std::ptrdiff_t>(std::min(limit, rows.size())));
    if (!promotesTopApplication) return kept;
    auto application = std::find_if(rows.begin(), rows.end(),
                                    [](const SearchResultItem* row) { return row->kind == SearchResultKind::application; });
    if (application == rows.end()) return kept;
    for (std::size_t i = 0; i < std::min<std::size_t>(2, kept.size()); ++i) {
        if (kept[i]->id == (*application)->id) return kept;
    }
    std::erase_if(kept, [&](const SearchResultItem* row) { return row->id == (*application)->id; });
    kept.insert(kept.begin() + (kept.empty() ? 0 : 1), *application);
    if (kept.size() > limit) kept.resize(limit);
    return kept;
}

// Only the rows shown are copied: the ranked list can hold thousands.
inline std::vector<SearchResultItem> apply(LocalResultFilter filter, const std::vector<SearchResultItem>& rows,
                                           const LocalResultFilterLimits& limits) {
    std::vector<const SearchResultItem*> direct;
    direct.reserve(rows.size());
    std::vector<const SearchResultItem*> suggestions;
    for (const SearchResultItem& row : rows) {
        if (!keepsKind(filter, row.kind)) continue;
        if (row.confidence == SearchMatchConfidence::direct) {
            direct.push_back(&row);
        } else if (row.confidence == SearchMatchConfidence::suggestion) {
            suggestions.push_back(&row);
        }
    }
    const std::size_t directCount = direct.size();
    const auto kept = limitedDirectResults(direct, limits.directRowLimit, filter == LocalResultFilter::all);
    std::vector<SearchResultItem> shown;
    shown.reserve(kept.size() + limits.suggestionLimit);
    for (const SearchResultItem* row : kept) shown.push_back(*row);
    if (directCount < limits.suggestionThreshold) {
        const std::size_t count = std::min(limits.suggestionLimit, suggestions.size());
        for (std::size_t i = 0; i < count; ++i) shown.push_back(*suggestions[i]);
    }
    return shown;
}

}  // namespace tavrin
