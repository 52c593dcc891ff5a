#pragma once
// One tab of the result-type bar (全部, 应用, 文件, 文件夹, 书签): whether it
// is selected, whether the ranked local rows hold anything of its kind, and
// its tooltip. A selected tab stays enabled even when it has no rows; "全部"
// always has rows. Chinese keys; the tooltip format is localised first and
// then filled with the localised title (and the Alt number).
//
// Pure; any thread.

#include "panel/PanelViewState.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace tavrin {

struct ResultTypeTab {
    LocalResultFilter filter = LocalResultFilter::all;
    std::string title;
    int shortcutNumber = 1;  // Alt+1 … Alt+5
    bool isSelected = false;
    bool hasResults = false;
    bool isEnabled = false;
    std::string tooltipFormat;  // "%@（Alt+%d）" or "这次结果里没有%@"

    bool operator==(const ResultTypeTab&) const = default;
};

std::string resultTypeTitle(LocalResultFilter filter);
std::vector<ResultTypeTab> resultTypeTabs(const PanelViewState& state);

// The bar as it was over the rows now listed.
struct HeldResultTypeBar {
    std::vector<std::string> rowIDs;  // sorted
    LocalResultFilter filter = LocalResultFilter::all;
    std::array<int, 5> counts{};
    bool showedEmptyState = false;  // nothing was listed: the empty state showed below it
};

// A key clears the bar's state in the model at once, while the previous
// query's rows stay listed until the new query's first rows replace them. So
// that the bar neither vanishes nor changes under rows it did not come with
// (the list moving by its height on every key), it keeps showing what it
// showed while every listed row is one it was shown with and the new query's
// rows have not been listed yet. An empty list counts as held while a search
// of the typed query is scheduled or running, and then the empty state below
// the bar stays too (`keepsEmptyState`) until rows come or the search ends,
// instead of blanking for the moment the search runs. Otherwise `held` takes
// the state's bar, or is cleared.
void holdResultTypeBar(PanelViewState& state, std::optional<HeldResultTypeBar>& held);

}  // namespace tavrin
