/*
 * Computes the banner of an intent plan from the panel's state, with nothing remembered between
 * calls. The phase alone picks the tone, and the phase with the permission to execute picks the
 * controls. The status sentence also takes in the decision's title or the state's intent text.
 * Sentences leave here as text to be localised later, not as finished strings.
 */
#include "panel/IntentPlanBanner.h"

#include <array>
#include <utility>

namespace tavrin {

namespace {

// Searched from the front by `intentDecisionTitle`. The size must follow the entries: one too many
// does not compile, while one too few leaves a pair of empty strings at the end, which an empty
// intent would match.
constexpr std::array<std::pair<std::string_view, std::string_view>, 14> decisionTitles{{
    {"searchApplication", "查找应用"},
    {"searchFile", "查找文件"},
    {"searchContent", "搜索正文"},
    {"searchRecentFile", "查找最近文件"},
    {"openTarget", "打开目标"},
    {"copyVaultItem", "复制个人资料"},
    {"pasteVaultItem", "粘贴个人资料"},
    {"websiteSearch", "网站搜索"},
    {"calculate", "本地计算"},
    {"openSystemSetting", "打开系统设置"},
    {"menuCommand", "执行菜单命令"},
    {"compoundTask", "多步骤任务"},
    {"ambiguous", "不明确的请求"},
    {"unsupported", "暂不支持的请求"},
}};

using C = IntentPlanControl;

std::vector<IntentPlanControl> controls(const PanelViewState& state) {
    // The order in each list is the order in which the controls are handed on. There is no default
    // case, so a compiler that checks enum switches can point out a new phase.
    switch (state.intentPhase) {
    case IntentPhase::requesting:
    case IntentPhase::executing: return {C::stop};
    case IntentPhase::local: return {C::close};
    case IntentPhase::resolved:
        if (state.canExecuteResolvedIntentPlan) return {C::execute, C::original, C::close};
        return {C::original, C::close};
    case IntentPhase::completed:
    case IntentPhase::failed:
    case IntentPhase::ambiguous:
    case IntentPhase::cancelled: return {C::original, C::close};
    case IntentPhase::idle: return {};
    }
    return {};
}

PanelText status(const PanelViewState& state) {
    // One argument, the title in Chinese. It is passed as `localized`, so it is translated
    // separately from the sentence around it.
    const auto decision = [&] { return std::vector{intentDecisionTitle(state.intentDecision)}; };
    switch (state.intentPhase) {
    case IntentPhase::requesting:
        return PanelText::fixed("正在问当前 AI 服务怎么理解这句话。本机已有的结果先留着，不会被执行或替换。");
    case IntentPhase::local: return PanelText::fixed("本机已理解：%@。仍需你按回车或点击结果后执行。", {state.intentText});
    case IntentPhase::resolved:
        return PanelText::fixed("已理解：%@。你确认后才会在本机执行。", decision(), PanelText::Arguments::localized);
    case IntentPhase::executing:
        return PanelText::fixed("正在执行：%@。只使用当前已注册的低风险本机工具。", decision(),
                                PanelText::Arguments::localized);
    case IntentPhase::completed:
    // Both phases show the state's own text as a composite; `tone` sets them apart, red for failed
    // and secondary for completed.
    case IntentPhase::failed: return PanelText::composite(state.intentText);
    case IntentPhase::ambiguous: return PanelText::fixed("没能可靠判断这句话的意思。本机结果还在，也可以按原文再搜一次。");
    case IntentPhase::cancelled: return PanelText::fixed("已取消计划预览，原有本机结果未改变。");
    case IntentPhase::idle: return PanelText::fixed("");
    }
    return {};
}

TextTone tone(IntentPhase phase) {
    switch (phase) {
    case IntentPhase::executing: return TextTone::aiTint;
    case IntentPhase::failed: return TextTone::red;
    case IntentPhase::ambiguous: return TextTone::orange;
    default: return TextTone::secondary;
    }
}

}  // namespace

std::string intentDecisionTitle(std::string_view intent) {
    for (const auto& [name, title] : decisionTitles) {
        if (name == intent) return std::string(title);
    }
    // The same title as the "unsupported" entry, so an unknown name and a declared refusal read
    // alike.
    return "暂不支持的请求";
}

IntentPlanBanner intentPlanBanner(const PanelViewState& state) {
    return {controls(state), status(state), tone(state.intentPhase)};
}

}  // namespace tavrin
