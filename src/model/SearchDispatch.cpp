// The search task's entry: who answers a query, by mode. Content mode asks
// the full-text search and publishes its answer when it comes back; web mode
// shows one row for the chosen engine; AI mode shows nothing (the
// conversation takes the text on Return); local mode walks its chain of
// sources. Every answer is written only while its generation is current.

#include "model/SearchAppModel.h"

#include "core/base/StepTrace.h"
#include "core/results/ResultIdPrefix.h"
#include "core/url/PercentEncoding.h"

#include <utility>

namespace tavrin {

namespace {

constexpr std::string_view queryMarker = "{query}";

// The engine's address for `query`, when the template holds the marker once.
std::optional<Url> engineURL(const WebSearchEngine& engine, std::string_view query) {
    const std::string& pattern = engine.urlTemplate;
    const auto first = pattern.find(queryMarker);
    if (first == std::string::npos) return std::nullopt;
    // Looks on from just past the first marker, so a second one anywhere later rejects the
    // template.
    if (pattern.find(queryMarker, first + queryMarker.size()) != std::string::npos) return std::nullopt;
    auto encoded = percentEncoded(query, UrlCharacterSet::queryValue);
    if (!encoded) return std::nullopt;
    // For the pattern "q={query}&x=1" the marker starts at 2 and is 7 characters long: "q=" is
    // kept, the encoded query follows, and the rest is taken from 9, "&x=1".
    std::string address = pattern.substr(0, first) + *encoded + pattern.substr(first + queryMarker.size());
    return Url::parse(address);
}

}  // namespace

Task<void> SearchAppModel::performSearch(std::string normalizedQuery, std::string rawQuery, Uuid generation) {
    // A newer search may have replaced the generation before this task got to run; it must then
    // leave before touching the selection or the rows.
    if (state_.searchGeneration.get() != generation) co_return;
    traceStep("search");
    state_.selectedIndex.set(0);
    state_.hasUserAdjustedSelection = false;
    switch (state_.mode.get()) {
    case SearchMode::content: {
        state_.isSearching.set(true);
        state_.results.set({});
        // The coroutine ends while the search is still out, and the answer may outlive the model,
        // hence the weak pointer. `isSearching` stays true until presentContentResults accepts the
        // answer.
        auto weak = weakSelf();
        services_.contentSearch->search(
            normalizedQuery, services_.searchScopeStore->includedURLs(), services_.searchScopeStore->excludedPaths(),
            [weak, generation, normalizedQuery](std::vector<ContentIndexedItem> items) {
                if (auto self = weak.lock()) self->presentContentResults(std::move(items), generation, normalizedQuery);
            });
        co_return;
    }
    case SearchMode::web:
        state_.isSearching.set(false);
        state_.results.set({webEngineResult(normalizedQuery)});
        co_return;
    case SearchMode::ai:
        state_.isSearching.set(false);
        state_.results.set({});
        co_return;
    case SearchMode::local:
        // Unlike the other modes, nothing is cleared here: the flag and the old rows are left to
        // the chain.
        co_await performLocalSearchChain(std::move(normalizedQuery), std::move(rawQuery), generation);
        co_return;
    }
}

void SearchAppModel::presentContentResults(std::vector<ContentIndexedItem> items, Uuid generation, std::string query) {
    // The mode is checked as well as the generation, so an answer that arrives after leaving
    // content mode is dropped even if the generation still matches. A dropped answer leaves
    // `isSearching` alone too, as the flag may by then speak for another search.
    if (state_.searchGeneration.get() != generation || state_.mode.get() != SearchMode::content) return;
    SearchModelState::Rows rows;
    rows.reserve(items.size());
    for (auto& item : items) {
        SearchResultItem row;
        row.id = std::move(item.id);
        row.title = std::move(item.title);
        row.subtitle = std::move(item.snippet);
        row.kind = SearchResultKind::file;
        row.reason = localization().localized("正文匹配");
        row.url = std::move(item.url);
        // The same for each row, so the score ranks none above another; the rows keep the order in
        // which the search delivered them.
        row.score = 700;
        rows.push_back(std::move(row));
    }
    // Read before the move below, after which `rows` no longer tells whether anything was found.
    const bool foundNothing = rows.empty();
    state_.results.set(std::move(rows));
    state_.selectedIndex.set(0);
    state_.isSearching.set(false);
    // Comes last, so that nothing the lookup writes is overwritten by the empty list or the
    // cleared flag above.
    if (foundNothing) startContentNameFallbackLookup(std::move(query), generation);
}

SearchResultItem SearchAppModel::webEngineResult(const std::string& query) const {
    const WebSearchEngine& engine = state_.webEngine.get();
    SearchResultItem row;
    // Engine "a" and query "cat" give the prefix followed by "a:cat": repeating a search gives the
    // same id, while another engine or query gives a different one.
    row.id = std::string(ResultIdPrefix::web) + engine.id + ":" + query;
    row.title = environment_.localization.localizedComposite("用" + engine.displayTitle(environment_.localization) + "搜索“" + query + "”");
    row.subtitle = environment_.localization.localized("按回车后交给默认浏览器");
    row.kind = SearchResultKind::webAction;
    row.reason = environment_.localization.localized("仅提交时联网");
    // Empty when engineURL refuses the template or the query; the row is still shown.
    row.url = engineURL(engine, query);
    row.score = 1000;
    return row;
}

SearchResultItem SearchAppModel::informationResult(std::string title, std::string subtitle) const {
    SearchResultItem row;
    // Built from the mode alone, so two information rows of one mode share an id whatever their
    // titles.
    row.id = std::string(ResultIdPrefix::information) + std::string(toString(state_.mode.get()));
    row.title = std::move(title);
    row.subtitle = std::move(subtitle);
    row.kind = SearchResultKind::information;
    row.reason = environment_.localization.localized("工程状态");
    row.score = 0;
    return row;
}

}  // namespace tavrin
