// The plan executor: confirmation, the replay ledger, currency,
// cancellation and handler failures.

#include "core/async/ManualExecutor.h"
#include "core/async/OneShot.h"
#include "core/async/Spawn.h"
#include "core/intent/ActionPlanExecutor.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using T = ActionPlanToolID;
using Kind = RegisteredActionPlanExecutorError::Kind;
using Outcome = std::expected<void, ActionPlanExecutionFailure>;

// Collects what the runs of a test touch. Executors built by make share one ledger, so a plan
// started by one is known to the others. Handlers and the currency check capture this, so an
// executor must not be used after its fixture is gone.
class ExecutorTest : public ::testing::Test {
protected:
    // The call is recorded before the failure is returned, so ran lists attempted steps, including
    // the one that failed.
    RegisteredActionPlanExecutor::Handler recorder(T tool, std::optional<ActionPlanStepFailure> failure = std::nullopt) {
        return [this, tool, failure](std::optional<std::string>) -> Task<std::expected<void, ActionPlanStepFailure>> {
            ran.push_back(tool);
            // Turning the plan stale from inside a handler lets a test check that currency is
            // looked at again before the next step.
            if (tool == staleAfter) current = false;
            if (failure) co_return std::unexpected(*failure);
            co_return std::expected<void, ActionPlanStepFailure>{};
        };
    }

    RegisteredActionPlanExecutor make(std::vector<T> handled, ActionPlanExecutionCapabilities capabilities = {}) {
        std::map<T, RegisteredActionPlanExecutor::Handler> handlers;
        // Whether a handler fails is fixed here, so failing must be set before make is called. By
        // contrast, staleAfter and current are read while the plan runs.
        for (T tool : handled) handlers[tool] = recorder(tool, failing == tool ? std::optional(ActionPlanStepFailure::failed) : std::nullopt);
        return RegisteredActionPlanExecutor(defaultToolRegistry(), std::move(handlers), ledger,
                                            [this](const Uuid&) { return current; }, capabilities);
    }

    Outcome run(RegisteredActionPlanExecutor& executor, const ActionPlan& plan,
                std::optional<ConfirmedActionPlan> confirmation = std::nullopt) {
        std::optional<Outcome> outcome;
        spawn(main, [&]() -> Task<> { outcome = co_await executor.executePlan(plan, confirmation); });
        // Nothing advances until the manual executor is driven, so this call takes the run to its
        // end before the local outcome goes out of scope.
        main.runUntilIdle();
        EXPECT_TRUE(outcome.has_value());
        // An unfinished run has already failed the expectation above. The fallback only avoids
        // reading an empty optional, and it is a success value, so it says nothing about the run.
        return outcome.value_or(Outcome{});
    }

    // nullopt means either success or a failure of another kind, such as a validation error or a
    // cancellation, so it must not be read as proof of success.
    static std::optional<RegisteredActionPlanExecutorError> executorError(const Outcome& outcome) {
        if (outcome) return std::nullopt;
        if (const auto* error = std::get_if<RegisteredActionPlanExecutorError>(&outcome.error())) return *error;
        return std::nullopt;
    }

    static ActionPlan plan(std::vector<T> tools, bool requiresConfirmation = false) {
        // Each call makes a new id, and the ledger tracks plans by id. A test for replay must
        // therefore keep and resubmit the same plan object.
        ActionPlan p{Uuid::random(), {}, requiresConfirmation};
        for (T tool : tools) p.steps.push_back({tool, std::nullopt});
        return p;
    }

    ManualExecutor main;
    std::shared_ptr<ActionPlanExecutionLedger> ledger = std::make_shared<ActionPlanExecutionLedger>();
    std::vector<T> ran;
    // The answer the currency check gives for whatever plan id it is asked about.
    bool current = true;
    std::optional<T> staleAfter;
    std::optional<T> failing;
};

TEST_F(ExecutorTest, RunsStepsInOrderOnceAndRefusesAReplay) {
    auto executor = make({T::searchFile, T::openTarget, T::copyPath});
    const auto p = plan({T::searchFile, T::openTarget, T::copyPath});
    EXPECT_TRUE(run(executor, p));
    EXPECT_EQ(ran, (std::vector<T>{T::searchFile, T::openTarget, T::copyPath}));
    // The two ledger answers part after a run: started stays true and refuses the replay, while
    // running returns to false.
    EXPECT_TRUE(ledger->hasStarted(p.id));
    EXPECT_FALSE(ledger->isRunning(p.id));
    EXPECT_EQ(executorError(run(executor, p)), RegisteredActionPlanExecutorError::of(Kind::alreadyExecuted));
    EXPECT_EQ(ran.size(), 3u);
    EXPECT_EQ(describe(RegisteredActionPlanExecutorError::of(Kind::alreadyExecuted)),
              "执行计划已开始执行，不能重复提交。请重新生成计划。");
}

TEST_F(ExecutorTest, TwoSubmissionsAtOnceRunTheStepsOnce) {
    // The first run waits inside its handler while the second is submitted.
    auto [gate, waiter] = makeOneShot<bool>();
    std::map<T, RegisteredActionPlanExecutor::Handler> handlers;
    handlers[T::searchFile] = [&](std::optional<std::string>) -> Task<std::expected<void, ActionPlanStepFailure>> {
        ran.push_back(T::searchFile);
        // The first run is suspended here, with its step recorded, until the gate is resumed.
        co_await waiter.wait();
        co_return std::expected<void, ActionPlanStepFailure>{};
    };
    RegisteredActionPlanExecutor executor(defaultToolRegistry(), handlers, ledger, [](const Uuid&) { return true; }, {});
    const auto p = plan({T::searchFile});
    std::optional<Outcome> first, second;
    spawn(main, [&]() -> Task<> { first = co_await executor.executePlan(p, std::nullopt); });
    // Driving to idle first makes sure the plan has begun before the second submission; otherwise
    // the two would not overlap.
    main.runUntilIdle();
    spawn(main, [&]() -> Task<> { second = co_await executor.executePlan(p, std::nullopt); });
    main.runUntilIdle();
    // The second submission must finish while the gate is still closed, which shows that it is
    // refused at once and does not wait for the first.
    ASSERT_TRUE(second);
    EXPECT_EQ(executorError(*second), RegisteredActionPlanExecutorError::of(Kind::alreadyExecuted));
    gate.resume(true);
    main.runUntilIdle();
    ASSERT_TRUE(first);
    EXPECT_TRUE(*first);
    EXPECT_EQ(ran.size(), 1u);
}

TEST_F(ExecutorTest, FailuresStopTheRunAndKeepTheLedgerHonest) {
    failing = T::openTarget;
    auto executor = make({T::searchFile, T::openTarget, T::copyPath});
    const auto p = plan({T::searchFile, T::openTarget, T::copyPath});
    EXPECT_EQ(executorError(run(executor, p)), (RegisteredActionPlanExecutorError{Kind::toolFailed, T::openTarget}));
    // The failing step is listed because it was attempted; copyPath is missing because the run
    // stopped before it.
    EXPECT_EQ(ran, (std::vector<T>{T::searchFile, T::openTarget}));
    EXPECT_FALSE(ledger->isRunning(p.id));
    // A failed plan still counts as started, so steps that already took effect, here searchFile,
    // cannot be repeated by submitting it again.
    EXPECT_EQ(executorError(run(executor, p)), RegisteredActionPlanExecutorError::of(Kind::alreadyExecuted));

    // Stale between steps: the next handler never runs.
    ran.clear();
    failing.reset();
    staleAfter = T::searchFile;
    // A new executor is needed because the handlers of the earlier one still carry the failure
    // chosen when they were made.
    auto fresh = make({T::searchFile, T::openTarget});
    EXPECT_EQ(executorError(run(fresh, plan({T::searchFile, T::openTarget}))), RegisteredActionPlanExecutorError::of(Kind::stalePlan));
    EXPECT_EQ(ran, std::vector<T>{T::searchFile});

    // A handler's cancellation stays a cancellation.
    ran.clear();
    current = true;
    staleAfter.reset();
    std::map<T, RegisteredActionPlanExecutor::Handler> handlers{{T::searchFile, recorder(T::searchFile, ActionPlanStepFailure::cancelled)}};
    RegisteredActionPlanExecutor cancelling(defaultToolRegistry(), handlers, ledger, [](const Uuid&) { return true; }, {});
    auto cancelled = run(cancelling, plan({T::searchFile}));
    ASSERT_FALSE(cancelled);
    // Cancellation is its own alternative in the failure type, so executorError would return
    // nullopt for it.
    EXPECT_TRUE(std::holds_alternative<ActionPlanExecutionCancelled>(cancelled.error()));
}

TEST_F(ExecutorTest, PreflightFailuresChangeNothing) {
    // No handler: before begin, so the plan may be submitted again later.
    auto partial = make({T::searchFile});
    // searchFile has a handler and comes first, yet it must not run: the missing handler of the
    // second step is found before the first step starts.
    const auto p = plan({T::searchFile, T::calculate});
    EXPECT_EQ(executorError(run(partial, p)), (RegisteredActionPlanExecutorError{Kind::missingHandler, T::calculate}));
    EXPECT_TRUE(ran.empty());
    EXPECT_FALSE(ledger->hasStarted(p.id));

    // The handler test comes before the capability test of the same step.
    auto network = make({T::websiteSearch});
    const auto web = plan({T::websiteSearch});
    EXPECT_EQ(executorError(run(network, web)), (RegisteredActionPlanExecutorError{Kind::capabilityRequired, T::websiteSearch}));
    // The same plan goes to a second executor on the same ledger. It can succeed only because the
    // refusal above left no start recorded.
    auto online = make({T::websiteSearch}, {.allowsNetwork = true});
    EXPECT_TRUE(run(online, web)) << "refused before begin, so it may run later";
    auto paste = make({T::pasteVaultItem});
    EXPECT_EQ(executorError(run(paste, plan({T::pasteVaultItem}))),
              (RegisteredActionPlanExecutorError{Kind::capabilityRequired, T::pasteVaultItem}));

    // A menu command needs a confirmation through its tool's risk.
    auto menu = make({T::menuCommand});
    // The plan's own flag is false here, so the refusal comes from validation against the
    // registry, and its error is a different type from the executor's own.
    auto unconfirmed = run(menu, plan({T::menuCommand}));
    ASSERT_FALSE(unconfirmed);
    EXPECT_EQ(std::get<ActionPlanValidationError>(unconfirmed.error()),
              ActionPlanValidationError::of(ActionPlanValidationError::Kind::confirmationRequired, T::menuCommand));

    // The plan is stale before its first step this time, so nothing may run at all.
    current = false;
    auto stale = make({T::searchFile});
    EXPECT_EQ(executorError(run(stale, plan({T::searchFile}))), RegisteredActionPlanExecutorError::of(Kind::stalePlan));
    // Sums up the whole test: of all the submissions above, the online website search alone
    // reached a handler.
    EXPECT_TRUE(ran.size() == 1u && ran[0] == T::websiteSearch);
}

TEST_F(ExecutorTest, ConfirmationsMatchExactlyAndServeOneRun) {
    auto executor = make({T::openSystemSetting, T::searchFile});
    const auto settings = plan({T::openSystemSetting}, true);
    // Copies of a confirmation share their status. run receives it by value, yet this const
    // original reads as consumed afterwards.
    const auto confirmation = ConfirmedActionPlan::confirming(settings);

    EXPECT_EQ(executorError(run(executor, settings, confirmation.withNonce(Uuid::random()))),
              RegisteredActionPlanExecutorError::of(Kind::confirmationMismatch));
    // The altered plan keeps the same id and differs in one step's input, so comparing ids alone
    // would wrongly accept it.
    auto other = settings;
    other.steps[0].opaqueInput = "x";
    EXPECT_EQ(executorError(run(executor, settings, confirmation.withPlan(other))),
              RegisteredActionPlanExecutorError::of(Kind::confirmationMismatch));
    EXPECT_EQ(confirmation.status(), ConfirmedActionPlan::Status::active) << "mismatches change nothing";

    EXPECT_TRUE(run(executor, settings, confirmation));
    EXPECT_EQ(confirmation.status(), ConfirmedActionPlan::Status::consumed);
    const auto again = plan({T::openSystemSetting}, true);
    auto reused = ConfirmedActionPlan::confirming(again);
    // Consuming the confirmation by hand leaves the plan itself unstarted, so the refusal below
    // must come from the confirmation and not from the ledger.
    EXPECT_TRUE(reused.consume(again));
    EXPECT_EQ(executorError(run(executor, again, reused)), RegisteredActionPlanExecutorError::of(Kind::confirmationConsumed));

    // A failed confirmed run revokes its confirmation.
    failing = T::openSystemSetting;
    auto failingExecutor = make({T::openSystemSetting});
    const auto failed = plan({T::openSystemSetting}, true);
    const auto held = ConfirmedActionPlan::confirming(failed);
    EXPECT_FALSE(run(failingExecutor, failed, held));
    // Revoked and consumed are separate end states, so the holder can tell a failed run from a
    // completed one.
    EXPECT_EQ(held.status(), ConfirmedActionPlan::Status::revoked);

    // A confirmation of a plan that needs none is compared, never consumed.
    failing.reset();
    const auto search = plan({T::searchFile});
    const auto spare = ConfirmedActionPlan::confirming(search);
    EXPECT_TRUE(run(executor, search, spare));
    EXPECT_EQ(spare.status(), ConfirmedActionPlan::Status::active);
}

}  // namespace
}  // namespace tavrin
