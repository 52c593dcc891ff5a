// AI understanding of one local query: the entry, the request task, the
// staleness guards, the failure handling and the application of an
// understood intent as local rows or a calculation line.
//
// The model only proposes. Its reply has been decoded strictly and checked
// against the query's own words by the client; here it becomes rows of the
// program's own catalogs (applications, website shortcuts, imported
// bookmarks, settings panes, the local file search) or a calculation run by
// the local Decimal engine. Nothing is opened: at most one row is selected
// and every summary says that Return or a click is still needed.
//
// One task slot, `cloudSemanticTask`: a new request, a new query, a mode
// switch and hiding or showing the palette cancel the running one. Every
// step after an await tests that its request is still current before it
// writes; a stale answer is dropped without a trace. Each request either
// runs to an outcome (a final state) or is not started.

#include "model/SearchAppModel.h"

#include "ai/cloud/CloudSemanticFileIntentAdapter.h"
#include "ai/config/AIConfigurationValidation.h"
#include "core/async/CurrentTask.h"
#include "core/async/Spawn.h"
#include "core/query/TrailingLatinTypoResults.h"
#include "core/results/ResultIdPrefix.h"
#include "core/time/SystemTimeZones.h"
#include "model/LocalRetrievalLookups_p.h"
#include "model/TextPredicates_p.h"
#include "sources/apps/ApplicationCatalog.h"
#include "sources/bookmarks/BrowserBookmarkLibraryStore.h"
#include "sources/bookmarks/BrowserBookmarkQuery.h"
#include "sources/calculator/CalculationProgramExecutor.h"
#include "sources/web/NaturalLanguageWebSearch.h"
#include "sources/web/WebSearchEngineStore.h"
#include "sources/web/WebsiteShortcut.h"

#include <algorithm>

namespace tavrin {

namespace {

using State = CloudSemanticEnhancementState;

// Shown after handleCloudSemanticFailure has already restarted the local search, so it tells of a
// search under way rather than of a dead end.
constexpr std::string_view fileTypeFallbackMessage =
    "模型返回的文件类型没有通过本机校验，已按你输入的文件名和类型继续在本机查找。";

// Gives the source text for a reason; finishCloudSemantic translates it later, so nothing is
// localised here. The switch has no default, which lets a compiler warn when a new enumerator has
// no sentence.
std::string_view reasonMessage(CloudSemanticReason reason) {
    switch (reason) {
    case CloudSemanticReason::ambiguousIntent: return "这句话可能有多种用途，请补充是找应用、找文件还是计算。";
    case CloudSemanticReason::ambiguousApplication: return "还不能确定你想找哪类应用，请再描述一下用途。";
    case CloudSemanticReason::ambiguousFileCondition: return "文件条件不够明确，已保留本机搜索结果。";
    case CloudSemanticReason::ambiguousCalculation: return "计算关系不够明确，已拒绝自动计算。";
    case CloudSemanticReason::insufficientContext: return "信息不足，无法安全生成受控本机意图。";
    case CloudSemanticReason::protectedInput: return "这次输入涉及受保护内容，岚衡没有继续处理。";
    case CloudSemanticReason::unsupportedRequest:
        return "这句我没能拆成「在某个网站里搜什么」。你可以直接说「打开B站」先进网站，或者把要搜的词交给网页模式。";
    case CloudSemanticReason::unsafeOutput: return "模型结果未通过本机安全校验，已保留原来的本机结果。";
    }
    // Reached just for a value outside the enumerators above; it reads the same as
    // insufficientContext, so the user still gets a sentence.
    return "信息不足，无法安全生成受控本机意图。";
}

// Returns a fresh copy, built-in shortcuts first and the user's own after them. Callers keep the
// vector in a local for as long as they use the shortcut pointer they looked up in it.
std::vector<WebsiteShortcut> allShortcuts(const SearchServices& services) {
    std::vector<WebsiteShortcut> shortcuts = WebsiteShortcut::builtIns();
    const auto& custom = services.websiteShortcutStore->customShortcuts();
    shortcuts.insert(shortcuts.end(), custom.begin(), custom.end());
    return shortcuts;
}

// A failure of another variant alternative, or a client error of another kind, answers false
// before its reason is looked at. The fallbacks in handleCloudSemanticFailure therefore start only
// when a reply was rejected for one of the listed reasons, not on other errors.
bool isRejectedFor(const CloudSemanticFailure& failure, std::initializer_list<CloudSemanticRejectionReason> reasons) {
    const auto* error = std::get_if<CloudSemanticClientError>(&failure.value);
    if (!error || error->kind != CloudSemanticClientError::Kind::rejectedSemanticResponse) return false;
    return std::find(reasons.begin(), reasons.end(), error->reason) != reasons.end();
}

}  // namespace

// Built anew at each call. The context used to adapt a reply thus has a later `now`, and perhaps
// other scope roots, than the one the query was parsed with when the request started.
LocalSearchIntentContext SearchAppModel::localSearchIntentContext() const {
    return {.now = std::chrono::system_clock::now(),
            .timeZone = systemTimeZoneIdentifier(),
            .scopeRoots = services_.searchScopeStore->scopeRoots(),
            .includeRecentlyUsedItems = services_.searchScopeStore->includeRecentlyUsedItems()};
}

// Runs from the first check to the spawn without suspending, so the text, generation, profile and
// configuration put into the request all belong to one moment. The later guards compare the live
// state with exactly this snapshot.
void SearchAppModel::requestCloudSemanticEnhancement() {
    if (!canRequestCloudSemanticEnhancement()) return;
    const std::string& query = state_.query.get();
    // A bookmark-scoped query goes to the bookmark lookup, which asks the
    // model only what to look up and matches locally.
    if (auto scoped = BrowserBookmarkQuery::strippedBookmarkScope(query)) {
        // A scope with only blanks after it starts no lookup and changes no state. The return
        // below is taken either way, so a bookmark-scoped query does not fall through to the
        // general request.
        std::string requestText = model_detail::trimmed(*scoped);
        if (!requestText.empty()) requestCloudBookmarkLookup(std::move(requestText));
        return;
    }
    // The trimmed form is what later guards compare with, and they trim the live query too. A
    // blank added at the end is therefore no difference in text, though a new generation would
    // still end the request.
    const std::string text = model_detail::trimmed(query);
    if (text.empty()) return;

    CloudSemanticRequest request;
    request.text = text;
    request.localIntent = LocalNameSearchIntent::parse(text, localSearchIntentContext());
    // The local parse already settles these two cases: a blocking message, or a filter that needs
    // the last-used date. They go to the local search, and neither a key is loaded nor a model
    // asked.
    if (request.localIntent.blockingMessage ||
        (request.localIntent.itemFilter && request.localIntent.itemFilter->requiresLastUsedDate)) {
        scheduleSearch(true);
        return;
    }
    auto& store = *services_.aiConfigurationStore;
    // The generation ties the answer to this query; profile and configuration tie it to the
    // service that was chosen when the user asked.
    request.generation = state_.searchGeneration.get();
    request.profileID = store.activeProfileID();
    request.configuration = store.configuration();
    request.target = aiTargetDisplayName();
    // The projection holds both halves: the submission that is sent, and the validation context
    // that the reply is checked against. Keeping it in the request lets applyCloudCalculation use
    // the numbers found in this very text, even though the reply comes much later.
    request.projection = makeValidationContext(text);
    // An invalid configuration ends here as Failed, before a key is loaded or a task is spawned.
    if (auto valid = validate(request.configuration); !valid) {
        state_.cloudSemanticEnhancementState.set(
            {State::Failed{request.target, localization().localizedComposite(describe(valid.error()))}});
        return;
    }

    // The old task is cancelled before the new state is written, and Requesting is set before the
    // spawn, because the task's guards look for Requesting when they decide whether to turn the
    // state into Cancelled. Clearing the cloud rows keeps those of an earlier answer from being
    // merged under the new request.
    state_.cloudSemanticTask.get().cancel();
    state_.localCloudSemanticResults.set({});
    state_.cloudSemanticSourceText.set(text);
    state_.cloudSemanticEnhancementState.set({State::Requesting{request.target}});
    state_.cloudSemanticTask.set(
        spawn(environment_.mainExecutor, runCloudSemanticEnhancement(weakSelf(), std::move(request))));
}

// Takes a weak pointer, so a task that has not yet run does not keep the model alive. Once
// running, it holds `self` in its own frame until it ends; the member coroutines it awaits depend
// on that for a valid `this` across their suspensions. The request is passed by value for the same
// reason: a reference could dangle after the first await.
Task<void> SearchAppModel::runCloudSemanticEnhancement(std::weak_ptr<SearchAppModel> weak, CloudSemanticRequest request) {
    const CancellationToken token = co_await currentToken();
    auto self = weak.lock();
    if (!self) co_return;
    auto& store = *self->services_.aiConfigurationStore;
    auto key = co_await store.loadAPIKeyForRequest();
    // A cancelled task writes nothing, because the slot and the state may already belong to
    // whoever cancelled it.
    if (token.isCancelled()) co_return;
    if (!key) {
        // Cancellation is sorted out first: it has no outcome to show, and the message is
        // dereferenced only for the errors that remain.
        if (key.error().isCancellation()) co_return;
        self->finishCloudSemantic(request, State::Failed{request.target, *key.error().message});
        co_return;
    }

    // Guard before sending.
    const bool current = self->state_.mode.get() == SearchMode::local &&
                         model_detail::trimmed(self->state_.query.get()) == request.text &&
                         self->state_.searchGeneration.get() == request.generation &&
                         store.activeProfileID() == request.profileID && store.configuration() == request.configuration &&
                         store.isCloudSemanticEnabled();
    if (!current) {
        // Only a state that still says Requesting is changed; an outcome that has replaced it
        // meanwhile stays visible.
        if (std::holds_alternative<State::Requesting>(self->state_.cloudSemanticEnhancementState.get().value)) {
            self->state_.cloudSemanticEnhancementState.set({State::Cancelled{}});
        }
        co_return;
    }

    // Loading the key can succeed without giving one. That is not the error case above: the client
    // is then called with an empty key.
    CloudSemanticRequesting& client = *self->services_.cloudSemanticClient;
    // Only the submission leaves the machine: the text, and the numbers and
    // sizes found in it by slot id and as written.
    auto reply = co_await client.requestIntent(request.projection.submission, request.projection.validationContext,
                                               request.configuration, key->value_or(""));
    if (token.isCancelled()) co_return;
    // The failure handler makes its own staleness test, so a late error is dropped there and not
    // here.
    if (!reply) {
        co_await self->handleCloudSemanticFailure(request, reply.error());
        co_return;
    }
    co_await self->applyCloudSemanticIntent(request, std::move(*reply));
}

// The strict test, given to presentLocalResults as its publish condition for settings rows. Beyond
// what isStaleCloudSemantic looks at, it fails when the profile, the configuration or the switch
// has changed. For example, a configuration edited while the rows are being merged makes this
// false although the query is still the same.
bool SearchAppModel::canApplyCloudSemanticResult(const CloudSemanticRequest& request,
                                                 const CancellationToken& token) const {
    const auto& store = *services_.aiConfigurationStore;
    return !token.isCancelled() && state_.mode.get() == SearchMode::local &&
           state_.searchGeneration.get() == request.generation && store.activeProfileID() == request.profileID &&
           store.configuration() == request.configuration && store.isCloudSemanticEnabled();
}

// The four overloads end a request in one way: translate the text, store the final state, release
// the task slot. The type of the state passed picks the overload. Since translation happens here,
// callers pass their composed source text as it is. Applied also carries the number of candidates,
// which callers must count before they move the rows away.
void SearchAppModel::finishCloudSemantic(const CloudSemanticRequest&, CloudSemanticEnhancementState::Applied state) {
    state.summary = localization().localizedComposite(state.summary);
    state_.cloudSemanticEnhancementState.set({std::move(state)});
    state_.cloudSemanticTask.set(TaskHandle());
}

// For an intent that was understood but has no counterpart in the local catalogs.
void SearchAppModel::finishCloudSemantic(const CloudSemanticRequest&, CloudSemanticEnhancementState::NoLocalMatch state) {
    state.summary = localization().localizedComposite(state.summary);
    state_.cloudSemanticEnhancementState.set({std::move(state)});
    state_.cloudSemanticTask.set(TaskHandle());
}

// For a reply that arrived but was refused or could not be turned into something to show; the text
// is in `message` here, not in `summary`.
void SearchAppModel::finishCloudSemantic(const CloudSemanticRequest&, CloudSemanticEnhancementState::NotApplied state) {
    state.message = localization().localizedComposite(state.message);
    state_.cloudSemanticEnhancementState.set({std::move(state)});
    state_.cloudSemanticTask.set(TaskHandle());
}

// For a request that itself went wrong: the key could not be loaded, or the client reported a
// failure that no fallback took over.
void SearchAppModel::finishCloudSemantic(const CloudSemanticRequest&, CloudSemanticEnhancementState::Failed state) {
    state.message = localization().localizedComposite(state.message);
    state_.cloudSemanticEnhancementState.set({std::move(state)});
    state_.cloudSemanticTask.set(TaskHandle());
}

// The lighter test, repeated after awaits once an answer has been accepted. It leaves out the
// profile, configuration and switch, so changing those while rows are being merged does not by
// itself discard an answer that passed the full check in applyCloudSemanticIntent.
bool SearchAppModel::isStaleCloudSemantic(const CloudSemanticRequest& request, const CancellationToken& token) const {
    return token.isCancelled() || state_.mode.get() != SearchMode::local ||
           state_.searchGeneration.get() != request.generation;
}

// Picks between two local fallbacks and a plain Failed state. Date and condition rejections try
// the recently-used parser; object kind and extension rejections may restart the local search;
// everything else, and a fallback that does not apply, reaches the last line. A cancelled or stale
// failure leaves no trace.
Task<void> SearchAppModel::handleCloudSemanticFailure(CloudSemanticRequest request, CloudSemanticFailure failure) {
    const CancellationToken token = co_await currentToken();
    if (failure.isCancelled() || isStaleCloudSemantic(request, token)) co_return;
    using Reason = CloudSemanticRejectionReason;
    if (isRejectedFor(failure, {Reason::fileModifiedDateValidation, Reason::fileConditionCombinationValidation})) {
        // The fallback has written its own final state, so only the slot is left to release;
        // calling finishCloudSemantic as well would replace that state.
        if (co_await applyRecentlyUsedFallback(request)) {
            state_.cloudSemanticTask.set(TaskHandle());
            co_return;
        }
        // The query may have moved on during the await, and a false answer alone does not rule
        // that out.
        if (isStaleCloudSemantic(request, token)) co_return;
    } else if (isRejectedFor(failure, {Reason::fileObjectKindValidation, Reason::fileExtensionValidation}) &&
               request.localIntent.hasItemFilter() && !request.localIntent.keepsMatchingApplications) {
        // Reached only when the local parse found an item filter of its own and does not also keep
        // matching applications, so there is a condition in the user's words to search by. The
        // message is set after the search is scheduled and so is the last state written here.
        scheduleSearch(true);
        finishCloudSemantic(request, State::NotApplied{request.target, std::string(fileTypeFallbackMessage)});
        co_return;
    }
    finishCloudSemantic(request, State::Failed{request.target, describe(failure)});
}

// Repeats the complete guard on the main state, then hands the intent to the handler for its
// decision. Each handler is responsible for the final state of its path, or for leaving silently
// when the query has become stale during one of its awaits.
Task<void> SearchAppModel::applyCloudSemanticIntent(CloudSemanticRequest request, ParsedCloudSemanticResponse response) {
    const CancellationToken token = co_await currentToken();
    auto& store = *services_.aiConfigurationStore;
    // Read once for the guards below; nothing suspends between here and them, so the value still
    // holds when they use it.
    const bool stillRequesting = std::holds_alternative<State::Requesting>(state_.cloudSemanticEnhancementState.get().value);
    if (token.isCancelled()) {
        if (stillRequesting) state_.cloudSemanticEnhancementState.set({State::Cancelled{}});
        co_return;
    }
    if (state_.mode.get() != SearchMode::local || model_detail::trimmed(state_.query.get()) != request.text ||
        state_.searchGeneration.get() != request.generation) {
        state_.cloudSemanticTask.set(TaskHandle());
        if (stillRequesting) state_.cloudSemanticEnhancementState.set({State::Cancelled{}});
        co_return;
    }
    // Here the query still stands and just the AI settings differ, so the state still belongs to
    // this request and becomes Cancelled without a look at what it was.
    if (store.activeProfileID() != request.profileID || store.configuration() != request.configuration ||
        !store.isCloudSemanticEnabled()) {
        state_.cloudSemanticTask.set(TaskHandle());
        state_.cloudSemanticEnhancementState.set({State::Cancelled{}});
        co_return;
    }

    // Refers into `response`, which this coroutine's frame owns, so it stays valid across the
    // awaits below.
    const ValidatedCloudSemanticIntent& intent = response.intent;
    // The decision fixes which alternative the payload holds. std::get throws
    // std::bad_variant_access if the two disagree, so a new decision kind needs its payload type
    // matched here as well as in the decoder.
    switch (intent.decision) {
    case CloudSemanticDecisionKind::applicationSearch:
        co_await applyCloudApplicationIntent(request, std::get<CloudApplicationSearchIntent>(intent.payload));
        co_return;
    case CloudSemanticDecisionKind::websiteOpen:
        co_await applyCloudWebsiteIntent(request, std::get<CloudWebsiteOpenIntent>(intent.payload));
        co_return;
    case CloudSemanticDecisionKind::siteSearch:
        co_await applyCloudSiteSearchIntent(request, std::get<CloudSiteSearchIntent>(intent.payload));
        co_return;
    case CloudSemanticDecisionKind::systemSettingsSearch:
        co_await applyCloudSettingsIntent(request, std::get<CloudSystemSettingsSearchIntent>(intent.payload));
        co_return;
    case CloudSemanticDecisionKind::fileSearch:
        co_await applyCloudFileIntent(request, std::get<CloudFileSearchIntent>(intent.payload));
        co_return;
    case CloudSemanticDecisionKind::calculation:
        // Runs without suspending, so the guards above still hold when it writes.
        applyCloudCalculation(request, std::get<CalculationProgram>(intent.payload));
        co_return;
    case CloudSemanticDecisionKind::ambiguous: {
        // False can mean that the text has no such ending, that nothing suitable was found, or
        // that the query moved on. The staleness test that follows separates the last case, which
        // must stay silent, from the others, which show the reason.
        if (co_await applyTrailingLatinTypoFallback(request)) {
            state_.cloudSemanticTask.set(TaskHandle());
            co_return;
        }
        if (isStaleCloudSemantic(request, token)) co_return;
        finishCloudSemantic(request,
                            State::NotApplied{request.target,
                                              std::string(reasonMessage(std::get<CloudSemanticReason>(intent.payload)))});
        co_return;
    }
    case CloudSemanticDecisionKind::unsupported: {
        const auto reason = std::get<CloudSemanticReason>(intent.payload);
        // Only unsupportedRequest gets a second chance as a web search. Other reasons, such as
        // protectedInput and unsafeOutput, go straight to their message, so the web parser does
        // not turn a refused input into a browser row.
        if (reason == CloudSemanticReason::unsupportedRequest && applyNaturalLanguageWebSearchFallback(request, token)) {
            state_.cloudSemanticTask.set(TaskHandle());
            co_return;
        }
        finishCloudSemantic(request, State::NotApplied{request.target, std::string(reasonMessage(reason))});
        co_return;
    }
    }
}

// The model's category and suggested names are only looked up in the local application catalog.
// What is shown are rows of that catalog, so a suggested name without a counterpart there yields
// no row.
Task<void> SearchAppModel::applyCloudApplicationIntent(CloudSemanticRequest request, CloudApplicationSearchIntent intent) {
    const CancellationToken token = co_await currentToken();
    ApplicationCatalog* catalog = services_.applicationCatalog.get();
    const auto& aliasesByID = services_.aliasStore->aliasesByID.get();
    // A snapshot taken before the work moves to the catalog's executor, so that the lookup does
    // not read the alias store while it is being edited. The shared pointer keeps copies of the
    // closure from copying the whole dictionary.
    auto aliases = std::make_shared<const ApplicationAliasDictionary>(aliasesByID.begin(), aliasesByID.end());
    // Named before the await: g++ 12 mis-moves closures built inside a
    // co_await expression.
    std::function<SearchModelState::Rows()> suggest = [catalog, intent, aliases] {
        return catalog->semanticSuggestions(intent.category, intent.suggestedNames, *aliases, 8);
    };
    auto rows = co_await model_detail::onExecutor<SearchModelState::Rows>(*services_.applicationCatalogExecutor,
                                                                          std::move(suggest));
    if (isStaleCloudSemantic(request, token)) co_return;
    // Counted before the move below; afterwards `rows` no longer holds the answer.
    const std::size_t count = rows.size();
    // Stored first because presentLocalResults receives just the generation here and has to take
    // the rows from the state.
    state_.localCloudSemanticResults.set(std::move(rows));
    co_await presentLocalResults(request.generation);
    if (isStaleCloudSemantic(request, token)) co_return;
    const std::string understood = "已理解为" + std::string(displayName(intent.category)) + "类应用";
    // The count is that of the catalog's suggestions, not of the whole merged list, so other local
    // rows on screen do not turn an empty answer into Applied.
    if (count > 0) {
        finishCloudSemantic(request, State::Applied{request.target,
                                                    understood + "；已从本机应用目录补充 " + std::to_string(count) +
                                                        " 个可启动候选，仍需选择后才会打开",
                                                    static_cast<std::int64_t>(count)});
    } else {
        finishCloudSemantic(request, State::NoLocalMatch{request.target, understood + "，但本机应用目录里没有找到对应应用。"});
    }
}

// Looks in the merged list, where a cloud row's position may differ from its place in the answer,
// so callers first await presentLocalResults. With merged rows a, b, c and a test that fits b, the
// index becomes 1. No match, or an empty list, gives 0, and an unchanged index is not written
// again.
void SearchAppModel::selectCloudSemanticRow(const std::function<bool(const SearchResultItem&)>& matches) {
    const auto& rows = state_.results.get();
    const auto found = std::find_if(rows.begin(), rows.end(), matches);
    const std::int64_t index = found == rows.end() ? 0 : static_cast<std::int64_t>(found - rows.begin());
    if (state_.selectedIndex.get() != index) state_.selectedIndex.set(index);
}

// Resolves a site name in two steps: a configured shortcut wins, and the imported bookmarks are
// searched only when there is none. The address comes from one of these local sources and not from
// the model.
Task<void> SearchAppModel::applyCloudWebsiteIntent(CloudSemanticRequest request, CloudWebsiteOpenIntent intent) {
    const CancellationToken token = co_await currentToken();
    // The name must be confirmed against the user's own text. Without that the request is refused
    // before either source is searched.
    auto name = WebsiteShortcut::groundedSiteName(request.text, intent.siteName);
    if (!name) {
        finishCloudSemantic(request, State::NotApplied{request.target,
                                                       "这句话还包含站内内容、具体页面或额外动作，已拒绝生成网站首页按钮。"});
        co_return;
    }
    const auto shortcuts = allShortcuts(services_);
    if (const WebsiteShortcut* shortcut = WebsiteShortcut::searchableShortcut(*name, shortcuts)) {
        // The id is composed the way the shortcut's row is expected to carry it, so that the row
        // can be found again after merging.
        const std::string id = std::string(ResultIdPrefix::websiteShortcut) + shortcut->id;
        const std::string title = shortcut->title;
        state_.localCloudSemanticResults.set({shortcut->resultItem("联网 AI 理解 · 本机网站快捷库", localization())});
        co_await presentLocalResults(request.generation);
        if (isStaleCloudSemantic(request, token)) co_return;
        selectCloudSemanticRow([&](const SearchResultItem& row) { return row.id == id; });
        finishCloudSemantic(request, State::Applied{request.target,
                                                    "已理解为打开 " + title + "；网址来自本机快捷库，仍需按回车或点击后才会打开",
                                                    1});
        co_return;
    }
    auto bookmarks = co_await services_.browserBookmarkLibraryStore->searchCloudUnderstood(*name);
    // Compares the query text as well as the generation, since the bookmark search may have taken
    // long enough for the user to edit it.
    if (isStaleCloudSemantic(request, token) || model_detail::trimmed(state_.query.get()) != request.text) co_return;
    if (bookmarks.empty()) {
        state_.localCloudSemanticResults.set({});
        finishCloudSemantic(request, State::NoLocalMatch{request.target,
                                                         "已识别网站称呼“" + *name +
                                                             "”，但本机快捷网站和已导入书签中都没有匹配；可到“设置 → 网页”导入书签，或添加名称、别名和固定 HTTPS 地址。"});
        co_return;
    }
    // The ids are gathered before the rows are moved into the state. The selection then takes the
    // first merged row that is one of them: with candidates x and y and merged rows a, y, x, it
    // picks y at index 1.
    std::vector<std::string> ids;
    for (const auto& row : bookmarks) ids.push_back(row.id);
    const std::size_t count = bookmarks.size();
    state_.localCloudSemanticResults.set(std::move(bookmarks));
    co_await presentLocalResults(request.generation);
    if (isStaleCloudSemantic(request, token)) co_return;
    selectCloudSemanticRow(
        [&](const SearchResultItem& row) { return std::find(ids.begin(), ids.end(), row.id) != ids.end(); });
    finishCloudSemantic(request, State::Applied{request.target,
                                                "已理解为打开“" + *name + "”；找到 " + std::to_string(count) +
                                                    " 个本机书签候选，仍需按回车或点击后才会打开",
                                                static_cast<std::int64_t>(count)});
}

// Turns "search this word on that site" into one row whose address is filled in from the local
// shortcut's template; the model supplies only the site name and the keyword.
Task<void> SearchAppModel::applyCloudSiteSearchIntent(CloudSemanticRequest request, CloudSiteSearchIntent intent) {
    const CancellationToken token = co_await currentToken();
    const auto shortcuts = allShortcuts(services_);
    const WebsiteShortcut* shortcut = WebsiteShortcut::searchableShortcut(intent.siteName, shortcuts);
    std::optional<Url> url;
    // The address stays empty in three cases: no shortcut has the name, the shortcut has no
    // template, or the template yields no address for this keyword. They share the one
    // NoLocalMatch answer below.
    if (shortcut && shortcut->urlTemplate) url = shortcut->searchURL(intent.keyword);
    if (!url) {
        state_.localCloudSemanticResults.set({});
        finishCloudSemantic(request, State::NoLocalMatch{request.target,
                                                         "已理解为在“" + intent.siteName +
                                                             "”里搜索，但本机快捷网站里没有支持带词搜索的匹配；可到“设置 → 网页”添加名称与含关键词的地址模板。"});
        co_return;
    }
    SearchResultItem row;
    // The suffix keeps this row apart from the home page row of the same shortcut, whose id is the
    // prefix and shortcut id alone. Without it both would count as one result wherever ids are
    // compared.
    row.id = std::string(ResultIdPrefix::websiteShortcut) + shortcut->id + ":query";
    row.title = "用" + shortcut->title + "搜索“" + intent.keyword + "”";
    row.subtitle = "按回车后交给默认浏览器";
    row.kind = SearchResultKind::webAction;
    row.reason = "仅提交时联网";
    row.url = std::move(*url);
    row.score = 1000;
    row.confidence = SearchMatchConfidence::direct;
    row.isActionExecutable = true;
    // Copied now, because the row is moved into the state before the selection needs its id.
    const std::string id = row.id;
    const std::string title = shortcut->title;
    state_.localCloudSemanticResults.set({std::move(row)});
    co_await presentLocalResults(request.generation);
    if (isStaleCloudSemantic(request, token)) co_return;
    selectCloudSemanticRow([&](const SearchResultItem& item) { return item.id == id; });
    finishCloudSemantic(request, State::Applied{request.target,
                                                "已理解为在 " + title + " 里搜索“" + intent.keyword +
                                                    "”；网址来自本机快捷库，仍需按回车后才会打开",
                                                1});
}

// Looks up settings pages by id in the catalog of this system. Unlike the other row handlers it
// passes the rows and a condition to presentLocalResults and learns from the answer whether they
// were published.
Task<void> SearchAppModel::applyCloudSettingsIntent(CloudSemanticRequest request, CloudSystemSettingsSearchIntent intent) {
    const CancellationToken token = co_await currentToken();
    auto rows = co_await services_.systemSettingsCatalog->recommendedResults(intent.settingIDs, 3);
    // Cancellation is enough here; the remaining checks are made by the condition handed to
    // presentLocalResults.
    if (token.isCancelled()) co_return;
    const std::size_t count = rows.size();
    // Remembered before the rows are moved; it is empty exactly when the count is 0.
    const std::optional<std::string> firstID = rows.empty() ? std::nullopt : std::optional(rows.front().id);
    auto self = weakSelf();
    // Holds the model weakly, so the condition cannot prolong its life, and answers false once the
    // model is gone. The request and token are copied in, which keeps it independent of this
    // frame.
    std::function<bool()> isCurrent = [self, request, token] {
        auto model = self.lock();
        return model && model->canApplyCloudSemanticResult(request, token);
    };
    const bool published = co_await presentLocalResults(request.generation, std::move(rows), std::move(isCurrent));
    if (token.isCancelled()) co_return;
    if (!published) {
        // Not published although generation and mode still match means something else changed,
        // such as the profile or the switch. The request then ends as Cancelled instead of staying
        // at Requesting. With another generation the state belongs to the newer query and is left
        // alone.
        if (state_.searchGeneration.get() == request.generation && state_.mode.get() == SearchMode::local) {
            state_.cloudSemanticEnhancementState.set({State::Cancelled{}});
            state_.cloudSemanticTask.set(TaskHandle());
        }
        co_return;
    }
    // This must come before the selection, which dereferences the first id.
    if (count == 0) {
        finishCloudSemantic(request, State::NoLocalMatch{request.target,
                                                         "已理解为系统设置需求，但当前系统的本机设置目录中没有对应的可用页面；已保留原本机结果。"});
        co_return;
    }
    selectCloudSemanticRow([&](const SearchResultItem& row) { return row.id == *firstID; });
    std::string summary = "已从本机系统设置目录找到 " + std::to_string(count) + " 个可用页面";
    // With three ids proposed and two pages found, 2 < 3 adds the remark about omitted pages.
    if (count < intent.settingIDs.size()) summary += "；当前系统不可用的页面已省略";
    summary += "；仍需选择后才会打开，不会读取或修改设置";
    finishCloudSemantic(request, State::Applied{request.target, summary, static_cast<std::int64_t>(count)});
}

// The program's steps come from the model, but they are run locally on the numbers recorded from
// the user's text. If execution fails, the function returns before any list is cleared, so the
// earlier local results stay on screen.
void SearchAppModel::applyCloudCalculation(const CloudSemanticRequest& request, const CalculationProgram& program) {
    auto presentation = CalculationProgramExecutor::executeProgram(
        program, request.projection.validationContext.calculationNumbers, request.text);
    if (!presentation) {
        finishCloudSemantic(request, State::NotApplied{request.target, std::string(describe(presentation.error()))});
        return;
    }
    // The three source lists are emptied together with the visible one, so that a later merge does
    // not bring old rows back beside the calculation.
    state_.localDeterministicResults.set({});
    state_.localOnDeviceResults.set({});
    state_.localCloudSemanticResults.set({});
    state_.localSearchInterpretation.set(localization().localized("联网 AI 已转换为受控本机计算步骤"));
    state_.localSearchFeedback.set(std::nullopt);
    state_.canSearchOriginalLocalText.set(false);
    state_.calculation.set(std::move(*presentation));
    // A leftover error would contradict the new value, so both fields change together.
    state_.calculationError.set(std::nullopt);
    state_.results.set({});
    if (state_.selectedIndex.get() != 0) state_.selectedIndex.set(0);
    state_.isSearching.set(false);
    finishCloudSemantic(request, State::Applied{request.target, "已由本机 Decimal 引擎执行受控计算；再按回车可复制结果", 1});
}

// Converts the model's conditions into the same intent type the local parser produces and runs the
// ordinary local search with it, so that files are found by one path however the query was
// understood.
Task<void> SearchAppModel::applyCloudFileIntent(CloudSemanticRequest request, CloudFileSearchIntent intent) {
    const CancellationToken token = co_await currentToken();
    auto adapted = CloudSemanticFileIntentAdapter::adaptFileIntent(intent, request.projection, localSearchIntentContext());
    if (!adapted) {
        // If the conditions cannot be adapted, the user's text itself may still be a plain request
        // for recently used files, which the local parser can answer.
        if (co_await applyRecentlyUsedFallback(request)) {
            state_.cloudSemanticTask.set(TaskHandle());
            co_return;
        }
        if (isStaleCloudSemantic(request, token)) co_return;
        finishCloudSemantic(request, State::NotApplied{request.target, describe(adapted.error())});
        co_return;
    }
    LocalNameSearchIntent converted = std::move(*adapted);
    if (converted.interpretation) {
        converted.interpretation = localization().localizedComposite(*converted.interpretation);
    }
    // Both values are read now, because the converted intent is moved into the search below.
    const std::optional<std::string> blocking = converted.blockingMessage;
    const bool recentlyUsed = converted.itemFilter && converted.itemFilter->requiresLastUsedDate;
    state_.localCloudSemanticResults.set({});
    // The generation does not change here, so the earlier searches would still pass as current and
    // could overwrite the new rows. They have to be cancelled explicitly.
    state_.searchTask.get().cancel();
    state_.onDeviceSearchTask.get().cancel();
    // The file index's rows come after the local ones: the count (and so the
    // banner) waits for its final batch.
    co_await performLocalSearch(request.text, std::move(converted), request.generation, false, true);
    if (isStaleCloudSemantic(request, token)) co_return;
    // The search runs even with a blocking message, and the message is then reported in place of a
    // count.
    if (blocking) {
        finishCloudSemantic(request, State::NotApplied{request.target, *blocking});
        co_return;
    }
    const std::size_t count = state_.results.get().size();
    // No file found is still Applied, with a count of 0: the conditions were converted and used,
    // there was just nothing that met them.
    if (count == 0) {
        finishCloudSemantic(request, State::Applied{request.target, "已转换为受控本机文件条件；本机没有名称和类型都符合的文件。", 0});
        co_return;
    }
    finishCloudSemantic(request, State::Applied{request.target,
                                                recentlyUsed ? "已理解为最近使用的文件；仍需选择结果后才会打开"
                                                             : "已转换为受控本机文件条件；仍需选择结果后才会打开",
                                                static_cast<std::int64_t>(count)});
}

// Tries to read the user's own text as a request for recently used files, without the model's
// conditions. False means the text is no such request, and then nothing has been touched. True
// means that the search was run, with or without rows. The slot is left to the two callers, which
// is why the state is set directly and not through finishCloudSemantic.
Task<bool> SearchAppModel::applyRecentlyUsedFallback(CloudSemanticRequest request) {
    const CancellationToken token = co_await currentToken();
    auto parsed = LocalNameSearchIntent::parseRecentlyUsedRequest(request.text, localSearchIntentContext());
    if (!parsed) co_return false;
    const std::optional<std::string> blocking = parsed->blockingMessage;
    state_.localCloudSemanticResults.set({});
    // As in applyCloudFileIntent, the generation stays the same, so the earlier searches must be
    // stopped before this one fills the lists.
    state_.searchTask.get().cancel();
    state_.onDeviceSearchTask.get().cancel();
    co_await performLocalSearch(request.text, std::move(*parsed), request.generation, false, true);
    // A search that outlived its query writes no banner, yet the answer remains true, so the
    // caller does not go on to report a failure.
    if (!isStaleCloudSemantic(request, token)) {
        if (blocking) {
            state_.cloudSemanticEnhancementState.set(
                {State::NotApplied{request.target, localization().localizedComposite(*blocking)}});
        } else {
            state_.cloudSemanticEnhancementState.set(
                {State::Applied{request.target, localization().localized("已理解为最近使用的文件；仍需选择结果后才会打开"),
                                static_cast<std::int64_t>(state_.results.get().size())}});
        }
    }
    co_return true;
}

// A Chinese name followed by a few Latin letters the model found ambiguous
// ("项目计划ab"): the files and folders whose names hold the Chinese part,
// unless the local search already found a file or folder by name.
Task<bool> SearchAppModel::applyTrailingLatinTypoFallback(CloudSemanticRequest request) {
    const CancellationToken token = co_await currentToken();
    const auto split = splitTrailingLatinTypo(request.text);
    if (!split) co_return false;
    // The reference is used only up to the next await; after that the list may have been replaced.
    const auto& shown = state_.results.get();
    // Only a direct match of a file or folder stops the fallback. An application row, or a file
    // with weaker confidence, does not show that the full name exists.
    if (std::any_of(shown.begin(), shown.end(), [](const SearchResultItem& row) {
            return (row.kind == SearchResultKind::file || row.kind == SearchResultKind::folder) &&
                   row.confidence == SearchMatchConfidence::direct;
        })) {
        co_return false;
    }
    auto candidates = co_await trailingNameTypoCandidates(split->core);
    auto rows = trailingLatinTypoResults(*split, candidates);
    // Also compares the text, and answers false for a stale query, so callers must test for
    // staleness before they show a message of their own.
    if (rows.empty() || !isCurrentLocalQuery(request.text, request.generation, token)) co_return false;
    for (auto& row : rows) row.reason = localization().localizedComposite(row.reason);
    const std::size_t count = rows.size();
    state_.localCloudSemanticResults.set(std::move(rows));
    co_await presentLocalResults(request.generation);
    if (!isCurrentLocalQuery(request.text, request.generation, token)) co_return false;
    // For "项目计划ab" with two rows, the sentence names "ab" as the ignored ending, gives the count
    // 2, and quotes "项目计划" as the part that was searched.
    state_.cloudSemanticEnhancementState.set(
        {State::Applied{request.target,
                        localization().localizedComposite("末尾的“" + split->latinSuffix + "”没有当成文件名。本机找到 " +
                                                          std::to_string(count) + " 个名称里有“" + split->core +
                                                          "”的文件或文件夹，仍需选择后才会打开。"),
                        static_cast<std::int64_t>(count)}});
    co_return true;
}

// A request the model found unsupported may still be a search of a term
// with a named engine or site ("用百度搜索猫"): the local parser's row
// takes the list's place. Answers whether the text is such a search, also
// when the query moved on and nothing was shown.
bool SearchAppModel::applyNaturalLanguageWebSearchFallback(const CloudSemanticRequest& request,
                                                           const CancellationToken& token) {
    // Engines and shortcuts are both offered to the parser, the built-in ones and the user's own,
    // so a custom name works here as a known one does.
    std::vector<WebSearchEngine> engines = WebSearchEngineStore::builtInEngines();
    const auto& custom = services_.webSearchEngineStore->customEngines();
    engines.insert(engines.end(), custom.begin(), custom.end());
    const auto shortcuts = allShortcuts(services_);
    auto search = NaturalLanguageWebSearch::parse(request.text, engines, shortcuts);
    if (!search) return false;
    // True without showing anything: the text was recognised, so the caller skips its
    // "unsupported" message, which would otherwise land on a newer query.
    if (isStaleCloudSemantic(request, token)) return true;
    state_.localCloudSemanticResults.set({});
    // The visible list is replaced rather than merged, and the same row is then copied into the
    // deterministic group so that the two agree.
    state_.results.set({search->resultItem(localization())});
    state_.localDeterministicResults.set(state_.results.get());
    state_.selectedIndex.set(0);
    state_.localSearchInterpretation.set(localization().localized("已理解：按回车后用默认浏览器打开这个搜索，输入过程不联网。"));
    // The row has displaced the ordinary local results, so searching for the text as typed is
    // offered as a way back.
    state_.canSearchOriginalLocalText.set(true);
    state_.isSearching.set(false);
    state_.cloudSemanticEnhancementState.set(
        {State::Applied{request.target, localization().localized("这句由本机识别为站内搜索；仍需按回车才会交给浏览器"),
                        static_cast<std::int64_t>(state_.results.get().size())}});
    return true;
}

}  // namespace tavrin
