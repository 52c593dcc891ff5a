#pragma once
// A cleaned local query read as a file query: the text names are matched
// against, the optional conditions, and the lines the panel shows about it.
//
// parse() reads the query with the context's date, calendar and scopes. It
// never fails. The file-query grammar (types, sizes, dates, places, tags)
// lives with the parser; until it is filled in, parse() searches every
// query by name: `searchText` is the query and there is no item filter.
//
// A plain value; the static helpers are pure and may run on any thread.

#include "core/results/IndexedItem.h"
#include "core/results/LocalResultSort.h"
#include "core/text/MatchScore.h"
#include "sources/files/LocalItemFilter.h"
#include "sources/files/LocalSearchScopeRoot.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

struct LocalSearchIntentContext {
    std::chrono::system_clock::time_point now;
    std::vector<LocalSearchScopeRoot> scopeRoots;
    bool includeRecentlyUsedItems = false;
};

struct LocalNameSearchIntent {
    std::string searchText;
    std::optional<LocalItemFilter> itemFilter;
    std::optional<std::string> interpretation;
    std::optional<std::string> feedback;
    // The parser refuses to search; shown as feedback.
    std::optional<std::string> blockingMessage;
    bool offersOriginalSearch = false;
    // Applications are still searched, with the whole query, despite a filter.
    bool keepsMatchingApplications = false;

    bool operator==(const LocalNameSearchIntent&) const = default;

    static LocalNameSearchIntent parse(std::string_view query, const LocalSearchIntentContext& context);
    // The intent that searches `text` exactly as given, by name only.
    static LocalNameSearchIntent plain(std::string text);

    bool hasItemFilter() const { return itemFilter.has_value(); }
    // relevance with a search text or without a filter; else last use when
    // the filter requires it, modification date when it has a date range.
    LocalResultSort preferredResultSort() const;
    // The item's score when it meets the filter and its name answers the
    // filter's name terms (or, without a filter, `searchText`).
    std::optional<MatchScore> matchScore(const IndexedItem& item) const;

    // The single video extension named in a query that also mentions a file
    // or a search; none when none or several are named.
    static std::optional<std::string> mentionedVideoExtension(std::string_view query);
    // The rest of a query that begins with a request to open something,
    // without leading punctuation and white space; none otherwise.
    static std::optional<std::string> openRequestTarget(std::string_view query);
};

}  // namespace tavrin
