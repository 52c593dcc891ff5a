// Intent protocol V2 in the search model: resolving a typed request into a
// plan (deterministic answers first, then the configured model through the
// coordinator), confirming it, and running it through the plan executor
// with the model's five step handlers. Everything here runs on the main
// executor; a resolution or an execution writes only while its request or
// plan context is still the live one.

#include "model/SearchAppModel.h"

#include "ai/intent/IntentFileSearch.h"
#include "ai/intent/IntentResolutionCoordinator.h"
#include "core/async/CurrentTask.h"
#include "core/async/Spawn.h"
#include "core/stores/PersistenceKeys.h"
#include "core/text/SearchTextProfile.h"
#include "model/LocalRetrievalLookups_p.h"
#include "model/TextPredicates_p.h"
#include "sources/apps/ApplicationCatalog.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>

namespace tavrin {

namespace {

using Resolution = IntentV2ResolutionState;
using Execution = IntentV2ExecutionState;
using StepResult = std::expected<void, ActionPlanStepFailure>;

// Shown when the text names a standard folder but resolveStandardDirectory produced no plan for
// it.
constexpr std::string_view unreachableFolderText = "本机目录当前不可访问，未请求模型。";
constexpr std::string_view notConfiguredText = "当前 AI 服务尚未配置，未请求模型；本机结果未改变。";
constexpr std::string_view noPlanText = "未能生成有效计划，已保留本机结果。";
// Stands in for the provider's identity between the start of a request and the moment
// runIntentV2Resolution has built a provider.
constexpr std::string_view currentServiceText = "当前 AI 服务";
constexpr std::string_view unfinishedText = "本机执行未完成，原有结果未改变。";
constexpr std::string_view chooseTargetText = "请先选择一个仍然存在的文件或文件夹。";

// The search decisions ask the user to choose because those steps just fill the result list, while
// openTarget reports something already done. Decisions without a sentence of their own share the
// default one.
std::string completionSummary(IntentDecisionV2 decision) {
    switch (decision) {
    case IntentDecisionV2::searchApplication: return "已完成本机应用搜索，请从结果中选择。";
    case IntentDecisionV2::searchFile:
    case IntentDecisionV2::searchRecentFile: return "已完成本机文件搜索，请从结果中选择。";
    case IntentDecisionV2::openTarget: return "已打开唯一匹配结果。";
    case IntentDecisionV2::compoundTask: return "已完成可执行的低风险步骤。";
    default: return "已完成低风险本机动作。";
    }
}

// stat follows links, so a link to a deleted file counts as gone. A path that cannot be reached,
// for example through a folder without search permission, counts as gone too.
bool existsOnDisk(const Url& url) {
    struct stat info{};
    return ::stat(url.path().c_str(), &info) == 0;
}

// A file a plan must not hand to the desktop's opener, which would start it:
// anything with an execute permission, a desktop entry, or a script.
bool isExecutableTarget(const std::string& path) {
    struct stat info{};
    // The regular-file test has to come before the permission test: folders normally carry execute
    // bits and would otherwise be taken for programs. Since stat follows links, a link to a
    // program is judged by the program's mode.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    if (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) return true;
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is used. Lower
    // case lets "Setup.SH" match ".sh". For a link this is the link's own name, not its target's.
    std::string lower = path.substr(path.rfind('/') + 1);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (std::string_view suffix : {".desktop", ".appimage", ".sh", ".run", ".jar", ".exe", ".bat", ".cmd", ".msi"}) {
        if (lower.ends_with(suffix)) return true;
    }
    // Catches scripts with neither an execute bit nor a known suffix by their first two bytes,
    // "#!". A file with fewer than two bytes fails the read and counts as no script.
    std::ifstream file(path, std::ios::binary);
    char head[2] = {};
    return file.read(head, 2) && head[0] == '#' && head[1] == '!';
}

// Rebuilds an index entry from a result row so that an intent can score it. The row must have a
// URL, which resultMatchesFileIntent checks first. The size is read from disk on each call and
// stays empty if stat fails; tags are not carried by the row and are left empty.
IndexedItem indexedItem(const SearchResultItem& row) {
    std::optional<std::int64_t> size;
    struct stat info{};
    if (::stat(row.url->path().c_str(), &info) == 0) size = static_cast<std::int64_t>(info.st_size);
    return IndexedItem{.id = row.id,
                       .title = row.title,
                       .url = *row.url,
                       .kind = row.kind,
                       .fileSize = size,
                       .contentModificationDate = row.contentModificationDate,
                       .finderTags = {},
                       .lastUsedDate = row.lastUsedDate,
                       .searchProfile = SearchTextProfile::forName(row.title),
                       .persistenceKey = hashedPersistenceKey(row.id)};
}

}  // namespace

// ------------------------------------------------------------- resolution

void SearchAppModel::startIntentV2Resolution() {
    if (state_.mode.get() != SearchMode::local) return;
    // One request at a time: a second start while a request id is set does nothing.
    // finishIntentV2Request clears the id again.
    if (state_.intentV2RequestID.get()) return;
    // isIntentV2RequestCurrent trims the query in the same way, so blanks added at either end
    // while waiting do not make the answer stale.
    const std::string text = model_detail::trimmed(state_.query.get());
    if (text.empty()) return;
    // Comes before the session is read further down, so that the request carries the session id
    // and generation that hold after the old plan has been dropped.
    invalidateIntentV2Session();

    const LocalNameSearchIntent parsed = LocalNameSearchIntent::parse(text, localSearchIntentContext());
    // The parser already knows this text cannot be searched and says why, so its message is shown
    // and no request is made.
    if (parsed.blockingMessage) {
        state_.intentV2ResolutionState.set({Resolution::Failed{*parsed.blockingMessage}});
        return;
    }
    // A question about recently used items needs last-used dates, which the ordinary local search
    // can filter by. It is run directly and no plan context is stored, so there is nothing to
    // confirm.
    if (parsed.itemFilter && parsed.itemFilter->requiresLastUsedDate) {
        state_.forceOriginalLocalSearch.set(false);
        scheduleSearch(true);
        std::string summary = parsed.interpretation.value_or("最近使用");
        constexpr std::string_view understood = "已理解：";
        // The parser's sentence may start with this prefix; "已理解：最近使用" is cut to "最近使用". The size
        // is in bytes, which suits erase on a UTF-8 string.
        if (summary.starts_with(understood)) summary.erase(0, understood.size());
        state_.intentV2ResolutionState.set({Resolution::Local{std::move(summary)}});
        return;
    }
    if (auto resolution = resolveStandardDirectory(text)) {
        applyIntentV2LocalResolution(*resolution, text);
        return;
    }
    // Reached when the text does name a standard folder but the step above could not resolve it.
    // Stopping here keeps the text from being sent to a model for a folder that is not accessible.
    if (NaturalLanguageLocalResolution::standardDirectory(text)) {
        state_.intentV2ResolutionState.set({Resolution::Failed{std::string(unreachableFolderText)}});
        return;
    }
    auto& store = *services_.aiConfigurationStore;
    const AIConfiguration configuration = store.configuration();
    const std::shared_ptr<IntentProvider> injected = services_.injectedIntentProvider;
    // An injected provider brings its own means of answering, so the credential check applies only
    // without one.
    if (!injected && !store.hasUsableCredential()) {
        state_.intentV2ResolutionState.set({Resolution::Failed{std::string(notConfiguredText)}});
        return;
    }
    const IntentSessionContextV2& session = state_.intentSessionContext.get();
    // A snapshot of what the answer will depend on. isIntentV2RequestCurrent later compares these
    // fields with the live state, so a field that can change the answer belongs in both places.
    IntentV2Request request{.id = Uuid::random(),
                            .sessionID = session.sessionID,
                            .generation = session.generation,
                            .sourceText = text,
                            .profileID = store.activeProfileID(),
                            .configuration = configuration,
                            .provider = injected,
                            .hints = {session.selectedResultID.has_value(), session.lastOperation}};
    state_.intentSessionContext.mutate([&](IntentSessionContextV2& context) { context.aiConfigurationID = request.profileID; });
    // Set before the task is spawned: runIntentV2Resolution begins by comparing this id with its
    // request and would give up as stale if the id were not yet there.
    state_.intentV2RequestID.set(request.id);
    state_.intentV2ResolutionState.set(
        {Resolution::Requesting{injected ? injected->identity() : std::string(currentServiceText)}});
    state_.intentV2Task.set(spawn(environment_.mainExecutor, runIntentV2Resolution(weakSelf(), std::move(request))));
}

// Stores a plan found without a model. The state becomes Local, not Resolved, so
// confirmIntentV2Plan does not take it up. The plan id and the context are written together
// because isIntentV2PlanContextCurrent requires them to agree.
void SearchAppModel::applyIntentV2LocalResolution(const NaturalLanguageLocalResolution& resolution, const std::string& text) {
    state_.intentV2ResolutionState.set({Resolution::Local{resolution.interpretation}});
    state_.intentSessionContext.mutate([&](IntentSessionContextV2& context) { context.activePlanID = resolution.plan.id; });
    const IntentSessionContextV2& session = state_.intentSessionContext.get();
    state_.intentV2PlanContext.set(
        IntentPlanContextV2{session.sessionID, session.generation, text, resolution.envelope, resolution.plan});
}

// False as soon as something the request was built from has changed. If "report" was sent and the
// field now reads "reports", the ids still match but the text does not, and the answer is dropped.
// A changed mode, session, profile or configuration has the same effect.
bool SearchAppModel::isIntentV2RequestCurrent(const IntentV2Request& request) const {
    const auto& store = *services_.aiConfigurationStore;
    const IntentSessionContextV2& session = state_.intentSessionContext.get();
    return state_.intentV2RequestID.get() == request.id && state_.mode.get() == SearchMode::local &&
           session.sessionID == request.sessionID && session.generation == request.generation &&
           model_detail::trimmed(state_.query.get()) == request.sourceText && store.activeProfileID() == request.profileID &&
           store.configuration() == request.configuration;
}

void SearchAppModel::finishIntentV2Request(const Uuid& requestID) {
    // A late finish from an older request finds another id here and leaves the newer request and
    // its task untouched.
    if (state_.intentV2RequestID.get() != requestID) return;
    state_.intentV2RequestID.set(std::nullopt);
    if (state_.intentV2Task.get()) state_.intentV2Task.set(TaskHandle());
}

// Ends a request without a plan. A failure is shown only while the request is current; a stale one
// ends quietly so that its message does not cover newer state.
void SearchAppModel::failIntentV2Request(const IntentV2Request& request, bool cancelled) {
    if (!isIntentV2RequestCurrent(request)) {
        // The request still holds the slot although its query, mode or configuration has moved on,
        // so the session built around it is dropped as well. The finish that follows copes with an
        // id that is already cleared.
        if (state_.intentV2RequestID.get() == request.id) invalidateIntentV2Session();
        finishIntentV2Request(request.id);
        return;
    }
    state_.intentV2ResolutionState.set(cancelled ? Resolution{Resolution::Cancelled{}}
                                                 : Resolution{Resolution::Failed{std::string(noPlanText)}});
    finishIntentV2Request(request.id);
}

Task<void> SearchAppModel::runIntentV2Resolution(std::weak_ptr<SearchAppModel> weak, IntentV2Request request) {
    const CancellationToken token = co_await currentToken();
    // From here the strong reference keeps the model alive across the awaits below, until the
    // coroutine ends.
    auto self = weak.lock();
    if (!self) co_return;
    if (token.isCancelled()) co_return self->failIntentV2Request(request, true);
    if (!self->isIntentV2RequestCurrent(request)) co_return self->finishIntentV2Request(request.id);

    std::shared_ptr<IntentProvider> provider = request.provider;
    if (provider) {
        self->state_.intentV2ResolutionState.set({Resolution::Requesting{provider->identity()}});
    } else {
        // Loading the key suspends, and the user may type, switch mode or cancel meanwhile. That
        // is why cancellation and currency are tested again before the key is used.
        auto key = co_await self->services_.aiConfigurationStore->loadAPIKeyForRequest();
        // Cancellation can arrive through the task's token or as the key loader's own error; both
        // are shown as cancelled and not as a failed plan.
        if (!key) co_return self->failIntentV2Request(request, token.isCancelled() || key.error().isCancellation());
        if (token.isCancelled()) co_return self->failIntentV2Request(request, true);
        if (!self->isIntentV2RequestCurrent(request)) co_return self->finishIntentV2Request(request.id);
        // A successful load may still hold no key, which is passed on as empty text. A null
        // provider then ends the request as failed.
        provider = self->services_.makeIntentProvider(request.configuration, key->value_or(""));
        if (!provider) co_return self->failIntentV2Request(request, false);
        // Replaces the general service text set at the start with the identity of the provider
        // that was really built.
        self->state_.intentV2ResolutionState.set({Resolution::Requesting{provider->identity()}});
    }

    const IntentResolutionCoordinator coordinator{self->services_.standardDirectoryProvider.get(),
                                                  self->services_.searchScopeStore->includedURLs(),
                                                  self->services_.searchScopeStore->excludedPaths(), provider, {}};
    auto outcome = co_await coordinator.resolve(request.sourceText, true, request.hints);
    if (!outcome) {
        const auto& failure = outcome.error();
        // Three signs of cancellation are gathered: the task's token, the coordinator's own
        // cancelled result, and a provider failure with the cancelled code. Other errors show the
        // text about no valid plan.
        const bool cancelled =
            token.isCancelled() || std::holds_alternative<IntentResolutionCancelled>(failure) ||
            (std::holds_alternative<IntentProviderFailure>(failure) &&
             std::get<IntentProviderFailure>(failure) == IntentProviderFailure{IntentProviderError::cancelled});
        co_return self->failIntentV2Request(request, cancelled);
    }
    // A result can arrive although the task was cancelled in the meantime; the cancellation wins
    // and the result is discarded.
    if (token.isCancelled()) co_return self->failIntentV2Request(request, true);
    if (!self->isIntentV2RequestCurrent(request)) {
        if (self->state_.intentV2RequestID.get() == request.id) self->invalidateIntentV2Session();
        co_return self->finishIntentV2Request(request.id);
    }
    // The coordinator may answer locally too, and that answer takes the same path as one found
    // before the request.
    if (const auto* local = std::get_if<IntentResolutionOutcome::Local>(&outcome->value)) {
        self->applyIntentV2LocalResolution(local->resolution, request.sourceText);
    } else if (const auto* remote = std::get_if<IntentResolutionOutcome::Remote>(&outcome->value); remote && remote->plan) {
        self->state_.intentV2ResolutionState.set({Resolution::Resolved{remote->intent.decision, *remote->plan}});
        // The plan id goes into the session before the context is stored. Confirmation needs the
        // resolved plan, the stored context and the session's active plan id to agree; with one of
        // the three left out, confirmIntentV2Plan returns an empty handle.
        self->state_.intentSessionContext.mutate(
            [&](IntentSessionContextV2& context) { context.activePlanID = remote->plan->id; });
        const IntentSessionContextV2& session = self->state_.intentSessionContext.get();
        self->state_.intentV2PlanContext.set(
            IntentPlanContextV2{session.sessionID, session.generation, request.sourceText, remote->intent, *remote->plan});
    } else {
        // Also covers a remote answer that carries an intent but no plan, since there would be
        // nothing to confirm.
        self->state_.intentV2ResolutionState.set({Resolution::Ambiguous{}});
    }
    // Comes last, after the result is in place, and frees the slot so that startIntentV2Resolution
    // accepts a new request.
    self->finishIntentV2Request(request.id);
}

// Leaves the plan aside and searches for the words as typed. The flag is set before the search is
// scheduled; the last-used branch of startIntentV2Resolution clears it again.
void SearchAppModel::searchIntentV2OriginalText() {
    if (state_.mode.get() != SearchMode::local) return;
    invalidateIntentV2Session();
    state_.forceOriginalLocalSearch.set(true);
    scheduleSearch(true);
}

// ---------------------------------------------------------- confirmation

bool SearchAppModel::isIntentV2PlanContextCurrent(const IntentPlanContextV2& context) const {
    // Tested before a step acts and again after an await. Comparing the whole stored context
    // catches a replaced plan, and an empty one equals nothing; the session fields catch an
    // invalidated session.
    const IntentSessionContextV2& session = state_.intentSessionContext.get();
    return state_.mode.get() == SearchMode::local && state_.intentV2PlanContext.get() == context &&
           session.sessionID == context.sessionID && session.generation == context.generation &&
           session.activePlanID == context.plan.id;
}

// Opening counts the rows that fit the plan's file intent. Copying goes by the selection first:
// with one, it alone must be a local file still in the results; without one, the results must hold
// exactly one local file. With two files listed and none selected the answer is false.
bool SearchAppModel::hasUniqueIntentV2Target(const IntentPlanContextV2& context, ActionPlanToolID tool) const {
    if (tool == ActionPlanToolID::openTarget) return intentV2OpenCandidates(context).size() == 1;
    const auto& rows = state_.results.get();
    if (state_.intentSessionContext.get().selectedResultID) return selectedLocalFileResultCount() == 1;
    return std::count_if(rows.begin(), rows.end(), [](const SearchResultItem& row) { return row.isLocalFileResult(); }) == 1;
}

// Counts rows and not ids, so 0 means no selection, a selected row that has left the results, or
// one that is not a local file.
std::size_t SearchAppModel::selectedLocalFileResultCount() const {
    const auto& selected = state_.intentSessionContext.get().selectedResultID;
    if (!selected) return 0;
    const auto& rows = state_.results.get();
    return static_cast<std::size_t>(std::count_if(rows.begin(), rows.end(), [&](const SearchResultItem& row) {
        return row.id == *selected && row.isLocalFileResult();
    }));
}

// Starts the plan on display and returns its task. An empty handle means nothing was started.
TaskHandle SearchAppModel::confirmIntentV2Plan() {
    if (state_.mode.get() != SearchMode::local) return {};
    const auto* resolved = std::get_if<Resolution::Resolved>(&state_.intentV2ResolutionState.get().value);
    if (!resolved) return {};
    const auto& stored = state_.intentV2PlanContext.get();
    // The plan the user sees and the stored one must be the same, so that a confirmation cannot
    // run a plan other than the one shown.
    if (!stored || stored->plan != resolved->plan) return {};
    // Copied because the stored context can be replaced while the plan runs; the copy is what
    // later checks compare against.
    const IntentPlanContextV2 context = *stored;
    if (!isIntentV2PlanContextCurrent(context)) return {};
    // A second confirmation during a run is ignored. runIntentV2Execution empties this task when
    // it ends with a current context.
    if (state_.intentV2ExecutionTask.get()) return {};
    const ActionPlan& plan = context.plan;
    // The target is checked up front only for a plan with one step. In a longer plan an earlier
    // search may still change the rows, so the decision is left to the step's own handler.
    if (plan.steps.size() == 1 &&
        (plan.steps[0].tool == ActionPlanToolID::openTarget || plan.steps[0].tool == ActionPlanToolID::copyPath) &&
        !hasUniqueIntentV2Target(context, plan.steps[0].tool)) {
        showNotice(localization().localized(plan.steps[0].tool == ActionPlanToolID::openTarget
                                                ? "请先选择唯一的本机结果再打开。"
                                                : "请先选择一个本机文件或文件夹再复制路径。"));
        return {};
    }
    const IntentDecisionV2 decision = resolved->decision;
    state_.intentV2ExecutionState.set({Execution::Executing{decision}});
    auto executor = makeIntentV2PlanExecutor(context);
    TaskHandle handle =
        spawn(environment_.mainExecutor, runIntentV2Execution(weakSelf(), std::move(executor), plan, context, decision));
    state_.intentV2ExecutionTask.set(handle);
    return handle;
}

// Builds a new executor and ledger for each confirmation, so no record of steps carries over from
// an earlier run. The handlers ignore the text argument and take what they need from the context.
std::shared_ptr<RegisteredActionPlanExecutor> SearchAppModel::makeIntentV2PlanExecutor(const IntentPlanContextV2& context) {
    using Handler = RegisteredActionPlanExecutor::Handler;
    // Handlers hold the model weakly and the context by value: the executor does not keep the
    // model alive, and a handler can tell when its plan has been replaced.
    const std::weak_ptr<SearchAppModel> weak = weakSelf();
    std::map<ActionPlanToolID, Handler> handlers;
    handlers[ActionPlanToolID::searchApplication] = [weak, context](std::optional<std::string>) {
        return intentV2SearchApplications(weak, context);
    };
    handlers[ActionPlanToolID::searchFile] = [weak, context](std::optional<std::string>) {
        return intentV2SearchFiles(weak, context, false);
    };
    handlers[ActionPlanToolID::searchRecentFile] = [weak, context](std::optional<std::string>) {
        return intentV2SearchFiles(weak, context, true);
    };
    handlers[ActionPlanToolID::openTarget] = [weak, context](std::optional<std::string>) {
        return intentV2OpenTarget(weak, context);
    };
    handlers[ActionPlanToolID::copyPath] = [weak, context](std::optional<std::string>) {
        return intentV2CopyTargetPath(weak, context);
    };
    // Each handler tests currency itself.
    return std::make_shared<RegisteredActionPlanExecutor>(defaultToolRegistry(), std::move(handlers),
                                                          std::make_shared<ActionPlanExecutionLedger>(),
                                                          [](const Uuid&) { return true; },
                                                          ActionPlanExecutionCapabilities{false, false});
}

Task<void> SearchAppModel::runIntentV2Execution(std::weak_ptr<SearchAppModel> weak,
                                                std::shared_ptr<RegisteredActionPlanExecutor> executor, ActionPlan plan,
                                                IntentPlanContextV2 context, IntentDecisionV2 decision) {
    const CancellationToken token = co_await currentToken();
    // Tested without taking a strong reference, so that this coroutine does not hold the model
    // during the run. The lock after the await decides whether there is still something to report
    // to.
    if (weak.expired()) co_return;
    auto outcome = co_await executor->executePlan(plan, std::nullopt);
    auto self = weak.lock();
    if (!self) co_return;
    // A run that finished after it was cancelled is reported as cancelled, not as completed.
    if (outcome && token.isCancelled()) outcome = std::unexpected(ActionPlanExecutionFailure{ActionPlanExecutionCancelled{}});
    // A stale completion or failure writes nothing.
    if (!self->isIntentV2PlanContextCurrent(context)) co_return;
    auto& state = self->state_;
    // Emptying the task lets confirmIntentV2Plan start another run, so each of the three endings
    // below calls it.
    const auto clearTask = [&] {
        if (state.intentV2ExecutionTask.get()) state.intentV2ExecutionTask.set(TaskHandle());
    };
    if (outcome) {
        const std::string summary = completionSummary(decision);
        state.intentV2ExecutionState.set({Execution::Completed{decision, summary}});
        // With the resolution no longer Resolved, the same plan cannot be confirmed a second time.
        state.intentV2ResolutionState.set({Resolution::Completed{decision, summary}});
        clearTask();
        co_return;
    }
    const auto& failure = outcome.error();
    // Only the execution state changes here. The resolution stays Resolved, so the user can
    // confirm the plan again after cancelling.
    if (std::holds_alternative<ActionPlanExecutionCancelled>(failure)) {
        state.intentV2ExecutionState.set({Execution::Cancelled{}});
        clearTask();
        co_return;
    }
    std::string message(unfinishedText);
    // An error from the executor itself has its own description; other failures keep the general
    // sentence.
    if (const auto* error = std::get_if<RegisteredActionPlanExecutorError>(&failure)) message = describe(*error);
    state.intentV2ExecutionState.set({Execution::Failed{message}});
    state.intentV2ResolutionState.set({Resolution::Failed{message}});
    clearTask();
}

// ------------------------------------------------------------ step handlers

std::optional<LocalNameSearchIntent> SearchAppModel::intentV2FileIntent(const IntentPlanContextV2& context, bool recent) const {
    // Turns the plan back into a local search intent. The envelope's file part is preferred; a
    // compound plan without a usable one falls back to parsing the typed text, where recent has no
    // effect. With neither there is no intent, and the search and open steps fail.
    const LocalSearchIntentContext intentContext = localSearchIntentContext();
    if (context.envelope.file) {
        if (auto intent = localNameSearchIntent(*context.envelope.file, intentContext, recent)) return intent;
    }
    if (context.envelope.compound) return LocalNameSearchIntent::parse(context.sourceText, intentContext);
    return std::nullopt;
}

// A row fits if the intent gives it a score at all, however low. The URL test must stay ahead of
// indexedItem, which dereferences the URL.
bool SearchAppModel::resultMatchesFileIntent(const SearchResultItem& row, const LocalNameSearchIntent& intent) {
    if (!row.url || !row.url->isFileURL()) return false;
    if (row.kind != SearchResultKind::file && row.kind != SearchResultKind::folder) return false;
    return intent.matchScore(indexedItem(row)).has_value();
}

// Works on the rows present at the moment of the call, so its answer can differ between confirming
// a plan and running its open step. The rows are returned as copies, which stay valid if the
// results change afterwards.
std::vector<SearchResultItem> SearchAppModel::intentV2OpenCandidates(const IntentPlanContextV2& context) const {
    const auto intent = intentV2FileIntent(context, false);
    if (!intent) return {};
    std::vector<SearchResultItem> candidates;
    for (const auto& row : state_.results.get()) {
        if (resultMatchesFileIntent(row, *intent)) candidates.push_back(row);
    }
    return candidates;
}

// Called before a search step writes its rows, so that a search still under way is told to stop
// and does not compete with them.
void SearchAppModel::cancelIntentV2SearchWork() {
    state_.searchTask.get().cancel();
    state_.onDeviceSearchTask.get().cancel();
    state_.cloudSemanticTask.get().cancel();
}

// Called once a step has succeeded. startIntentV2Resolution passes lastOperation on as a hint with
// a request.
void SearchAppModel::recordIntentV2Operation(IntentSessionOperationV2 operation) {
    state_.intentSessionContext.mutate([&](IntentSessionContextV2& context) { context.lastOperation = operation; });
}

Task<std::expected<void, ActionPlanStepFailure>> SearchAppModel::intentV2SearchApplications(std::weak_ptr<SearchAppModel> weak,
                                                                                         IntentPlanContextV2 context) {
    const CancellationToken token = co_await currentToken();
    auto self = weak.lock();
    if (!self || !context.envelope.application || !self->isIntentV2PlanContextCurrent(context)) {
        co_return std::unexpected(ActionPlanStepFailure::failed);
    }
    self->cancelIntentV2SearchWork();
    // Converted by number, so the two enums must give each category the same value. Inserting a
    // category into one of them alone would silently search for the wrong kind.
    const auto category = static_cast<CloudApplicationCategory>(static_cast<int>(context.envelope.application->category));
    const std::vector<std::string> names = context.envelope.application->suggestedNames;
    ApplicationCatalog* catalog = self->services_.applicationCatalog.get();
    const auto& aliasesByID = self->services_.aliasStore->aliasesByID.get();
    // The names and aliases are copied because the closure runs on the catalog's executor, while
    // the alias store may change on the main one.
    auto aliases = std::make_shared<const ApplicationAliasDictionary>(aliasesByID.begin(), aliasesByID.end());
    // Named before the await: g++ 12 mis-moves closures built inside a
    // co_await expression.
    std::function<SearchModelState::Rows()> suggest = [catalog, category, names, aliases] {
        return catalog->semanticSuggestions(category, names, *aliases, 8);
    };
    auto rows = co_await model_detail::onExecutor<SearchModelState::Rows>(*self->services_.applicationCatalogExecutor,
                                                                          std::move(suggest));
    // The lookup ran elsewhere, so both tests are repeated before the results are touched. A stale
    // plan leaves the current rows as they are.
    if (token.isCancelled()) co_return std::unexpected(ActionPlanStepFailure::cancelled);
    if (!self->isIntentV2PlanContextCurrent(context)) co_return std::unexpected(ActionPlanStepFailure::failed);
    auto& state = self->state_;
    // Read before the rows are moved away in the next statement.
    const bool none = rows.empty();
    state.localDeterministicResults.set(std::move(rows));
    // The other two row sets are emptied so that hits from an earlier search are not presented
    // beside the applications.
    state.localOnDeviceResults.set({});
    state.localCloudSemanticResults.set({});
    state.localSearchInterpretation.set(self->localization().localizedComposite(
        "AI 已理解：查找" + std::string(displayName(category)) + "类应用"));
    state.localSearchFeedback.set(none ? std::optional(self->localization().localized("本机没有找到已收录的匹配应用。"))
                                       : std::nullopt);
    if (state.canFilterLocalResults.get()) state.canFilterLocalResults.set(false);
    if (state.isSearching.get()) state.isSearching.set(false);
    co_await self->presentLocalResults(state.searchGeneration.get());
    self->recordIntentV2Operation(IntentSessionOperationV2::searchApplication);
    co_return StepResult{};
}

Task<std::expected<void, ActionPlanStepFailure>> SearchAppModel::intentV2SearchFiles(std::weak_ptr<SearchAppModel> weak,
                                                                                  IntentPlanContextV2 context, bool recent) {
    const CancellationToken token = co_await currentToken();
    auto self = weak.lock();
    if (!self) co_return std::unexpected(ActionPlanStepFailure::failed);
    // Without an intent there is nothing to search for, and the step fails before running searches
    // are cancelled or rows cleared.
    auto intent = self->intentV2FileIntent(context, recent);
    if (!intent || !self->isIntentV2PlanContextCurrent(context)) co_return std::unexpected(ActionPlanStepFailure::failed);
    self->cancelIntentV2SearchWork();
    self->state_.localCloudSemanticResults.set({});
    if (intent->interpretation) intent->interpretation = self->localization().localizedComposite(*intent->interpretation);
    // Runs the plan's text and intent under the present search generation; no new generation is
    // started here.
    co_await self->performLocalSearch(context.sourceText, std::move(*intent), self->state_.searchGeneration.get(), false, true);
    if (token.isCancelled()) co_return std::unexpected(ActionPlanStepFailure::cancelled);
    if (!self->isIntentV2PlanContextCurrent(context)) co_return std::unexpected(ActionPlanStepFailure::failed);
    self->recordIntentV2Operation(recent ? IntentSessionOperationV2::searchRecentFile : IntentSessionOperationV2::searchFile);
    co_return StepResult{};
}

Task<std::expected<void, ActionPlanStepFailure>> SearchAppModel::intentV2OpenTarget(std::weak_ptr<SearchAppModel> weak,
                                                                                 IntentPlanContextV2 context) {
    auto self = weak.lock();
    if (!self || !self->intentV2FileIntent(context, false) || !self->isIntentV2PlanContextCurrent(context)) {
        co_return std::unexpected(ActionPlanStepFailure::failed);
    }
    // Evaluated again although confirmIntentV2Plan may have counted already: the rows can have
    // changed since, and a compound plan was not checked there.
    const auto candidates = self->intentV2OpenCandidates(context);
    // Opening needs exactly one candidate. None asks the user to search first, two or more ask for
    // a choice, and nothing is opened in either case.
    if (candidates.size() != 1) {
        self->notify(candidates.empty() ? "没有唯一的本机结果可打开，请先搜索并选择一个结果。" : "找到多个候选，请先选择一个结果再打开。");
        co_return std::unexpected(ActionPlanStepFailure::failed);
    }
    // Refers into the local copy and not into the results, so it stays valid while activate or
    // reveal changes the model.
    const SearchResultItem& target = candidates.front();
    // A row can outlast its file, so the disk is asked just before opening.
    if (!target.url || !existsOnDisk(*target.url)) {
        self->notify("这个结果已失效，请重新搜索。");
        co_return std::unexpected(ActionPlanStepFailure::failed);
    }
    // A plan the model proposed never starts a program: an executable, a
    // script or a desktop entry is shown in the file manager instead.
    if (isExecutableTarget(target.url->path())) {
        // If the file manager cannot show the item, the step fails; it does not fall back to
        // opening the file.
        if (auto shown = self->services_.activation.workspace->reveal(*target.url); !shown) {
            self->notify("无法在文件管理器中显示这个位置。");
            co_return std::unexpected(ActionPlanStepFailure::failed);
        }
        self->state_.isShowingActions.set(false);
        self->notify("这是可执行文件，已在文件管理器中显示，没有运行。");
    } else {
        self->activate(target);
    }
    self->recordIntentV2Operation(IntentSessionOperationV2::openTarget);
    co_return StepResult{};
}

Task<std::expected<void, ActionPlanStepFailure>> SearchAppModel::intentV2CopyTargetPath(std::weak_ptr<SearchAppModel> weak,
                                                                                     IntentPlanContextV2 context) {
    auto self = weak.lock();
    if (!self || !self->isIntentV2PlanContextCurrent(context)) co_return std::unexpected(ActionPlanStepFailure::failed);
    const auto& rows = self->state_.results.get();
    std::optional<SearchResultItem> chosen;
    if (const auto& selected = self->state_.intentSessionContext.get().selectedResultID) {
        // The selection takes precedence even if it is not a local file, in which case the check
        // further down refuses it. A selected id that has left the rows chooses nothing and leads
        // to the fallback.
        const auto found = std::find_if(rows.begin(), rows.end(), [&](const SearchResultItem& row) { return row.id == *selected; });
        if (found != rows.end()) chosen = *found;
    }
    if (!chosen) {
        std::vector<const SearchResultItem*> files;
        for (const auto& row : rows) {
            if (row.isLocalFileResult()) files.push_back(&row);
        }
        // Without a usable selection a single local file is unambiguous. With two or more nothing
        // is chosen, and the user is asked to pick one.
        if (files.size() == 1) chosen = *files.front();
    }
    // Only a local file or folder that still exists has a path to copy.
    if (!chosen || !chosen->url || !chosen->isLocalFileResult() || !existsOnDisk(*chosen->url)) {
        self->notify(chooseTargetText);
        co_return std::unexpected(ActionPlanStepFailure::failed);
    }
    // The result is kept so that the actions view closes whether or not the clipboard took the
    // text; the failure is reported after that.
    const bool written = self->writeTextToPasteboard(chosen->url->path());
    if (self->state_.isShowingActions.get()) self->state_.isShowingActions.set(false);
    if (!written) {
        self->notify("无法写入剪贴板，路径未复制。");
        co_return std::unexpected(ActionPlanStepFailure::failed);
    }
    self->notify("路径已复制");
    // Reached only after a successful write, so a failed copy is not recorded as the last
    // operation.
    self->recordIntentV2Operation(IntentSessionOperationV2::copyPath);
    co_return StepResult{};
}

}  // namespace tavrin
