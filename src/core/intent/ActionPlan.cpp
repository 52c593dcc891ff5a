/*
 * Checks, serialises and restores short plans made of tool steps. Validation looks each step up in
 * a registry that assigns every tool a risk level, and returns the first violation it meets, which
 * can be turned into a Chinese sentence. Encoding writes keys in a fixed order, and the plan's
 * fingerprint is that encoded text. Decoding checks structure only, so a decoded plan still has to
 * go through validation.
 */
#include "core/intent/ActionPlan.h"

#include <mutex>

namespace tavrin {

namespace {

using Kind = ActionPlanValidationError::Kind;

// Changes only the hex letters a to f; digits and hyphens stay as they are.
std::string upperUuid(const Uuid& id) {
    std::string text = id.toString();
    for (char& c : text) {
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

}  // namespace

const ToolRegistry& defaultToolRegistry() {
    // Built once on first use and shared as a constant. No row carries the forbidden level, so
    // that refusal can arise only with a different registry.
    static const ToolRegistry registry = [] {
        using T = ActionPlanToolID;
        using R = ActionPlanRiskLevel;
        constexpr RegisteredTool rows[] = {
            {T::searchApplication, R::readOnly, false, false},   {T::searchFile, R::readOnly, false, false},
            {T::searchContent, R::readOnly, false, false},       {T::searchRecentFile, R::readOnly, false, false},
            {T::openTarget, R::lowRisk, false, false},           {T::copyPath, R::lowRisk, false, false},
            {T::copyVaultItem, R::lowRisk, false, false},        {T::pasteVaultItem, R::lowRisk, false, true},
            {T::websiteSearch, R::lowRisk, true, false},         {T::calculate, R::readOnly, false, false},
            {T::openSystemSetting, R::requiresConfirmation, false, false},
            {T::menuCommand, R::requiresConfirmation, false, true},
        };
        ToolRegistry built;
        for (const auto& row : rows) built.tools.emplace(row.id, row);
        return built;
    }();
    return registry;
}

std::string describe(const ActionPlanValidationError& error) {
    const std::string tool(enumText(error.tool));
    switch (error.kind) {
    case Kind::tooManySteps: return "执行计划步骤过多：" + std::to_string(error.count) + "。";
    case Kind::unregisteredTool: return "工具未注册：" + tool + "。";
    case Kind::forbiddenTool: return "工具被禁止执行：" + tool + "。";
    case Kind::confirmationRequired: return "工具需要用户确认：" + tool + "。";
    case Kind::unsafeOpaqueInput: return "工具输入不是受控引用：" + tool + "。";
    case Kind::emptyPlan: return "执行计划不能为空。";
    }
    // Reached only if `kind` holds a value outside the cases above; it gives every path a return
    // value.
    return "执行计划不能为空。";
}

// Accepts 1 to 128 ASCII letters, digits, "_" or "-". A path, a sentence with spaces or any
// Chinese text therefore fails, since bytes of multi-byte UTF-8 lie outside these ranges.
bool isControlledReference(std::string_view text) {
    if (text.empty() || text.size() > 128) return false;
    for (unsigned char c : text) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                             c == '-';
        if (!allowed) return false;
    }
    return true;
}

std::expected<void, ActionPlanValidationError> validatePlan(const ActionPlan& plan, const ToolRegistry& registry,
                                                            bool confirmed) {
    if (plan.steps.empty()) return std::unexpected(ActionPlanValidationError{Kind::emptyPlan});
    // Three steps pass; four are refused with count 4. The tool given here merely fills the field,
    // as the message for this kind shows only the count.
    if (plan.steps.size() > 3) {
        return std::unexpected(ActionPlanValidationError{Kind::tooManySteps, ActionPlanToolID::searchApplication,
                                                         static_cast<std::int64_t>(plan.steps.size())});
    }
    // The plan's own flag demands confirmation even if none of its tools does. It is reported
    // against the first step, which exists because empty plans have already been refused.
    if (plan.requiresConfirmation && !confirmed) {
        return std::unexpected(ActionPlanValidationError::of(Kind::confirmationRequired, plan.steps.front().tool));
    }
    for (const auto& step : plan.steps) {
        const auto found = registry.tools.find(step.tool);
        // Must come before the risk checks, which dereference `found`.
        if (found == registry.tools.end()) return std::unexpected(ActionPlanValidationError::of(Kind::unregisteredTool, step.tool));
        // A step without input passes, but an input that is present and empty is refused.
        if (step.opaqueInput && !isControlledReference(*step.opaqueInput)) {
            return std::unexpected(ActionPlanValidationError::of(Kind::unsafeOpaqueInput, step.tool));
        }
        // Does not look at `confirmed`: confirmation lifts the requirement below, never a
        // prohibition.
        if (found->second.risk == ActionPlanRiskLevel::forbidden) {
            return std::unexpected(ActionPlanValidationError::of(Kind::forbiddenTool, step.tool));
        }
        if (found->second.risk == ActionPlanRiskLevel::requiresConfirmation && !confirmed) {
            return std::unexpected(ActionPlanValidationError::of(Kind::confirmationRequired, step.tool));
        }
    }
    return {};
}

nlohmann::ordered_json encodeJson(const ActionPlanStep& step) {
    nlohmann::ordered_json json;
    json["tool"] = std::string(enumText(step.tool));
    // The key is left out when there is no input, so that absence and an empty text stay
    // distinguishable after decoding.
    if (step.opaqueInput) json["opaqueInput"] = *step.opaqueInput;
    return json;
}

// The ordered JSON type keeps keys in the order of insertion. Reordering these assignments, or
// those for a step, would change the fingerprint of every plan.
nlohmann::ordered_json encodeJson(const ActionPlan& plan) {
    nlohmann::ordered_json json;
    json["id"] = upperUuid(plan.id);
    json["steps"] = nlohmann::ordered_json::array();
    for (const auto& step : plan.steps) json["steps"].push_back(encodeJson(step));
    json["requiresConfirmation"] = plan.requiresConfirmation;
    return json;
}

nlohmann::ordered_json encodeJson(const RegisteredTool& tool) {
    nlohmann::ordered_json json;
    json["id"] = std::string(enumText(tool.id));
    json["risk"] = std::string(enumText(tool.risk));
    json["requiresNetwork"] = tool.requiresNetwork;
    json["requiresAccessibility"] = tool.requiresAccessibility;
    return json;
}

// One malformed step or unknown tool name discards the whole plan rather than shortening it. Extra
// keys are ignored, and an empty `steps` array still decodes; limits on steps and inputs are left
// to `validatePlan`.
std::optional<ActionPlan> decodeActionPlan(const nlohmann::json& value) {
    if (!value.is_object()) return std::nullopt;
    const auto id = value.find("id");
    const auto steps = value.find("steps");
    const auto confirmation = value.find("requiresConfirmation");
    if (id == value.end() || !id->is_string() || steps == value.end() || !steps->is_array() ||
        confirmation == value.end() || !confirmation->is_boolean()) {
        return std::nullopt;
    }
    auto uuid = Uuid::fromString(id->get<std::string>());
    if (!uuid) return std::nullopt;
    ActionPlan plan{*uuid, {}, confirmation->get<bool>()};
    for (const auto& step : *steps) {
        if (!step.is_object()) return std::nullopt;
        const auto tool = step.find("tool");
        if (tool == step.end() || !tool->is_string()) return std::nullopt;
        auto toolID = enumFromText<ActionPlanToolID>(tool->get<std::string>());
        if (!toolID) return std::nullopt;
        ActionPlanStep decoded{*toolID, std::nullopt};
        const auto input = step.find("opaqueInput");
        // An explicit null means the same as a missing key; any other value that is not a string
        // rejects the plan.
        if (input != step.end() && !input->is_null()) {
            if (!input->is_string()) return std::nullopt;
            decoded.opaqueInput = input->get<std::string>();
        }
        plan.steps.push_back(std::move(decoded));
    }
    return plan;
}

// Returns the full compact JSON, not a hash. The id is included, so two plans with identical steps
// but different ids have different fingerprints.
std::string planFingerprint(const ActionPlan& plan) {
    try {
        return encodeJson(plan).dump();
    } catch (const nlohmann::json::exception&) {
        // `dump` throws when a string is not valid UTF-8, which an unvalidated input can contain.
        // An empty result therefore means that no fingerprint could be made.
        return {};
    }
}

}  // namespace tavrin
