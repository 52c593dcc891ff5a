/*
 * Turns the gathered counts, entries and status lines into button states and visible texts: a
 * button is enabled only when there is something to clear or show, and the AI status is withheld
 * until a reset was requested.
 */
#include "settings/PrivacyPage.h"

namespace tavrin::settings {

PrivacyView privacyView(const PrivacyState& state) {
    return {.usageClearEnabled = state.usageRecordCount > 0,
            .pinsClearEnabled = state.pinnedCount > 0,
            .aliasClearEnabled = state.aliasCount > 0,
            .historyButtonsEnabled = !state.historyEntries.empty(),
            .calculationButtonsEnabled = !state.calculationEntries.empty(),
            .historyStatus = state.historyStatus,
            .calculationStatus = state.calculationStatus,
            .aiStatus = state.aiClearRequested ? state.aiStatus : std::nullopt};
}

// Expression "1+2" with result "3" gives "1+2 = 3".
std::string calculationLine(const CalculationHistoryEntry& entry) { return entry.expression + " = " + entry.result; }

}  // namespace tavrin::settings
