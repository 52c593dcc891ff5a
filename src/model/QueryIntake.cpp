// Query intake: what happens between a keystroke and a search.
//
// Every write of the query runs the change handling with the previous text:
// an unchanged text does nothing; otherwise the notice of an earlier cut
// goes (it spoke of the text now replaced), the intent-V2 exchange ends, a
// text longer than 20000 characters is cut (which runs the handling again
// for the shortened text, and says so in the notice line) and, unless a restored text asked to stay
// unsearched, a search is scheduled. Scheduling throws away everything of
// the previous query (tasks, Spotlight queries, per-query lists and flags),
// takes a new generation and starts one task that waits 0.12 s and then
// searches, if it is still current. Each keystroke cancels the previous
// task before it asks any source, so fast typing costs one search.
//
// The cap and the one-shot suppression meet like this: the inner pass for
// the shortened text consumes a pending suppression, and the outer pass then
// goes on and schedules the search of the shortened text. A text the user
// pasted in full is therefore always searched, in its shortened form.

#include "model/SearchAppModel.h"

#include "core/async/Spawn.h"
#include "core/query/QueryCleanup.h"
#include "core/text/Graphemes.h"
#include "model/RowPredicates_p.h"
#include "model/TextPredicates_p.h"

#include <algorithm>
#include <utility>

namespace tavrin {

namespace {

constexpr std::string_view tooLongNotice = "输入内容过长，已限制为 20000 个字符。";

// The first `limit` user-perceived characters and at most `byteLimit` bytes
// (cut between scalars), or none when the text is within both. The byte
// bound keeps a few characters carrying millions of combining marks from
// passing whole.
std::optional<std::string> cappedText(const std::string& text, std::size_t limit, std::size_t byteLimit) {
    if (text.size() <= limit) return std::nullopt;  // fewer bytes than characters allowed
    // A character holds one code point or more: a text of no more code
    // points than allowed needs no cut, and no character is split, which
    // spares each key after a long paste a pass over the whole text.
    if (text.size() <= byteLimit) {
        const auto codePoints = std::ranges::count_if(text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
        if (static_cast<std::size_t>(codePoints) <= limit) return std::nullopt;
    }
    std::string_view kept = text;
    if (kept.size() > byteLimit) {
        std::size_t end = byteLimit;
        for (int back = 0; back < 3 && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80; ++back) --end;
        kept = kept.substr(0, end);
    }
    auto clusters = graphemeClusters(kept);
    if (clusters.size() > limit) {
        const auto& last = clusters[limit - 1];
        kept = kept.substr(0, static_cast<std::size_t>(last.data() + last.size() - kept.data()));
    }
    if (kept.size() == text.size()) return std::nullopt;
    return std::string(kept);
}

}  // namespace

void SearchAppModel::setQuery(std::string text) {
    std::string previous = state_.query.get();
    state_.query.set(std::move(text));
    handleQueryChange(previous);
}

void SearchAppModel::handleQueryChange(const std::string& previous) {
    if (state_.query.get() == previous) return;
    // The cut's notice speaks of the text that was cut: it leaves with it.
    if (state_.notice.get() == localization().localized(tooLongNotice)) state_.notice.set(std::nullopt);
    invalidateIntentV2Session();
    state_.intentSessionContext.mutate([](IntentSessionContextV2& context) { context.selectedResultID.reset(); });
    if (auto shortened = cappedText(state_.query.get(), queryCharacterLimit, queryByteLimit)) {
        setQuery(std::move(*shortened));
        state_.notice.set(localization().localized(tooLongNotice));
    }
    state_.forceOriginalLocalSearch.set(false);
    if (state_.suppressNextQuerySearch.get()) {
        state_.suppressNextQuerySearch.set(false);
        return;
    }
    state_.restoredCalculationAwaitingSubmission.set(false);
    scheduleSearch(false);
}

void SearchAppModel::invalidateIntentV2Session() {
    state_.intentV2RequestID.set(std::nullopt);
    for (auto* task : {&state_.intentV2Task, &state_.intentV2ExecutionTask}) {
        task->get().cancel();
        task->set(TaskHandle());
    }
    state_.intentV2ResolutionState.set(IntentV2ResolutionState::idle());
    state_.intentV2ExecutionState.set(IntentV2ExecutionState::idle());
    state_.intentV2PlanContext.set(std::nullopt);
    state_.intentSessionContext.mutate([](IntentSessionContextV2& context) {
        context.generation += 1;
        context.activePlanID.reset();
    });
}

void SearchAppModel::cancelRunningSearchWork() {
    state_.searchTask.get().cancel();
    state_.onDeviceSearchTask.get().cancel();
    state_.cloudSemanticTask.get().cancel();
    state_.cloudSemanticTask.set(TaskHandle());
    services_.spotlight->cancel();
    services_.contentSearch->cancel();
}

void SearchAppModel::scheduleSearch(bool immediate) {
    invalidateIntentV2Session();
    cancelRunningSearchWork();
    state_.isLookingUpRelaxedSuggestions = false;
    state_.isOnDeviceAssistantSearching.set(false);
    state_.diagnosticReport.set(std::nullopt);
    state_.isDiagnosing.set(false);
    const Uuid generation = Uuid::random();
    state_.searchGeneration.set(generation);
    state_.localPresentationGeneration.set(Uuid::random());
    clearPerQueryState();

    const SearchMode mode = state_.mode.get();
    const std::string& query = state_.query.get();
    const bool cleansPunctuation = mode == SearchMode::local || mode == SearchMode::content;
    std::string cleaned = cleansPunctuation ? trimmingTrailingPunctuation(query).cleaned : model_detail::trimmed(query);

    removeRowsForPreviousQuery();
    if (mode == SearchMode::local && model_detail::trimmed(query).starts_with('>')) {
        state_.results.set({});
        state_.selectedIndex.set(0);
    }
    if (cleaned.empty()) {
        state_.results.set({});
        state_.selectedIndex.set(0);
        state_.isSearching.set(false);
        return;
    }
    startSearchTask(immediate, std::move(cleaned), generation);
}

void SearchAppModel::clearPerQueryState() {
    state_.localDeterministicResults.set({});
    state_.localOnDeviceResults.set({});
    state_.localCloudSemanticResults.set({});
    state_.rankedLocalResults.set({});
    state_.cloudSemanticSourceText.set(std::nullopt);
    state_.hasPresentedLocalResults.set(false);
    state_.localResultFilter.set(LocalResultFilter::all);
    state_.canFilterLocalResults.set(false);
    state_.localSearchInterpretation.set(std::nullopt);
    state_.localSearchFeedback.set(std::nullopt);
    state_.isLocalSearchBlocked.set(false);
    state_.canSearchOriginalLocalText.set(false);
    state_.localResultSort.set(LocalResultSort::relevance);
    state_.calculation.set(std::nullopt);
    state_.calculationError.set(std::nullopt);
    state_.cloudSemanticEnhancementState.set(CloudSemanticEnhancementState::idle());
}

void SearchAppModel::removeRowsForPreviousQuery() {
    state_.results.mutate([](SearchModelState::Rows& rows) { std::erase_if(rows, model_detail::isQuerySpecificRow); });
}

void SearchAppModel::startSearchTask(bool immediate, std::string cleanedQuery, Uuid generation) {
    auto weak = weakSelf();
    Clock* clock = &environment_.clock;
    // The pause counts from the keystroke, not from when the task first
    // runs (after the frame that shows the typed text, on a busy turn).
    const Clock::TimePoint due = clock->now() + typingDelay;
    auto task = spawn(environment_.mainExecutor,
                      [weak, clock, immediate, due, cleanedQuery = std::move(cleanedQuery),
                       generation](CancellationToken token) -> Task<> {
                          if (!immediate) co_await clock->sleep(due - clock->now(), token);
                          if (token.isCancelled()) co_return;
                          auto self = weak.lock();
                          if (!self) co_return;
                          co_await self->performSearch(cleanedQuery, self->state_.query.get(), generation);
                      });
    state_.searchTask.set(task);
}

}  // namespace tavrin
