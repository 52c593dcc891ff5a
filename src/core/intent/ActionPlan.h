#pragma once
// Action plans: the only form in which the intent layer may ask for
// something to be done. A plan is one to three steps, each naming one
// registered tool and at most one opaque reference for it.
//
// `validatePlan` runs its checks in this order and reports the first
// failure: no steps; more than three; the plan's own flag asks for a
// confirmation that is not held (naming the first step's tool, before any
// step is looked at); then per step: unregistered tool, opaque input that
// is not 1-128 bytes of [A-Za-z0-9_-], forbidden tool, a tool whose risk
// needs a confirmation that is not held. So a plan's flag and a tool's risk
// each demand confirmation on their own.
//
// JSON form: {"id": upper-case UUID, "steps": [{"tool", "opaqueInput"?}],
// "requiresConfirmation"}, compact, in that key order; the executor compares
// plans by it. The default registry is built once, on first use.
//
// Plain values; any thread.

#include "core/base/Uuid.h"
#include "core/intent/IntentEnumText.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tavrin {

enum class ActionPlanToolID {
    searchApplication,
    searchFile,
    searchContent,
    searchRecentFile,
    openTarget,
    copyPath,
    copyVaultItem,
    pasteVaultItem,
    websiteSearch,
    calculate,
    openSystemSetting,
    menuCommand,
};

enum class ActionPlanRiskLevel { readOnly, lowRisk, requiresConfirmation, forbidden };

template <> struct IntentEnumNames<ActionPlanToolID> {
    static constexpr std::array<std::string_view, 12> names{
        "searchApplication", "searchFile", "searchContent", "searchRecentFile", "openTarget", "copyPath",
        "copyVaultItem", "pasteVaultItem", "websiteSearch", "calculate", "openSystemSetting", "menuCommand"};
};
template <> struct IntentEnumNames<ActionPlanRiskLevel> {
    static constexpr std::array<std::string_view, 4> names{"readOnly", "lowRisk", "requiresConfirmation", "forbidden"};
};

struct ActionPlanStep {
    ActionPlanToolID tool = ActionPlanToolID::searchApplication;
    std::optional<std::string> opaqueInput;

    bool operator==(const ActionPlanStep&) const = default;
};

struct ActionPlan {
    Uuid id;
    std::vector<ActionPlanStep> steps;
    bool requiresConfirmation = false;

    bool operator==(const ActionPlan&) const = default;
};

struct RegisteredTool {
    ActionPlanToolID id = ActionPlanToolID::searchApplication;
    ActionPlanRiskLevel risk = ActionPlanRiskLevel::readOnly;
    bool requiresNetwork = false;
    bool requiresAccessibility = false;

    bool operator==(const RegisteredTool&) const = default;
};

struct ToolRegistry {
    std::map<ActionPlanToolID, RegisteredTool> tools;

    bool operator==(const ToolRegistry&) const = default;
};

// The twelve tools with their risks and needs.
const ToolRegistry& defaultToolRegistry();

struct ActionPlanValidationError {
    enum class Kind { tooManySteps, unregisteredTool, forbiddenTool, confirmationRequired, unsafeOpaqueInput, emptyPlan };
    Kind kind = Kind::emptyPlan;
    ActionPlanToolID tool = ActionPlanToolID::searchApplication;  // the tool cases
    std::int64_t count = 0;                                       // tooManySteps

    static ActionPlanValidationError of(Kind kind, ActionPlanToolID tool) { return {kind, tool, 0}; }
    bool operator==(const ActionPlanValidationError&) const = default;
};

std::string describe(const ActionPlanValidationError& error);

std::expected<void, ActionPlanValidationError> validatePlan(const ActionPlan& plan, const ToolRegistry& registry,
                                                            bool confirmed);

// 1-128 bytes, each an ASCII letter, digit, "_" or "-".
bool isControlledReference(std::string_view text);

nlohmann::ordered_json encodeJson(const ActionPlanStep& step);
nlohmann::ordered_json encodeJson(const ActionPlan& plan);
nlohmann::ordered_json encodeJson(const RegisteredTool& tool);
// Readers ignore keys they do not know.
std::optional<ActionPlan> decodeActionPlan(const nlohmann::json& value);
// The compact JSON text of the plan.
std::string planFingerprint(const ActionPlan& plan);

}  // namespace tavrin
