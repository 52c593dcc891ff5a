// Derived values the panel and the Return handling read. None stores
// anything; each reads the observed state at the moment it is asked.

#include "model/SearchAppModel.h"

#include "ai/config/AIProfile.h"
#include "core/query/QueryCleanup.h"
#include "core/text/Graphemes.h"
#include "model/TextPredicates_p.h"
#include "sources/bookmarks/BrowserBookmarkQuery.h"
#include "sources/files/NaturalLanguageLocalResolution.h"
#include "sources/web/WebsiteShortcut.h"

#include <algorithm>

namespace tavrin {

namespace {

// A tool not named here, including one added later, answers false and so blocks its whole plan in
// canExecuteResolvedIntentPlan().
bool isToolRunDirectly(ActionPlanToolID tool) {
    switch (tool) {
    case ActionPlanToolID::searchApplication:
    case ActionPlanToolID::searchFile:
    case ActionPlanToolID::searchRecentFile:
    case ActionPlanToolID::openTarget:
    case ActionPlanToolID::copyPath: return true;
    default: return false;
    }
}

bool hasDirectRow(const std::vector<SearchResultItem>& rows) {
    return std::any_of(rows.begin(), rows.end(),
                       [](const SearchResultItem& row) { return row.confidence == SearchMatchConfidence::direct; });
}

template <class... Cases>
bool holdsOneOf(const CloudSemanticEnhancementState& state) {
    return (std::holds_alternative<Cases>(state.value) || ...);
}

}  // namespace

// The query is tested untrimmed, so a single space already expands the panel.
bool SearchAppModel::isPanelExpanded() const {
    return !state_.query.get().empty() || state_.notice.get().has_value() || state_.mode.get() != SearchMode::local;
}

// Counts graphemes, not bytes: "猫" is three bytes but one grapheme and passes, while "猫狗" fails
// the count and "a" the ideograph test.
bool SearchAppModel::isSingleIdeographQuery() const {
    if (state_.mode.get() != SearchMode::local) return false;
    const std::string cleaned = trimmingTrailingPunctuation(state_.query.get()).cleaned;
    return graphemeCount(cleaned) == 1 && model_detail::containsCJKIdeograph(cleaned);
}

std::string SearchAppModel::aiTargetDisplayName() const {
    const auto& store = *services_.aiConfigurationStore;
    const AIConfiguration configuration = store.configuration();
    const std::string provider = environment_.localization.localized(aiProviderLabel(configuration.provider));
    return AIProfile::displayName(store.profileName(), environment_.localization) + " · " + provider + " · " + configuration.model;
}

bool SearchAppModel::isActionSearch() const {
    return state_.mode.get() == SearchMode::local && model_detail::trimmed(state_.query.get()).starts_with('>');
}

// True only for a resolved plan. all_of() accepts an empty list, so a plan without steps passes,
// while a single step with another tool rejects the whole plan.
bool SearchAppModel::canExecuteResolvedIntentPlan() const {
    const auto* resolved = std::get_if<IntentV2ResolutionState::Resolved>(&state_.intentV2ResolutionState.get().value);
    if (!resolved) return false;
    const auto& steps = resolved->plan.steps;
    return std::all_of(steps.begin(), steps.end(), [](const ActionPlanStep& step) { return isToolRunDirectly(step.tool); });
}

bool SearchAppModel::isQueryLongEnoughForCloudSemantic() const {
    const std::string query = model_detail::trimmed(state_.query.get());
    if (query.empty()) return false;
    // One non-ASCII scalar is enough to lower the minimum to two graphemes: "天气" passes, "ab" does
    // not and "abc" does.
    const std::size_t needed = model_detail::containsNonASCIIScalar(query) ? 2 : 3;
    return graphemeCount(query) >= needed;
}

// The order of the tests matters. Those before the idle test hold in every enhancement state;
// those after it only decide whether a first request makes sense, so moving one across changes
// when an enhancement already begun stays eligible.
bool SearchAppModel::isCloudSemanticEnhancementEligible() const {
    const std::string& query = state_.query.get();
    if (state_.mode.get() != SearchMode::local) return false;
    if (model_detail::trimmed(query).starts_with('>')) return false;
    if (state_.forceOriginalLocalSearch.get() || state_.isLocalSearchBlocked.get()) return false;
    if (!services_.aiConfigurationStore->isCloudSemanticEnabled()) return false;
    if (trimmingTrailingPunctuation(query).cleaned.empty()) return false;
    if (model_detail::looksLikePath(query)) return false;
    std::vector<WebsiteShortcut> shortcuts = WebsiteShortcut::builtIns();
    const auto& custom = services_.websiteShortcutStore->customShortcuts();
    shortcuts.insert(shortcuts.end(), custom.begin(), custom.end());
    // A query that resolves to a shortcut is refused here; one that only mentions a shortcut can
    // still be accepted near the end, from the same list of built-in and custom ones.
    if (WebsiteShortcut::matchingShortcut(query, shortcuts)) return false;
    if (state_.diagnosticReport.get()) return false;
    // A named standard folder the current search scope cannot offer.
    if (NaturalLanguageLocalResolution::standardDirectory(query) && !resolveStandardDirectory(query)) return false;
    // Direct rows, a calculation or a long result list cannot end eligibility once the enhancement
    // has left idle, because their tests come later.
    if (!state_.cloudSemanticEnhancementState.get().isIdle()) return true;
    // A bookmark-scoped query goes to the bookmark lookup once its local
    // search has ended and something follows the scope.
    if (auto scoped = BrowserBookmarkQuery::strippedBookmarkScope(query)) {
        if (state_.isSearching.get()) return false;
        // The scope words alone are not enough; some text must remain after they are stripped.
        return !model_detail::trimmed(*scoped).empty();
    }
    // A query naming a known site or entity is the bookmark library's.
    if (auto plan = BrowserBookmarkQuery::makeSearchPlan(query); plan && !plan->entityAlternatives.empty()) return false;
    if (state_.calculation.get() || state_.calculationError.get()) return false;
    if (hasDirectRow(state_.results.get())) return false;
    if (state_.isSearching.get()) return false;
    // Comes before the row count, so a query that mentions a shortcut passes even with twenty
    // rows. Otherwise seven rows pass and eight do not.
    if (WebsiteShortcut::queryMentionsShortcut(query, shortcuts)) return true;
    return state_.results.get().size() < 8;
}

bool SearchAppModel::canRequestCloudSemanticEnhancement() const {
    using State = CloudSemanticEnhancementState;
    // Eligibility does not tell the states other than idle apart, so the state test here is what
    // holds back a request in the states not listed.
    return isCloudSemanticEnhancementEligible() && isQueryLongEnoughForCloudSemantic() &&
           holdsOneOf<State::Idle, State::Cancelled, State::NoLocalMatch, State::Failed>(
               state_.cloudSemanticEnhancementState.get());
}

bool SearchAppModel::shouldRequestCloudSemanticEnhancementOnSubmit() const {
    using State = CloudSemanticEnhancementState;
    const auto& store = *services_.aiConfigurationStore;
    if (!store.isCloudSemanticEnabled() || store.isIntentV2Enabled()) return false;
    // Direct rows are tested here as well because the eligibility test skips them once the state
    // has left idle: after a failed enhancement, a direct row still stops the request on submit,
    // though canRequestCloudSemanticEnhancement() may answer true.
    if (state_.hasUserAdjustedSelection || hasDirectRow(state_.results.get())) return false;
    if (!isCloudSemanticEnhancementEligible() || !isQueryLongEnoughForCloudSemantic()) return false;
    return holdsOneOf<State::NoLocalMatch, State::Failed, State::Idle, State::Cancelled>(
        state_.cloudSemanticEnhancementState.get());
}

}  // namespace tavrin
