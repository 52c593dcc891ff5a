// Plans, the registry, plan validation and the routing of envelopes.

#include "core/intent/IntentRouting.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using T = ActionPlanToolID;
using VKind = ActionPlanValidationError::Kind;

ActionPlan plan(std::vector<ActionPlanStep> steps, bool requiresConfirmation = false) {
    return ActionPlan{Uuid::random(), std::move(steps), requiresConfirmation};
}

// Turns the result round: nullopt means the plan is valid, and a value is the first check that
// failed.
std::optional<ActionPlanValidationError> check(const ActionPlan& p, bool confirmed, const ToolRegistry& registry = defaultToolRegistry()) {
    auto valid = validatePlan(p, registry, confirmed);
    if (valid) return std::nullopt;
    return valid.error();
}

TEST(ActionPlanTest, ValidationRunsItsChecksInOrder) {
    using E = ActionPlanValidationError;
    // The plan is marked as needing confirmation and has none, yet emptiness is reported, so that
    // check comes first.
    EXPECT_EQ(check(plan({}, true), false), E{VKind::emptyPlan});
    const ActionPlanStep search{T::searchFile, std::nullopt};
    // Three steps are allowed and four are not. The steps use searchFile, so the searchApplication
    // in the expected error does not point at a step; the count 4 is what the message shows.
    EXPECT_EQ(check(plan({search, search, search, search}), true), (E{VKind::tooManySteps, T::searchApplication, 4}));
    EXPECT_EQ(describe(E{VKind::tooManySteps, T::searchApplication, 4}), "执行计划步骤过多：4。");
    EXPECT_EQ(check(plan({search, search, search}), false), std::nullopt);

    ToolRegistry lacking = defaultToolRegistry();
    // lacking is a copy, so erasing a tool leaves the default registry intact for other tests.
    lacking.tools.erase(T::copyPath);
    const auto unregisteredFirst = plan({{T::copyPath, std::nullopt}}, true);
    EXPECT_EQ(check(unregisteredFirst, false, lacking), E::of(VKind::confirmationRequired, T::copyPath)) << "the flag first";
    EXPECT_EQ(check(unregisteredFirst, true, lacking), E::of(VKind::unregisteredTool, T::copyPath));

    ToolRegistry forbidding = defaultToolRegistry();
    forbidding.tools[T::openTarget].risk = ActionPlanRiskLevel::forbidden;
    // The second step has an unacceptable input, but the first step's risk is reported: one step
    // goes through all its checks before the next is looked at.
    EXPECT_EQ(check(plan({{T::openTarget, std::nullopt}, {T::copyPath, "a b"}}), true, forbidding),
              E::of(VKind::forbiddenTool, T::openTarget))
        << "steps in order";
    EXPECT_EQ(check(plan({{T::openTarget, "."}}), true, forbidding), E::of(VKind::unsafeOpaqueInput, T::openTarget))
        << "the input before the risk";

    // A tool's risk demands confirmation on its own.
    EXPECT_EQ(check(plan({{T::menuCommand, std::nullopt}}), false), E::of(VKind::confirmationRequired, T::menuCommand));
    // Walks every tool in the enum, so a new one that demands confirmation fails here until it is
    // added to the condition.
    for (T tool : enumValues<T>()) {
        const bool needs = tool == T::openSystemSetting || tool == T::menuCommand;
        EXPECT_EQ(check(plan({{tool, std::nullopt}}), false).has_value(), needs) << enumText(tool);
        EXPECT_EQ(check(plan({{tool, std::nullopt}}), true), std::nullopt) << enumText(tool);
    }
}

TEST(ActionPlanTest, OpaqueInputsAreControlledReferences) {
    // An input that is present must have 1 to 128 characters: 128 pass and 129 fail. An empty
    // string is refused, although a step with no input at all is valid. Dots, spaces, slashes and
    // non-ASCII text are refused as well.
    const std::pair<std::string, bool> cases[] = {
        {"", false}, {std::string(128, 'a'), true}, {std::string(129, 'a'), false}, {"row_1-A", true},
        {"a.b", false}, {"a b", false}, {"a/b", false}, {"报告", false},
    };
    for (const auto& [input, passes] : cases) {
        // check returns an error when validation fails, hence the negation.
        EXPECT_EQ(check(plan({{T::copyPath, input}}), false).has_value(), !passes) << input;
    }
}

TEST(ActionPlanTest, JsonFormIsCompactWithTheThreeKeys) {
    ActionPlan p{*Uuid::fromString("123e4567-e89b-12d3-a456-426614174000"), {{T::searchFile, std::nullopt}, {T::copyPath, "r1"}}, false};
    // The form is compared as exact text, so key order and spacing matter. A lower-case id is
    // written in upper case, and a missing input leaves its key out instead of writing null.
    EXPECT_EQ(planFingerprint(p),
              R"({"id":"123E4567-E89B-12D3-A456-426614174000","steps":[{"tool":"searchFile"},{"tool":"copyPath","opaqueInput":"r1"}],"requiresConfirmation":false})");
    EXPECT_EQ(decodeActionPlan(nlohmann::json::parse(planFingerprint(p))), p);
    // An unknown tool name makes the whole plan undecodable; the step is not simply dropped.
    EXPECT_FALSE(decodeActionPlan(nlohmann::json::parse(
        R"({"id":"123E4567-E89B-12D3-A456-426614174000","steps":[{"tool":"shell"}],"requiresConfirmation":false})")));
    EXPECT_EQ(encodeJson(defaultToolRegistry().tools.at(T::pasteVaultItem)).dump(),
              R"({"id":"pasteVaultItem","risk":"lowRisk","requiresNetwork":false,"requiresAccessibility":true})");
}

// Builds an envelope holding just the part its decision calls for, so each decision can be routed
// from a minimal input. A new decision needs a case here before it can join the routing table.
IntentEnvelopeV2 envelope(IntentDecisionV2 decision) {
    IntentEnvelopeV2 e{.decision = decision};
    using D = IntentDecisionV2;
    switch (decision) {
    case D::searchApplication: e.application = IntentApplicationPayloadV2{IntentApplicationCategoryV2::notes, {}}; break;
    case D::searchFile:
    case D::searchContent:
    case D::searchRecentFile:
    case D::openTarget: e.file = IntentFilePayloadV2{}; break;
    case D::copyVaultItem:
    case D::pasteVaultItem: e.vault = IntentVaultPayloadV2{}; break;
    case D::websiteSearch: e.website = IntentWebsitePayloadV2{"知乎", "猫"}; break;
    case D::calculate: e.calculation = IntentCalculationPayloadV2{"1+2"}; break;
    case D::openSystemSetting: e.systemSetting = IntentSystemSettingPayloadV2{"网络"}; break;
    case D::menuCommand: e.menuCommand = IntentMenuCommandPayloadV2{"新建窗口"}; break;
    case D::compoundTask:
        // The three kinds are routed in this order to searchFile, openTarget and copyPath.
        e.compound = IntentCompoundPayloadV2{{{CompoundStepKindV2::search}, {CompoundStepKindV2::open}, {CompoundStepKindV2::copyPath}}};
        break;
    case D::ambiguous:
    case D::unsupported: e.reason = IntentReasonV2::ambiguousIntent; break;
    }
    return e;
}

// Also fails the test when a step carries an input, so the routing cases check that routed plans
// hold tools alone and none of the envelope's text.
std::vector<T> tools(const ActionPlan& p) {
    std::vector<T> out;
    for (const auto& step : p.steps) {
        EXPECT_FALSE(step.opaqueInput);
        out.push_back(step.tool);
    }
    return out;
}

TEST(ActionPlanTest, RoutingMapsEveryDecision) {
    using D = IntentDecisionV2;
    struct Case {
        D decision;
        // Passed as the second argument of makeActionPlan. It matters for openTarget, where true
        // puts a searchFile step before the opening step.
        bool searches;
        std::vector<T> steps;
        bool confirmation;
    };
    // menuCommand is routed with its flag off although it does need a confirmation: validation
    // demands that through the tool's risk. openSystemSetting sets the flag itself. The ambiguous
    // and unsupported decisions carry a reason instead of a payload and are left out of this
    // table.
    const Case cases[] = {
        {D::searchApplication, false, {T::searchApplication}, false},
        {D::searchFile, false, {T::searchFile}, false},
        {D::searchContent, false, {T::searchContent}, false},
        {D::searchRecentFile, false, {T::searchRecentFile}, false},
        {D::openTarget, true, {T::searchFile, T::openTarget}, false},
        {D::openTarget, false, {T::openTarget}, false},
        {D::copyVaultItem, false, {T::copyVaultItem}, false},
        {D::pasteVaultItem, false, {T::pasteVaultItem}, false},
        {D::websiteSearch, false, {T::websiteSearch}, false},
        {D::calculate, false, {T::calculate}, false},
        {D::openSystemSetting, false, {T::openSystemSetting}, true},
        {D::menuCommand, false, {T::menuCommand}, false},
        {D::compoundTask, false, {T::searchFile, T::openTarget, T::copyPath}, false},
    };
    for (const auto& c : cases) {
        auto routed = makeActionPlan(envelope(c.decision), c.searches);
        // The assertion stops the test here because the next lines dereference the result.
        ASSERT_TRUE(routed) << enumText(c.decision);
        EXPECT_EQ(tools(*routed), c.steps) << enumText(c.decision);
        EXPECT_EQ(routed->requiresConfirmation, c.confirmation) << enumText(c.decision);
    }
    auto first = makeActionPlan(envelope(D::searchFile), false);
    auto second = makeActionPlan(envelope(D::searchFile), false);
    // Equal envelopes give equal steps but new ids. Since the executor's ledger refuses an id it
    // has seen, this is what lets a user make the same request twice.
    EXPECT_NE(first->id, second->id);
    EXPECT_EQ(first->steps, second->steps);

    auto refused = makeActionPlan(envelope(D::unsupported), false);
    ASSERT_FALSE(refused);
    EXPECT_EQ(describe(refused.error()), "暂不支持的意图：unsupported。");
    EXPECT_EQ(describe(IntentRoutingError{IntentRoutingError::Kind::invalidIntent}), "意图未通过本机校验。");
    auto noPayload = envelope(D::compoundTask);
    // Removing the payload leaves a decision without its data, which must surface as a validation
    // error and not as a plan with no steps.
    noPayload.compound.reset();
    auto invalid = makeActionPlan(noPayload, false);
    ASSERT_FALSE(invalid);
    EXPECT_EQ(std::get<IntentValidationError>(invalid.error()).kind, IntentValidationError::Kind::missingPayload);
}

}  // namespace
}  // namespace tavrin
