/*
 * Drives a plan from submission to its last handler, using two lock-guarded records: the state
 * shared by copies of a confirmation, and the ledger's two id sets. Pre-flight checks run first
 * and write nothing; the ledger's `begin` then claims the plan id, the confirmation is consumed,
 * and the steps run in order, with cancellation and currency checked again around each handler.
 * The order matters: claiming comes before consuming, and consuming before the first handler.
 * `finish` releases the claim on success, and the local `failure` closure releases it on every
 * later error.
 */
#include "core/intent/ActionPlanExecutor.h"

#include "core/async/CurrentTask.h"

namespace tavrin {

namespace {

using Kind = RegisteredActionPlanExecutorError::Kind;
using Failure = ActionPlanExecutionFailure;

// The default tool is a filler for kinds whose message names no tool; pass the step's tool for the
// handler and capability kinds, because `describe` prints it.
std::unexpected<Failure> failWith(Kind kind, ActionPlanToolID tool = ActionPlanToolID::searchApplication) {
    return std::unexpected(Failure{RegisteredActionPlanExecutorError{kind, tool}});
}

// An unregistered tool does not count as needing confirmation here; `executePlan` has already
// rejected such a plan through `validatePlan`. With the flag off, a single step whose registered
// risk is `requiresConfirmation` is enough to return true.
bool needsConfirmation(const ActionPlan& plan, const ToolRegistry& registry) {
    if (plan.requiresConfirmation) return true;
    for (const auto& step : plan.steps) {
        const auto found = registry.tools.find(step.tool);
        if (found != registry.tools.end() && found->second.risk == ActionPlanRiskLevel::requiresConfirmation) return true;
    }
    return false;
}

}  // namespace

std::string describe(const RegisteredActionPlanExecutorError& error) {
    const std::string tool(enumText(error.tool));
    switch (error.kind) {
    case Kind::missingHandler: return "没有注册工具执行器：" + tool + "。";
    case Kind::toolFailed: return "工具执行失败：" + tool + "。";
    case Kind::capabilityRequired: return "执行工具缺少当前权限或联网能力：" + tool + "。";
    case Kind::alreadyExecuted: return "执行计划已开始执行，不能重复提交。请重新生成计划。";
    case Kind::stalePlan: return "执行计划已失效，请重新提交。";
    case Kind::confirmationMismatch: return "确认凭据与执行计划不匹配。";
    case Kind::confirmationConsumed: return "确认凭据已使用或已撤销，请重新确认。";
    }
    return "执行计划已失效，请重新提交。";
}

// ------------------------------------------------------------ confirmation

ConfirmedActionPlan ConfirmedActionPlan::confirming(const ActionPlan& plan) {
    // The nonce and fingerprint are stored twice, once in this copy and once in the shared state.
    // Matching compares the two, so a copy whose own nonce was changed no longer agrees with the
    // state it points to.
    ConfirmedActionPlan confirmation;
    confirmation.plan_ = plan;
    confirmation.nonce_ = Uuid::random();
    confirmation.fingerprint_ = planFingerprint(plan);
    confirmation.state_ = std::make_shared<State>();
    confirmation.state_->nonce = confirmation.nonce_;
    confirmation.state_->fingerprint = confirmation.fingerprint_;
    return confirmation;
}

ConfirmedActionPlan::Status ConfirmedActionPlan::status() const {
    std::lock_guard guard(state_->lock);
    return state_->status;
}

// The caller must already hold `state_->lock`. The mutex is not recursive, so locking again in
// here would be undefined behaviour, typically a deadlock.
bool ConfirmedActionPlan::matchesLocked(const ActionPlan&, const std::string& fingerprint) const {
    return state_->nonce == nonce_ && state_->fingerprint == fingerprint;
}

// Status is left out on purpose of the result: a consumed or revoked confirmation still matches
// its plan. `executePlan` relies on this to tell `confirmationMismatch` from
// `confirmationConsumed`. The comparison with this copy's own members needs no lock; only the
// shared state does.
bool ConfirmedActionPlan::matches(const ActionPlan& plan) const {
    const std::string fingerprint = planFingerprint(plan);
    if (plan_.id != plan.id || plan_.steps != plan.steps || plan_.requiresConfirmation != plan.requiresConfirmation ||
        fingerprint_ != fingerprint) {
        return false;
    }
    std::lock_guard guard(state_->lock);
    return matchesLocked(plan, fingerprint);
}

// A look without a claim: the answer can be outdated as soon as the lock is released, so a true
// result must be followed by `consume` before anything runs.
bool ConfirmedActionPlan::canExecute(const ActionPlan& plan) const {
    const std::string fingerprint = planFingerprint(plan);
    if (plan_.id != plan.id || plan_.steps != plan.steps || plan_.requiresConfirmation != plan.requiresConfirmation ||
        fingerprint_ != fingerprint) {
        return false;
    }
    std::lock_guard guard(state_->lock);
    return matchesLocked(plan, fingerprint) && state_->status == Status::active;
}

bool ConfirmedActionPlan::consume(const ActionPlan& plan) const {
    const std::string fingerprint = planFingerprint(plan);
    if (plan_.id != plan.id || plan_.steps != plan.steps || plan_.requiresConfirmation != plan.requiresConfirmation ||
        fingerprint_ != fingerprint) {
        return false;
    }
    std::lock_guard guard(state_->lock);
    // Test and change happen under one lock. If two runs arrive together, the first sees `active`,
    // sets `consumed` and returns true; the second then sees `consumed` and returns false.
    if (!matchesLocked(plan, fingerprint) || state_->status != Status::active) return false;
    state_->status = Status::consumed;
    return true;
}

// Overwrites whatever status was there, so a run that fails after consuming its confirmation
// leaves it `revoked`, not `consumed`. Neither status can execute.
void ConfirmedActionPlan::revoke() const {
    std::lock_guard guard(state_->lock);
    state_->status = Status::revoked;
}

ConfirmedActionPlan ConfirmedActionPlan::withNonce(Uuid nonce) const {
    ConfirmedActionPlan copy = *this;
    copy.nonce_ = nonce;
    return copy;
}

// The old fingerprint is kept. With a differing plan the copy matches neither: the new plan fails
// on the fingerprint, the old one on the plan comparison.
ConfirmedActionPlan ConfirmedActionPlan::withPlan(ActionPlan plan) const {
    ConfirmedActionPlan copy = *this;
    copy.plan_ = std::move(plan);
    return copy;
}

// ------------------------------------------------------------------ ledger

std::expected<void, RegisteredActionPlanExecutorError> ActionPlanExecutionLedger::begin(const Uuid& plan) {
    std::lock_guard guard(lock_);
    if (isInvalidated_) return std::unexpected(Error::of(Kind::stalePlan));
    // Both sets are needed. The in-flight set blocks a second submission between `begin` and the
    // first step; the started set blocks it after the run has ended.
    if (startedPlanIDs_.contains(plan) || inFlightPlanIDs_.contains(plan)) return std::unexpected(Error::of(Kind::alreadyExecuted));
    inFlightPlanIDs_.insert(plan);
    return {};
}

std::expected<void, RegisteredActionPlanExecutorError> ActionPlanExecutionLedger::recordStepStart(const Uuid& plan) {
    std::lock_guard guard(lock_);
    if (isInvalidated_ || !inFlightPlanIDs_.contains(plan)) return std::unexpected(Error::of(Kind::stalePlan));
    // Inserted before the handler is called, so a failing first handler still counts as a start.
    // For a three-step plan this runs three times and leaves one entry.
    startedPlanIDs_.insert(plan);
    return {};
}

std::expected<void, RegisteredActionPlanExecutorError> ActionPlanExecutionLedger::isInFlight(const Uuid& plan) const {
    std::lock_guard guard(lock_);
    if (isInvalidated_ || !inFlightPlanIDs_.contains(plan)) return std::unexpected(Error::of(Kind::stalePlan));
    return {};
}

std::expected<void, RegisteredActionPlanExecutorError> ActionPlanExecutionLedger::finish(const Uuid& plan) {
    std::lock_guard guard(lock_);
    if (isInvalidated_ || !inFlightPlanIDs_.contains(plan)) return std::unexpected(Error::of(Kind::stalePlan));
    // The id stays in the started set, so a later `begin` for it answers `alreadyExecuted`.
    inFlightPlanIDs_.erase(plan);
    return {};
}

// Erasing an id that is not there does nothing. A run abandoned before its first step leaves no
// started entry, so the same plan id can begin again; one abandoned later cannot.
void ActionPlanExecutionLedger::abandon(const Uuid& plan) {
    std::lock_guard guard(lock_);
    inFlightPlanIDs_.erase(plan);
}

bool ActionPlanExecutionLedger::hasStarted(const Uuid& plan) const {
    std::lock_guard guard(lock_);
    return startedPlanIDs_.contains(plan);
}

bool ActionPlanExecutionLedger::isRunning(const Uuid& plan) const {
    std::lock_guard guard(lock_);
    return inFlightPlanIDs_.contains(plan);
}

// ---------------------------------------------------------------- executor

RegisteredActionPlanExecutor::RegisteredActionPlanExecutor(ToolRegistry registry,
                                                           std::map<ActionPlanToolID, Handler> handlers,
                                                           std::shared_ptr<ActionPlanExecutionLedger> ledger,
                                                           std::function<bool(const Uuid&)> isPlanCurrent,
                                                           ActionPlanExecutionCapabilities capabilities)
    : registry_(std::move(registry)),
      handlers_(std::move(handlers)),
      ledger_(std::move(ledger)),
      isPlanCurrent_(std::move(isPlanCurrent)),
      capabilities_(capabilities) {}

Task<std::expected<void, ActionPlanExecutionFailure>> RegisteredActionPlanExecutor::executePlan(
    ActionPlan plan, std::optional<ConfirmedActionPlan> confirmation) {
    const CancellationToken token = co_await currentToken();
    const auto cancelled = [] { return std::unexpected(Failure{ActionPlanExecutionCancelled{}}); };

    // Pre-flight: nothing changes until the ledger's begin.
    if (token.isCancelled()) co_return cancelled();
    // Passing true sets the confirmation question aside, so a malformed plan is reported as such
    // before any complaint about its confirmation.
    if (auto valid = validatePlan(plan, registry_, true); !valid) co_return std::unexpected(Failure{valid.error()});
    bool confirmed = false;
    if (!needsConfirmation(plan, registry_)) {
        // A confirmation given without need must still match, but `confirmed` stays false, so it
        // is not consumed by the run. A failure after `begin` revokes it all the same.
        if (confirmation && !confirmation->matches(plan)) co_return failWith(Kind::confirmationMismatch);
    } else if (!confirmation) {
        if (auto valid = validatePlan(plan, registry_, false); !valid) co_return std::unexpected(Failure{valid.error()});
    } else {
        // Matching is tested first, so that a used confirmation for the right plan reports
        // `confirmationConsumed` and not a mismatch.
        if (!confirmation->matches(plan)) co_return failWith(Kind::confirmationMismatch);
        if (!confirmation->canExecute(plan)) co_return failWith(Kind::confirmationConsumed);
        confirmed = true;
    }
    if (auto valid = validatePlan(plan, registry_, confirmed); !valid) co_return std::unexpected(Failure{valid.error()});
    if (!isPlanCurrent_(plan.id)) co_return failWith(Kind::stalePlan);
    // All steps are checked before any runs; otherwise a missing handler for step three would
    // surface after steps one and two had taken effect.
    for (const auto& step : plan.steps) {
        if (!handlers_.contains(step.tool)) co_return failWith(Kind::missingHandler, step.tool);
        const auto tool = registry_.tools.find(step.tool);
        if (tool == registry_.tools.end() || (tool->second.requiresNetwork && !capabilities_.allowsNetwork) ||
            (tool->second.requiresAccessibility && !capabilities_.allowsAccessibility)) {
            co_return failWith(Kind::capabilityRequired, step.tool);
        }
    }
    // A refused `begin` returns directly, not through `failure`: abandoning here would erase the
    // in-flight entry of another run that holds the same id, and revoking could spoil the
    // confirmation that run is about to consume.
    if (auto begun = ledger_->begin(plan.id); !begun) co_return std::unexpected(Failure{begun.error()});

    // From here every failure revokes the confirmation and abandons the run.
    const auto failure = [&](Failure reason) {
        if (confirmation) confirmation->revoke();
        ledger_->abandon(plan.id);
        return std::unexpected(std::move(reason));
    };
    const auto stale = Failure{RegisteredActionPlanExecutorError::of(Kind::stalePlan)};
    if (token.isCancelled()) co_return failure(ActionPlanExecutionCancelled{});
    if (!isPlanCurrent_(plan.id)) co_return failure(stale);
    // This is the deciding claim; the earlier `canExecute` could have been overtaken by another
    // run. One consumption covers all the steps.
    if (confirmed && !confirmation->consume(plan)) {
        co_return failure(RegisteredActionPlanExecutorError::of(Kind::confirmationConsumed));
    }
    for (const auto& step : plan.steps) {
        if (token.isCancelled()) co_return failure(ActionPlanExecutionCancelled{});
        if (!isPlanCurrent_(plan.id)) co_return failure(stale);
        const auto handler = handlers_.find(step.tool);
        if (handler == handlers_.end()) co_return failure(RegisteredActionPlanExecutorError{Kind::missingHandler, step.tool});
        // From this line the id can't be submitted again to this ledger, even if the checks just
        // below stop the run before the handler is called.
        if (auto started = ledger_->recordStepStart(plan.id); !started) co_return failure(started.error());
        if (token.isCancelled()) co_return failure(ActionPlanExecutionCancelled{});
        if (!isPlanCurrent_(plan.id)) co_return failure(stale);
        // The reference points into the executor's own map, so the executor must outlive the
        // suspended task.
        const Handler& run = handler->second;
        auto outcome = co_await run(step.opaqueInput);
        if (!outcome) {
            if (outcome.error() == ActionPlanStepFailure::cancelled) co_return failure(ActionPlanExecutionCancelled{});
            co_return failure(RegisteredActionPlanExecutorError{Kind::toolFailed, step.tool});
        }
        // Also checked after the last step: a cancellation that arrives during the final handler
        // is reported as cancelled, although that handler succeeded.
        if (token.isCancelled()) co_return failure(ActionPlanExecutionCancelled{});
        if (!isPlanCurrent_(plan.id)) co_return failure(stale);
        // The handler may have suspended for a while; if the id was abandoned meanwhile, the run
        // ends as stale.
        if (auto inFlight = ledger_->isInFlight(plan.id); !inFlight) co_return failure(inFlight.error());
    }
    if (auto finished = ledger_->finish(plan.id); !finished) co_return failure(finished.error());
    co_return std::expected<void, ActionPlanExecutionFailure>{};
}

}  // namespace tavrin
