/*
 * Turns an intent envelope into the steps of an action plan, or into a failure that can be put
 * into words. makeActionPlan calls validated() before it looks at the decision; a simple decision
 * then becomes one step through single(), while a compound task is mapped step by step through
 * compoundTool() and checked as a whole. Failures from validation, routing and the plan check
 * travel in one variant, so a caller handles a single error type whichever stage refused.
 */
#include "core/intent/IntentRouting.h"

namespace tavrin {

namespace {

ActionPlanToolID compoundTool(CompoundStepKindV2 kind) {
    switch (kind) {
    case CompoundStepKindV2::search: return ActionPlanToolID::searchFile;
    case CompoundStepKindV2::open: return ActionPlanToolID::openTarget;
    case CompoundStepKindV2::copyPath: return ActionPlanToolID::copyPath;
    case CompoundStepKindV2::copyVaultItem: return ActionPlanToolID::copyVaultItem;
    case CompoundStepKindV2::pasteVaultItem: return ActionPlanToolID::pasteVaultItem;
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return ActionPlanToolID::searchFile;
}

ActionPlan single(ActionPlanToolID tool, bool requiresConfirmation = false) {
    return ActionPlan{Uuid::random(), {ActionPlanStep{tool, std::nullopt}}, requiresConfirmation};
}

}  // namespace

std::string describe(const IntentRoutingError& error) {
    if (error.kind == IntentRoutingError::Kind::invalidIntent) return "意图未通过本机校验。";
    return "暂不支持的意图：" + std::string(enumText(error.decision)) + "。";
}

std::string describe(const IntentRoutingFailure& failure) {
    // Overload resolution picks the describe for the alternative held. An alternative type without
    // an overload of its own would convert back to the variant and call this function again
    // without end.
    return std::visit([](const auto& error) { return describe(error); }, failure);
}

std::expected<ActionPlan, IntentRoutingFailure> makeActionPlan(const IntentEnvelopeV2& intent, bool searchesBeforeOpening) {
    auto valid = validated(intent);
    if (!valid) return std::unexpected(IntentRoutingFailure{valid.error()});
    using D = IntentDecisionV2;
    using T = ActionPlanToolID;
    switch (intent.decision) {
    case D::searchApplication: return single(T::searchApplication);
    case D::searchFile: return single(T::searchFile);
    case D::searchContent: return single(T::searchContent);
    case D::searchRecentFile: return single(T::searchRecentFile);
    case D::openTarget:
        if (searchesBeforeOpening) {
            return ActionPlan{Uuid::random(), {{T::searchFile, std::nullopt}, {T::openTarget, std::nullopt}}, false};
        }
        return single(T::openTarget);
    case D::copyVaultItem: return single(T::copyVaultItem);
    case D::pasteVaultItem: return single(T::pasteVaultItem);
    case D::websiteSearch: return single(T::websiteSearch);
    case D::calculate: return single(T::calculate);
    case D::openSystemSetting: return single(T::openSystemSetting, true);
    case D::menuCommand: return single(T::menuCommand);
    case D::compoundTask: {
        // validated() has already refused a compound decision without its payload; this keeps the
        // dereference below independent of that.
        if (!intent.compound) return std::unexpected(IntentRoutingFailure{IntentRoutingError{IntentRoutingError::Kind::invalidIntent}});
        ActionPlan plan{Uuid::random(), {}, false};
        // Steps keep the envelope's order: search, copyPath becomes searchFile, copyPath.
        for (const auto& step : intent.compound->steps) plan.steps.push_back({compoundTool(step.kind), std::nullopt});
        if (auto checked = validatePlan(plan, defaultToolRegistry(), false); !checked) {
            return std::unexpected(IntentRoutingFailure{checked.error()});
        }
        return plan;
    }
    case D::ambiguous:
    case D::unsupported:
        return std::unexpected(
            IntentRoutingFailure{IntentRoutingError{IntentRoutingError::Kind::unsupportedDecision, intent.decision}});
    }
    return std::unexpected(IntentRoutingFailure{IntentRoutingError{IntentRoutingError::Kind::invalidIntent}});
}

}  // namespace tavrin
