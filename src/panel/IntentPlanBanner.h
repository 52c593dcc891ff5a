#pragma once
// The banner of a natural-language request resolved into a plan: its
// controls and its status line by the phase of the resolution.
//
//   requesting, executing      the stop button only
//   local                      "关闭"
//   resolved                   "执行" (when the plan may run), "按原文搜索", "关闭"
//   completed, failed,
//   ambiguous, cancelled       "按原文搜索", "关闭"
//
// A decision is named by the title of its intent ("查找文件", …); an intent
// the banner does not know is named "暂不支持的请求". Pure; any thread.

#include "panel/PanelText.h"
#include "panel/PanelViewState.h"

#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

enum class IntentPlanControl { execute, original, close, stop };

struct IntentPlanBanner {
    std::vector<IntentPlanControl> controls;
    PanelText status;
    TextTone statusTone = TextTone::secondary;

    bool operator==(const IntentPlanBanner&) const = default;
};

IntentPlanBanner intentPlanBanner(const PanelViewState& state);
std::string intentDecisionTitle(std::string_view intent);

}  // namespace tavrin
