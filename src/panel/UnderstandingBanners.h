#pragma once
// The two banners that say how a local query was understood.
//
// The interpretation banner shows the model's interpretation: one that
// begins with "已理解：" lists conditions, shown as "本机已理解：%@" with each
// condition translated on its own; any other sentence is translated whole.
// It offers "按原文搜索" when the query can be searched as typed, and the
// accessibility settings for a ">" query whose menu commands lack the
// permission (only where the desktop has such a page).
//
// The AI-understanding banner follows the state of the request: its title
// names the AI target (a bookmark form for "书签：" queries), its trailing
// control is the stop button while the request runs, a label once an answer
// was applied or not applied, else the request button; the status line
// explains the state in its colour.
//
// Pure; any thread.

#include "panel/PanelText.h"
#include "panel/PanelViewState.h"

#include <string>

namespace tavrin {

struct InterpretationBanner {
    PanelText sentence;
    bool offersOriginalSearch = false;
    bool offersAccessibilitySettings = false;

    bool operator==(const InterpretationBanner&) const = default;
};

// Nothing to show (empty) when the state holds no interpretation.
InterpretationBanner interpretationBanner(const PanelViewState& state);

enum class CloudTrailingControl { request, stop, appliedLabel, notAppliedLabel };

struct CloudUnderstandingBanner {
    PanelText title;
    CloudTrailingControl trailing = CloudTrailingControl::request;
    std::string requestTitle;  // the request button's title, whatever the trailing control
    bool requestEnabled = false;
    PanelText status;
    TextTone statusTone = TextTone::secondary;

    bool operator==(const CloudUnderstandingBanner&) const = default;
};

CloudUnderstandingBanner cloudUnderstandingBanner(const PanelViewState& state);

inline constexpr const char* originalSearchHelp = "忽略本次结构化条件，只按输入原文搜索名称。也可以按 Super+↩。";
inline constexpr const char* cloudRequestHelp =
    "规则没有直接结果时会自动询问当前模型。也可以按 Super+↩ 再问一次。不会发送文件、路径或候选。";

}  // namespace tavrin
