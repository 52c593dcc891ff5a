/*
 * Gathers figures from several stores into one JSON view and passes the page's actions back to
 * them. The constructor subscribes to what build() reads, so a store change leads to a new view;
 * build() fills a PrivacyState, lets privacyView() decide what is enabled or shown, and writes the
 * result out. Most actions only forward and leave the update to those subscriptions. The AI reset
 * flag is the page's own state, so the methods that change it refresh explicitly.
 */
#include "settings/PrivacyPageModel.h"

#include "ai/config/AIConfigurationStore.h"
#include "core/async/Spawn.h"
#include "core/i18n/AppLocalization.h"
#include "core/i18n/PlaceholderFormat.h"
#include "core/stores/AliasStore.h"
#include "core/stores/PinnedResultStore.h"
#include "model/SearchAppModel.h"
#include "settings/PrivacyPage.h"
#include "sources/history/CalculationHistoryStore.h"
#include "sources/history/LocalSearchHistoryStore.h"

#include <array>

namespace tavrin::settings {

namespace {

using nlohmann::json;

// Whole milliseconds since the clock's epoch; the cast cuts off the rest, so 1999.9 ms becomes
// 1999.
std::int64_t privacyMillisecondsOf(HistoryTimePoint time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

}  // namespace

// The base is initialised before parts_, so it reads the localization before parts is moved from;
// the body must use parts_ from then on. The closing refresh() belongs here because a base
// constructor cannot reach this class's build().
PrivacyPageModel::PrivacyPageModel(Parts parts) : SettingsPageModel(parts.localization), parts_(std::move(parts)) {
    auto& services = parts_.model.services();
    refreshOn(parts_.model.state().usageRecordCount);
    refreshOn(parts_.model.state().webEngine);
    refreshOn(services.pinnedResultStore->pinnedIDs);
    refreshOn(services.aliasStore->aliasesByID);
    if (LocalSearchHistoryStore* history = parts_.localHistory) {
        refreshOn(history->isEnabled());
        refreshOn(history->entries());
        refreshOn(history->statusMessage());
    }
    if (CalculationHistoryStore* calculation = parts_.calculationHistory) {
        refreshOn(calculation->isEnabled());
        refreshOn(calculation->entries());
        refreshOn(calculation->statusMessage());
    }
    if (AIConfigurationStore* ai = parts_.ai) {
        // The AI store returns several subscriptions for its fields, and each is handed to keep().
        for (auto& subscription : ai->onFieldChange(refresher())) keep(std::move(subscription));
    }
    refresh();
}

// Every key is present whatever stores exist: without its store a history is null and its rows are
// an empty array, so the view can tell a section that is not offered from one that is merely
// empty.
json PrivacyPageModel::build() {
    SearchAppModel& model = parts_.model;
    auto& services = model.services();
    LocalSearchHistoryStore* history = parts_.localHistory;
    CalculationHistoryStore* calculation = parts_.calculationHistory;
    const AIConfigurationStore* ai = parts_.ai;
    // Fields not named here keep their defaults, which stand when the matching optional store is
    // null.
    PrivacyState state{.usageRecordCount = model.state().usageRecordCount.get(),
                       .pinnedCount = static_cast<std::int64_t>(services.pinnedResultStore->pinnedIDs.get().size()),
                       .aliasCount = static_cast<std::int64_t>(services.aliasStore->totalAliasCount()),
                       .webEngineTitle = model.state().webEngine.get().displayTitle(l10n_),
                       .aiClearRequested = aiClearRequested_};
    if (history) {
        state.historyEnabled = history->isEnabled().get();
        state.historyEntries = history->entries().get();
        state.historyStatus = history->statusMessage().get();
    }
    if (calculation) {
        state.calculationEnabled = calculation->isEnabled().get();
        state.calculationEntries = calculation->entries().get();
        state.calculationStatus = calculation->statusMessage().get();
    }
    if (ai) {
        state.aiProfileCount = static_cast<std::int64_t>(ai->profiles().get().size());
        state.aiProfileName = AIProfile::displayName(ai->editedProfileName().get(), l10n_);
        state.aiStatus = ai->statusMessage().get();
    }
    const PrivacyView v = privacyView(state);
    // Both arms of the aiSummary choice are wrapped in json because text and null share no other
    // type. In the Chinese source, 2 profiles with the edited one named "Work" read "2 个 · Work".
    json out = {{"usageCount", countText("%d 项", state.usageRecordCount)},
                {"usageClearEnabled", v.usageClearEnabled},
                {"pinnedCount", countText("%d 项", state.pinnedCount)},
                {"pinsClearEnabled", v.pinsClearEnabled},
                {"aliasCount", countText("%d 个", state.aliasCount)},
                {"aliasClearEnabled", v.aliasClearEnabled},
                {"webEngine", state.webEngineTitle},
                {"aiSummary", ai ? json(formatPlaceholders(l10n_.localized("%d 个 · %@"),
                                                           std::array{numberText(state.aiProfileCount), state.aiProfileName}))
                                 : json(nullptr)},
                {"aiStatus", composed(v.aiStatus)},
                {"history", nullptr},
                {"calculation", nullptr},
                {"historyRows", json::array()},
                {"calculationRows", json::array()}};
    if (history) {
        // Replaces the null placeholder. The count is the number of entries held, the same list
        // that decides whether the buttons are enabled.
        out["history"] = {{"enabled", state.historyEnabled},
                          {"count", countText("%d 条", static_cast<std::int64_t>(state.historyEntries.size()))},
                          {"buttonsEnabled", v.historyButtonsEnabled},
                          {"status", composed(v.historyStatus)}};
        for (const auto& entry : state.historyEntries) {
            out["historyRows"].push_back(
                {{"id", entry.id.toString()}, {"query", entry.query}, {"date", privacyMillisecondsOf(entry.createdAt)}});
        }
    }
    if (calculation) {
        out["calculation"] = {{"enabled", state.calculationEnabled},
                              {"count", countText("%d 条", static_cast<std::int64_t>(state.calculationEntries.size()))},
                              {"buttonsEnabled", v.calculationButtonsEnabled},
                              {"status", composed(v.calculationStatus)}};
        for (const auto& entry : state.calculationEntries) {
            out["calculationRows"].push_back({{"id", entry.id.toString()},
                                              {"query", entry.query},
                                              {"detail", calculationLine(entry)},
                                              {"date", privacyMillisecondsOf(entry.createdAt)}});
        }
    }
    return out;
}

void PrivacyPageModel::hidden() {
    // The AI reset's outcome is shown until the page is left.
    aiClearRequested_ = false;
    // The flag is a plain member that no subscription watches; without this call the old status
    // line would stay in the view.
    refresh();
}

void PrivacyPageModel::clearUsageLearning() {
    if (!parts_.mainExecutor) return;
    // The task holds the model weakly, so a pending clear does not keep it alive.
    std::weak_ptr<SearchAppModel> model = parts_.model.weak_from_this();
    spawn(*parts_.mainExecutor, [model]() -> Task<void> { co_await SearchAppModel::clearUsageLearning(model); });
}

void PrivacyPageModel::clearPinnedResults() { parts_.model.clearPinnedResults(); }

void PrivacyPageModel::clearAliases() { parts_.model.services().aliasStore->removeAll(); }

void PrivacyPageModel::resetWebEngine() { parts_.model.resetWebEnginePreference(); }

void PrivacyPageModel::clearAIConfiguration() {
    if (!parts_.ai) return;
    // Set before the task starts, so that a status the store publishes during the reset already
    // gets through privacyView().
    aiClearRequested_ = true;
    if (parts_.mainExecutor) {
        // The store outlives the page; it reports the outcome in its status line.
        AIConfigurationStore* store = parts_.ai;
        spawn(*parts_.mainExecutor, [store]() -> Task<void> { co_await store->clearAllProfilesAndKeys(); });
    }
    // Shows the effect of the flag at once, without waiting for the store to change.
    refresh();
}

void PrivacyPageModel::setLocalHistoryEnabled(bool enabled) {
    // An unchanged value is not passed on, so a switch that merely echoes the state from build()
    // does not make the store act again.
    if (parts_.localHistory && parts_.localHistory->isEnabled().get() != enabled) parts_.localHistory->setEnabled(enabled);
}

void PrivacyPageModel::clearLocalHistory() {
    if (parts_.localHistory) parts_.localHistory->clearAll();
}

void PrivacyPageModel::deleteLocalHistoryEntry(const QString& id) {
    // An id that does not parse as a UUID is ignored, as is a call without a store.
    if (auto uuid = Uuid::fromString(id.toStdString()); uuid && parts_.localHistory) parts_.localHistory->deleteEntry(*uuid);
}

void PrivacyPageModel::setCalculationHistoryEnabled(bool enabled) {
    // Same guard as for the search history: only a real change reaches the store.
    if (parts_.calculationHistory && parts_.calculationHistory->isEnabled().get() != enabled) {
        parts_.calculationHistory->setEnabled(enabled);
    }
}

void PrivacyPageModel::clearCalculationHistory() {
    if (parts_.calculationHistory) parts_.calculationHistory->clearAll();
}

void PrivacyPageModel::deleteCalculationEntry(const QString& id) {
    if (auto uuid = Uuid::fromString(id.toStdString()); uuid && parts_.calculationHistory) {
        parts_.calculationHistory->deleteEntry(*uuid);
    }
}

// Works from the query text rather than a row id, so no history entry is looked up and the
// calculation store may be null.
void PrivacyPageModel::restoreCalculation(const QString& query) { parts_.model.restoreHistoryQuery(query.toStdString()); }

void PrivacyPageModel::exportDiagnosticReport() { parts_.model.exportDiagnosticReport(); }

}  // namespace tavrin::settings
