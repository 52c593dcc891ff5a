#include "panel/ResultTypeTab.h"

#include <cstddef>

namespace tavrin {

std::string resultTypeTitle(LocalResultFilter filter) {
    switch (filter) {
    case LocalResultFilter::all: return "全部";
    case LocalResultFilter::applications: return "应用";
    case LocalResultFilter::files: return "文件";
    case LocalResultFilter::folders: return "文件夹";
    case LocalResultFilter::bookmarks: return "书签";
    }
    return "全部";
}

std::vector<ResultTypeTab> resultTypeTabs(const PanelViewState& state) {
    std::vector<ResultTypeTab> tabs;
    for (std::size_t i = 0; i < allLocalResultFilters.size(); ++i) {
        const LocalResultFilter filter = allLocalResultFilters[i];
        ResultTypeTab tab;
        tab.filter = filter;
        tab.title = resultTypeTitle(filter);
        tab.shortcutNumber = static_cast<int>(i) + 1;
        tab.isSelected = filter == state.localResultFilter;
        tab.hasResults = filter == LocalResultFilter::all || state.localResultCount(filter) > 0;
        tab.isEnabled = tab.hasResults || tab.isSelected;
        tab.tooltipFormat = tab.hasResults ? "%@（Alt+%d）" : "这次结果里没有%@";
        tabs.push_back(tab);
    }
    return tabs;
}

}  // namespace tavrin
