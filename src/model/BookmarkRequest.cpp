// The local chain's bookmark-request step. A query that asks for one of the
// imported browser bookmarks ("书签：GitHub", "打开ChatGPT充值") is answered
// from the bookmark library alone, without the network, and never reaches
// the general local search: an empty answer shows a hint instead of rows.
//
// The library search is the step's one suspension point. The user may type
// on, switch mode or close the panel meanwhile, so the answer is written only
// while the generation is current, the mode is still local and the task was
// not cancelled; a stale answer is dropped without a trace and still ends
// the chain (the newer query has its own search).

#include "model/SearchAppModel.h"

#include "core/async/CurrentTask.h"
#include "model/BookmarkLookupMessages.h"
#include "sources/bookmarks/BrowserBookmarkLibrarySearching.h"
#include "sources/bookmarks/BrowserBookmarkQuery.h"

#include <utility>

namespace tavrin {

namespace {

constexpr std::string_view namedSiteInterpretation =
    "本机书签：已识别网站简称和目标词，只在标题/域名中匹配，不联网";
constexpr std::string_view plainInterpretation = "本机书签：按标题、域名和文件夹匹配，不联网";
constexpr std::string_view noMatchFeedback = "没有匹配书签。请在设置的“网页”页导入，或改用明确名称。";

}  // namespace

Task<bool> SearchAppModel::answerBookmarkRequest(std::string rawQuery, Uuid generation) {
    std::optional<BrowserBookmarkSearchPlan> plan = BrowserBookmarkQuery::makeSearchPlan(rawQuery);
    if (!plan) co_return false;
    const bool namesSite = !plan->entityAlternatives.empty();

    state_.isSearching.set(true);
    SearchModelState::Rows rows = co_await services_.browserBookmarkLibraryStore->search(std::move(*plan));
    const CancellationToken token = co_await currentToken();
    if (state_.searchGeneration.get() != generation || state_.mode.get() != SearchMode::local ||
        token.isCancelled()) {
        co_return true;
    }

    const bool foundNothing = rows.empty();
    state_.localDeterministicResults.set(rows);
    state_.localOnDeviceResults.set({});
    state_.localCloudSemanticResults.set({});
    state_.results.set(std::move(rows));
    state_.localSearchInterpretation.set(
        localization().localized(namesSite ? namedSiteInterpretation : plainInterpretation));
    // Bookmarks that could not be read are no "no match": say why.
    if (!foundNothing || !presentBookmarkReadFeedback()) {
        state_.localSearchFeedback.set(foundNothing ? std::optional(localization().localized(noMatchFeedback))
                                                    : std::nullopt);
    }
    state_.selectedIndex.set(0);
    state_.isSearching.set(false);
    co_return true;
}

}  // namespace tavrin
