#pragma once
// Running a validated action plan step by step through the handlers its
// owner registers.
//
// Guarantees: a plan runs only when it passes validation with the
// confirmation actually held; a plan that needs a confirmation runs only
// with one that matches it exactly (same plan, same fingerprint, same
// nonce) and has not been used; a plan runs at most once per ledger, even
// when submitted twice (once any step has begun, every later submission of
// its id is `alreadyExecuted`); and a run stops as soon as its owner says
// the plan is no longer current, the task is cancelled or a step fails.
// Pre-flight failures (validation, confirmation, currency, a missing
// handler, a missing capability, the ledger's `begin`) change nothing;
// after `begin` every failure revokes a given confirmation and abandons
// the plan in the ledger. A handler's own failure is reported as
// `toolFailed` of its tool, a cancellation as a cancellation.
//
// The executor runs on the task that awaits it and calls each handler there
// (the search model awaits it on the main thread), one after the other. The
// ledger and each confirmation guard their state with a lock, so two runs
// of one plan race safely: exactly one `begin` succeeds and exactly one
// consumption of a confirmation succeeds.

#include "core/async/Task.h"
#include "core/base/Uuid.h"
#include "core/intent/ActionPlan.h"

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <variant>

namespace tavrin {

struct ActionPlanExecutionCapabilities {
    bool allowsNetwork = false;
    bool allowsAccessibility = false;
    bool operator==(const ActionPlanExecutionCapabilities&) const = default;
};

struct RegisteredActionPlanExecutorError {
    enum class Kind {
        missingHandler,
        toolFailed,
        capabilityRequired,
        alreadyExecuted,
        stalePlan,
        confirmationMismatch,
        confirmationConsumed,
    };
    Kind kind = Kind::stalePlan;
    ActionPlanToolID tool = ActionPlanToolID::searchApplication;  // the first three cases

    static RegisteredActionPlanExecutorError of(Kind kind) { return {kind, ActionPlanToolID::searchApplication}; }
    bool operator==(const RegisteredActionPlanExecutorError&) const = default;
};

std::string describe(const RegisteredActionPlanExecutorError& error);

// One confirmation by the user. Copies share one state, so a confirmation
// consumed or revoked through one copy is so for all.
class ConfirmedActionPlan {
public:
    enum class Status { active, consumed, revoked };

    // A new confirmation of `plan`: a new nonce, its fingerprint, active.
    static ConfirmedActionPlan confirming(const ActionPlan& plan);

    const ActionPlan& plan() const { return plan_; }
    const Uuid& nonce() const { return nonce_; }
    const std::string& fingerprint() const { return fingerprint_; }
    Status status() const;

    bool matches(const ActionPlan& plan) const;
    bool canExecute(const ActionPlan& plan) const;
    // canExecute, and then consumed, in one locked section.
    bool consume(const ActionPlan& plan) const;
    void revoke() const;

    // For tests of a tampered confirmation: the same plan and state with
    // another nonce or fingerprint of its own.
    ConfirmedActionPlan withNonce(Uuid nonce) const;
    ConfirmedActionPlan withPlan(ActionPlan plan) const;

private:
    struct State {
        mutable std::mutex lock;
        Uuid nonce;
        std::string fingerprint;
        Status status = Status::active;
    };
    bool matchesLocked(const ActionPlan& plan, const std::string& fingerprint) const;

    ActionPlan plan_;
    Uuid nonce_;
    std::shared_ptr<State> state_;
    std::string fingerprint_;
};

// Remembers which plans have run.
class ActionPlanExecutionLedger {
public:
    using Error = RegisteredActionPlanExecutorError;

    std::expected<void, Error> begin(const Uuid& plan);
    std::expected<void, Error> recordStepStart(const Uuid& plan);
    std::expected<void, Error> isInFlight(const Uuid& plan) const;
    std::expected<void, Error> finish(const Uuid& plan);
    void abandon(const Uuid& plan);

    bool hasStarted(const Uuid& plan) const;
    bool isRunning(const Uuid& plan) const;

private:
    mutable std::mutex lock_;
    std::set<Uuid> startedPlanIDs_;
    std::set<Uuid> inFlightPlanIDs_;
    bool isInvalidated_ = false;
};

// How a step handler failed: cancelled, or anything else.
enum class ActionPlanStepFailure { cancelled, failed };

struct ActionPlanExecutionCancelled {
    bool operator==(const ActionPlanExecutionCancelled&) const = default;
};

using ActionPlanExecutionFailure =
    std::variant<ActionPlanExecutionCancelled, ActionPlanValidationError, RegisteredActionPlanExecutorError>;

class ActionPlanExecutor {
public:
    virtual ~ActionPlanExecutor() = default;
    virtual Task<std::expected<void, ActionPlanExecutionFailure>> executePlan(
        ActionPlan plan, std::optional<ConfirmedActionPlan> confirmation) = 0;
};

class RegisteredActionPlanExecutor final : public ActionPlanExecutor {
public:
    using Handler = std::function<Task<std::expected<void, ActionPlanStepFailure>>(std::optional<std::string>)>;

    RegisteredActionPlanExecutor(ToolRegistry registry, std::map<ActionPlanToolID, Handler> handlers,
                                 std::shared_ptr<ActionPlanExecutionLedger> ledger,
                                 std::function<bool(const Uuid&)> isPlanCurrent,
                                 ActionPlanExecutionCapabilities capabilities);

    Task<std::expected<void, ActionPlanExecutionFailure>> executePlan(
        ActionPlan plan, std::optional<ConfirmedActionPlan> confirmation) override;

    const ActionPlanExecutionLedger& ledger() const { return *ledger_; }
    const std::map<ActionPlanToolID, Handler>& handlers() const { return handlers_; }

private:
    ToolRegistry registry_;
    std::map<ActionPlanToolID, Handler> handlers_;
    std::shared_ptr<ActionPlanExecutionLedger> ledger_;
    std::function<bool(const Uuid&)> isPlanCurrent_;
    ActionPlanExecutionCapabilities capabilities_;
};

}  // namespace tavrin
