#pragma once
// What the privacy page shows beyond fixed texts: the counts of the data
// Lomantis keeps, which reset buttons are enabled, the two history
// switches with their status lines, and the rows of the two history
// sheets. Pure; the view localises fixed texts and formats the counts, and
// shows the stores' status lines as composed sentences.
//
// The calculation history's status line is shown in its section and its
// sheet, as the search history's is, so a failed erase or deletion is seen;
// and the AI store's status line is shown under "清除完整 AI 配置" while
// and after that reset runs, where it was asked for.

#include "sources/history/CalculationHistoryEntry.h"
#include "sources/history/LocalSearchHistoryEntry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::settings {

struct PrivacyState {
    std::int64_t usageRecordCount = 0;
    std::int64_t pinnedCount = 0;
    std::int64_t aliasCount = 0;
    bool historyEnabled = false;
    std::vector<LocalSearchHistoryEntry> historyEntries;
    std::optional<std::string> historyStatus;
    bool calculationEnabled = false;
    std::vector<CalculationHistoryEntry> calculationEntries;
    std::optional<std::string> calculationStatus;
    std::string webEngineTitle;
    std::int64_t aiProfileCount = 0;
    std::string aiProfileName;
    std::optional<std::string> aiStatus;
    bool aiClearRequested = false;  // "清除完整 AI 配置" was confirmed on this page
};

struct PrivacyView {
    bool usageClearEnabled = false;
    bool pinsClearEnabled = false;
    bool aliasClearEnabled = false;
    bool historyButtonsEnabled = false;      // "查看本机搜索历史…", "全部清除"
    bool calculationButtonsEnabled = false;  // "查看计算历史…", "清除计算历史"
    std::optional<std::string> historyStatus;
    std::optional<std::string> calculationStatus;
    std::optional<std::string> aiStatus;

    bool operator==(const PrivacyView&) const = default;
};

PrivacyView privacyView(const PrivacyState& state);

// One row of the calculation history sheet's list: the query, then
// "<expression> = <result>".
std::string calculationLine(const CalculationHistoryEntry& entry);

}  // namespace tavrin::settings
