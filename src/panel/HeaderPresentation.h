#pragma once
// Per-mode texts of the palette header: the query field's placeholder (also
// its accessible name) and the mode tab's symbol and title, plus the fixed
// texts of the two icon buttons. Chinese keys; pure.

#include "core/results/SearchMode.h"

#include <string>

namespace tavrin {

struct ModeTabText {
    std::string placeholder;
    std::string symbol;
    std::string title;
};

ModeTabText modeTabText(SearchMode mode);

// "Tab 循环切换；Ctrl+%d 直接切换到%@模式": localise, then fill with the
// tab's number (1 to 4) and its localised title.
inline constexpr const char* modeTabTooltipFormat = "Tab 循环切换；Ctrl+%d 直接切换到%@模式";
inline constexpr const char* modeTabHint = "Tab 切换到下一个模式，Shift 加 Tab 切换到上一个模式";
inline constexpr const char* screenshotTooltip = "截图。画出区域并松开后，点「滚动截图」。";
inline constexpr const char* screenshotLabel = "截图";
inline constexpr const char* settingsTooltip = "打开岚衡设置（Ctrl+,）";
inline constexpr const char* settingsLabel = "打开岚衡设置";

}  // namespace tavrin
