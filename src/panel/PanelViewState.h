#pragma once
// A snapshot of what the palette's views read from the search model. Every
// view decision of the palette (size, regions, empty state, footer, key
// routing, banner focus) is a pure function of this snapshot, so the views
// can be checked with tables and the Qt side only draws the answers.
//
// The controller refills it from the model after each model change. Plain
// value; any thread.

#include "core/results/SearchMode.h"
#include "core/results/SearchResultItem.h"
#include "sources/calculator/CalculationPresentation.h"
#include "sources/files/LocalResultFilter.h"
#include "sources/files/SearchDiagnosticReport.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace tavrin {

// The phase of the version-2 intent resolution, without its payloads.
enum class IntentPhase { idle, requesting, local, resolved, executing, completed, failed, ambiguous, cancelled };

// The phase of a streamed AI answer, without its payloads.
enum class AIStreamPhase { idle, connecting, streaming, completed, failed };

struct PanelViewState {
    SearchMode mode = SearchMode::local;
    std::string query;  // as typed, untrimmed
    std::vector<SearchResultItem> results;
    int selectedIndex = 0;
    std::optional<std::string> notice;
    bool isSearching = false;
    bool showsSlowLoading = false;  // a search has run for 0.25 s (view state)

    bool canFilterLocalResults = false;
    LocalResultFilter localResultFilter = LocalResultFilter::all;
    // Ranked local rows per filter, before filtering, in allLocalResultFilters order.
    std::array<int, 5> localResultCounts{};

    std::optional<std::string> localSearchInterpretation;
    std::optional<std::string> localSearchFeedback;
    bool canSearchOriginalLocalText = false;
    bool isLocalSearchBlocked = false;

    std::optional<CalculationPresentation> calculation;
    std::optional<std::string> calculationError;
    std::optional<SearchDiagnosticReport> diagnosticReport;
    bool isDiagnosing = false;

    bool isCloudSemanticRequesting = false;
    bool isCloudSemanticEnhancementEligible = false;
    bool canRequestCloudSemanticEnhancement = false;
    IntentPhase intentPhase = IntentPhase::idle;
    bool canExecuteResolvedIntentPlan = false;
    bool hasFocusableBanner = false;
    bool isBannerFocused = false;
    bool menuCommandsTrusted = true;  // accessibility permission of menu commands

    bool hasFileDetails = false;
    bool hasPendingAIContext = false;
    bool isShowingActions = false;
    bool hasAIMessages = false;
    AIStreamPhase aiStreamPhase = AIStreamPhase::idle;

    bool isBookmarkScopedQuery = false;  // local query with a bookmark prefix
    bool isSingleIdeographQuery = false;
    std::string hotKeyText;  // the palette hot key as displayed, e.g. "⌥Space"

    bool operator==(const PanelViewState&) const = default;

    // The query as typed is not empty, a notice is shown, or the mode is not local.
    bool isPanelExpanded() const;
    // Local mode and the trimmed query begins with ">".
    bool isActionSearch() const;
    // The row at selectedIndex, or null when the index is outside the list.
    const SearchResultItem* selectedResult() const;
    // Ranked local rows that `filter` keeps.
    int localResultCount(LocalResultFilter filter) const;
};

}  // namespace tavrin
