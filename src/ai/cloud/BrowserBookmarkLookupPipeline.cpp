/*
 * Turns one model reply into bookmark rows or a single failure code, passing a fixed series of
 * gates: reply validation, plan, restriction, exact search, then on-device ranking. The three
 * helper coroutines carry the index work to the work executor. After an awaited step the lookup
 * tests for staleness before it looks at the step's result, so a superseded or cancelled run
 * reports `stale` and not a search failure. The restricted index feeds the later steps, which
 * keeps suggestions inside the named source and folder.
 */
#include "ai/cloud/BrowserBookmarkLookupPipeline.h"

#include "ai/cloud/BrowserBookmarkCandidatePlan.h"
#include "core/async/CurrentTask.h"
#include "core/async/Hop.h"

#include <cmath>
#include <set>

namespace tavrin {

std::string_view toString(BrowserBookmarkLookupFailure failure) {
    using F = BrowserBookmarkLookupFailure;
    switch (failure) {
    case F::ambiguousTarget: return "ambiguousTarget";
    case F::unsupportedRequest: return "unsupportedRequest";
    case F::invalidReply: return "invalidReply";
    case F::indexUnavailable: return "indexUnavailable";
    case F::noMatch: return "noMatch";
    case F::onDeviceUnavailable: return "onDeviceUnavailable";
    case F::indexFailure: return "indexFailure";
    case F::invalidOnDeviceResult: return "invalidOnDeviceResult";
    case F::stale: return "stale";
    case F::unsupportedQualifier: return "unsupportedQualifier";
    }
    // Reached only by a value outside the enumerators; the switch has no default, so compilers can
    // warn when a new enumerator is left out.
    return "indexFailure";
}

namespace {

using Failure = BrowserBookmarkLookupFailure;
using Restricted =
    std::expected<BrowserBookmarkSearchIndex, std::variant<BrowserBookmarkSearchIndex::SelectionFailure, BrowserBookmarkCancelled>>;
using Candidates = std::expected<std::vector<OnDeviceApplicationCandidate>, BrowserBookmarkCancelled>;

// Index work, off the caller's executor; the lookup's token stops it.
Task<Restricted> restrictOn(Executor& executor, BrowserBookmarkSearchIndex index, std::optional<std::string> source,
                            std::optional<std::string> folder) {
    // `index`, `source` and `folder` are by-value parameters, so the coroutine frame keeps them
    // alive across the hop; `executor` is a reference and must outlive the task.
    const CancellationToken token = co_await currentToken();
    co_await hop(executor);
    co_return index.restricted(source, folder, token);
}

Task<BrowserBookmarkSearchIndex::Searched> searchOn(Executor& executor, BrowserBookmarkSearchIndex index, std::string query) {
    const CancellationToken token = co_await currentToken();
    co_await hop(executor);
    // The view points into the `query` held by this coroutine's frame, so it stays valid until the
    // search returns.
    co_return index.search(std::string_view(query), token);
}

Task<Candidates> candidatesOn(Executor& executor, BrowserBookmarkSearchIndex index) {
    const CancellationToken token = co_await currentToken();
    co_await hop(executor);
    co_return index.onDeviceCandidates(token);
}

}  // namespace

BrowserBookmarkLookupPipeline::BrowserBookmarkLookupPipeline(IndexSource currentIndex, OnDeviceSearchAssisting& assistant,
                                                             Executor& workExecutor)
    : currentIndex_(std::move(currentIndex)), assistant_(assistant), workExecutor_(workExecutor) {}

// The cheap tests come first, so `currentIndex_` is called only for a lookup that is still wanted.
// With lookup 1 suspended and lookup 2 started, `generation_` is 2 and the first one fails here.
// An index that has been unloaded meanwhile also counts as not current.
bool BrowserBookmarkLookupPipeline::isCurrent(std::uint64_t generation, const Uuid& revision,
                                              const CancellationToken& token) const {
    if (generation_ != generation || token.isCancelled()) return false;
    const auto index = currentIndex_();
    return index && index->revision() == revision;
}

Task<std::expected<BrowserBookmarkLookupPipeline::Rows, BrowserBookmarkLookupFailure>> BrowserBookmarkLookupPipeline::lookup(
    Bytes reply, std::string sourceText, bool isBookmarkScoped, std::optional<OnDeviceSearchModelFiles> modelFiles) {
    // Incremented before the failure exits and suspensions, so even a lookup whose reply is then
    // rejected makes an earlier one stale.
    const std::uint64_t generation = ++generation_;
    const CancellationToken token = co_await currentToken();
    if (token.isCancelled()) co_return std::unexpected(Failure::stale);

    auto outcome = CloudBookmarkLookupProtocol::validateReply(reply, sourceText, isBookmarkScoped);
    if (!outcome) co_return std::unexpected(Failure::invalidReply);
    if (std::holds_alternative<CloudBookmarkLookupOutcome::Unsupported>(outcome->value)) {
        co_return std::unexpected(Failure::unsupportedRequest);
    }
    if (std::holds_alternative<CloudBookmarkLookupOutcome::Ambiguous>(outcome->value)) {
        co_return std::unexpected(Failure::ambiguousTarget);
    }
    // The other two alternatives have returned above. The reference points into `outcome`, which
    // must stay unmoved while `understood` is in use.
    const auto& understood = std::get<CloudBookmarkLookupOutcome::Lookup>(outcome->value);
    if (understood.hasExclusionQualifier) co_return std::unexpected(Failure::unsupportedQualifier);

    const auto plan = BrowserBookmarkCandidatePlan::make(understood.sourceText, understood.lookupText);
    if (!plan) co_return std::unexpected(Failure::unsupportedQualifier);

    const auto index = currentIndex_();
    if (!index) co_return std::unexpected(Failure::indexUnavailable);
    // Taken before the first hop; the later staleness checks compare against this value, not
    // against the index of the moment.
    const Uuid revision = index->revision();
    const auto stale = [&] { return !isCurrent(generation, revision, token); };

    Restricted restricted = co_await restrictOn(workExecutor_, *index, plan->sourceName, plan->folderName);
    if (stale()) co_return std::unexpected(Failure::stale);
    if (!restricted) {
        // A selection failure means that the name did not settle on one target. The other
        // alternative, cancellation, gets here only if the lookup's own token is not cancelled,
        // and then counts as a failed step.
        const auto* selection = std::get_if<BrowserBookmarkSearchIndex::SelectionFailure>(&restricted.error());
        co_return std::unexpected(selection ? Failure::ambiguousTarget : Failure::indexFailure);
    }
    if (restricted->size() == 0) co_return std::unexpected(Failure::noMatch);

    auto rows = co_await searchOn(workExecutor_, *restricted, plan->query);
    if (stale()) co_return std::unexpected(Failure::stale);
    if (!rows) co_return std::unexpected(Failure::indexFailure);
    if (!rows->empty()) co_return std::move(*rows);

    // Tested before the model files, so a literal without a hit gives `noMatch` even when no
    // on-device model is installed.
    if (plan->literalOnly) co_return std::unexpected(Failure::noMatch);
    if (!modelFiles) co_return std::unexpected(Failure::onDeviceUnavailable);

    auto candidates = co_await candidatesOn(workExecutor_, *restricted);
    if (stale()) co_return std::unexpected(Failure::stale);
    if (!candidates) co_return std::unexpected(Failure::indexFailure);
    if (candidates->empty()) co_return std::unexpected(Failure::noMatch);

    auto suggestions = co_await assistant_.suggestApplications(plan->query, std::move(*candidates), *modelFiles, 3);
    if (stale()) co_return std::unexpected(Failure::stale);
    if (!suggestions) co_return std::unexpected(Failure::indexFailure);
    // An answer that breaks a rule is refused whole, not trimmed or repaired: four suggestions, a
    // repeated id or a NaN similarity each discard the good ones too.
    if (suggestions->size() > 3) co_return std::unexpected(Failure::invalidOnDeviceResult);
    std::set<std::string> seen;
    for (const auto& suggestion : *suggestions) {
        if (!seen.insert(suggestion.candidate.id).second || !std::isfinite(suggestion.similarity)) {
            co_return std::unexpected(Failure::invalidOnDeviceResult);
        }
    }
    Rows suggested;
    for (const auto& suggestion : *suggestions) {
        // Rows come from the restricted index, not from the assistant's data; one candidate that
        // yields no row fails the whole answer. The assistant's order is kept.
        auto row = restricted->suggestionResult(suggestion.candidate);
        if (!row) co_return std::unexpected(Failure::invalidOnDeviceResult);
        suggested.push_back(std::move(*row));
    }
    if (suggested.empty()) co_return std::unexpected(Failure::noMatch);
    co_return suggested;
}

}  // namespace tavrin
