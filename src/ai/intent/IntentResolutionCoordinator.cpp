/*
 * Resolves a request in stages and stops at the first that settles it: the empty-text check, the
 * local folder step, the stop before any remote call, then the provider, a second validation and
 * the routing to a plan. Text that isn't understood is an outcome, Unresolved, while cancellation
 * and failed checks are errors.
 */
#include "ai/intent/IntentResolutionCoordinator.h"

#include "core/async/CurrentTask.h"
#include "core/text/Graphemes.h"

namespace tavrin {

// The coroutine reads members after it has been suspended, so the coordinator must outlive the
// returned task.
Task<std::expected<IntentResolutionOutcome, IntentResolutionFailure>> IntentResolutionCoordinator::resolve(
    std::string sourceText, bool allowsRemote, IntentSessionHintsV2 sessionHints) const {
    using Result = std::expected<IntentResolutionOutcome, IntentResolutionFailure>;
    const auto fails = [](IntentResolutionFailure failure) { return Result(std::unexpected(std::move(failure))); };
    const CancellationToken token = co_await currentToken();
    if (token.isCancelled()) co_return fails(IntentResolutionCancelled{});
    const std::string text(trimmedIntentText(sourceText));
    if (text.empty()) co_return IntentResolutionOutcome{IntentResolutionOutcome::Unresolved{}};
    if (directories) {
        if (auto local = NaturalLanguageLocalResolution::resolve(text, *directories, includedRoots, excludedPaths)) {
            co_return IntentResolutionOutcome{IntentResolutionOutcome::Local{std::move(*local)}};
        }
    }
    // The folder test runs even when directories is null and the local step was skipped, so such
    // text stays on this machine either way.
    if (NaturalLanguageLocalResolution::standardDirectory(text) || !allowsRemote) {
        co_return IntentResolutionOutcome{IntentResolutionOutcome::Unresolved{}};
    }
    const std::string_view checked = trimmedIntentText(text);
    if (checked.empty()) co_return fails(IntentValidationError::of(IntentValidationError::Kind::emptySourceText));
    // Counted in graphemes, as a reader sees characters: 1000 pass, 1001 are refused.
    if (const auto length = static_cast<std::int64_t>(graphemeCount(checked)); length > 1000) {
        co_return fails(IntentValidationError::count(IntentValidationError::Kind::sourceTextTooLong, length));
    }
    std::shared_ptr<IntentProvider> asked = provider;
    if (!asked) {
        // Having neither a provider nor a factory counts as unresolved, not as a failure.
        if (!providerFactory) co_return IntentResolutionOutcome{IntentResolutionOutcome::Unresolved{}};
        const ProviderFactory& factory = providerFactory;
        auto made = co_await factory();
        if (!made) co_return fails(made.error());
        if (token.isCancelled()) co_return fails(IntentResolutionCancelled{});
        asked = std::move(*made);
    } else if (token.isCancelled()) {
        co_return fails(IntentResolutionCancelled{});
    }
    auto envelope = co_await asked->resolve(2, std::string(checked), sessionHints);
    if (!envelope) co_return fails(envelope.error());
    // The token may have been cancelled during the wait, so a reply that comes too late is dropped
    // before it is validated.
    if (token.isCancelled()) co_return fails(IntentResolutionCancelled{});
    auto valid = validated(*envelope);
    if (!valid) co_return fails(valid.error());
    if (valid->decision == IntentDecisionV2::ambiguous || valid->decision == IntentDecisionV2::unsupported) {
        co_return IntentResolutionOutcome{IntentResolutionOutcome::Remote{std::move(*valid), std::nullopt}};
    }
    auto plan = makeActionPlan(*valid, valid->decision == IntentDecisionV2::openTarget);
    if (!plan) co_return fails(plan.error());
    co_return IntentResolutionOutcome{IntentResolutionOutcome::Remote{std::move(*valid), std::move(*plan)}};
}

}  // namespace tavrin
