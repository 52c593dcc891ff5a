#pragma once
// A snapshot of what the palette's views read from the search model. Every
// view decision of the palette (size, regions, empty state, footer, key
// routing, banner focus) is a pure function of this snapshot, so the views
// can be checked with tables and the Qt side only draws the answers.
//
// The controller refills it from the model after each model change. Plain
// value; any thread.

#include "ai/chat/AIChatMessage.h"
#include "ai/chat/PendingAIContext.h"
#include "ai/config/AIProviderKind.h"
#include "core/results/SearchMode.h"
#include "core/results/SearchResultItem.h"
#include "core/websearch/WebSearchEngine.h"
#include "platform/hotkeys/HotKeyRegistrationError.h"
#include "sources/bookmarks/BrowserBookmarkReadStatus.h"
#include "sources/calculator/CalculationPresentation.h"
#include "sources/files/FileDetails.h"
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

// The phase of the AI understanding of a local query, without its target.
enum class CloudUnderstandingPhase { idle, requesting, applied, noLocalMatch, notApplied, failed, cancelled };

// The AI service the conversation talks to, as the configuration names it.
struct AITargetView {
    std::string profileName;
    AIProviderKind provider = AIProviderKind::openAI;
    std::string model;
    // A key is stored for the profile, or the service needs none.
    bool hasUsableCredential = false;

    bool operator==(const AITargetView&) const = default;
};

struct PanelViewState {
    SearchMode mode = SearchMode::local;
    std::string query;  // as typed, untrimmed
    std::vector<SearchResultItem> results;
    int selectedIndex = 0;
    std::optional<std::string> notice;
    bool isSearching = false;
    bool showsSlowLoading = false;  // a search has run for 0.25 s (view state)
    bool isSearchScheduled = false;  // a search of the typed query waits for the typing pause or runs
    bool hasPresentedLocalResults = false;  // this query's local rows have been listed
    // View state: the previous query's empty state stays while this query's
    // search runs and nothing is listed (see holdResultTypeBar).
    bool keepsEmptyState = false;
    // View state: a local query typed into the compact palette whose first
    // answer is still awaited; the palette stays compact until the answer
    // (see holdCompactLook).
    bool holdsCompactLook = false;
    // View state: the text of a notice that left while rows were listed; its
    // strip keeps its place, blank, until the rows change (see
    // reserveLeavingNotice).
    std::optional<std::string> reservedNotice;

    bool canFilterLocalResults = false;
    LocalResultFilter localResultFilter = LocalResultFilter::all;
    // Ranked local rows per filter, before filtering, in allLocalResultFilters order.
    std::array<int, 5> localResultCounts{};

    std::optional<std::string> localSearchInterpretation;
    std::optional<std::string> localSearchFeedback;
    // Why bookmarks could not be read, while the feedback says so: the
    // feedback line then offers to read them again and the Web page of the
    // settings.
    std::optional<BrowserBookmarkReadProblem::Kind> bookmarkReadProblem;
    bool canSearchOriginalLocalText = false;
    bool isLocalSearchBlocked = false;

    std::optional<CalculationPresentation> calculation;
    std::optional<std::string> calculationError;
    std::optional<SearchDiagnosticReport> diagnosticReport;
    bool isDiagnosing = false;

    CloudUnderstandingPhase cloudPhase = CloudUnderstandingPhase::idle;
    std::string cloudText;  // the summary (applied, noLocalMatch) or message (notApplied, failed)
    bool isCloudSemanticEnhancementEligible = false;
    bool canRequestCloudSemanticEnhancement = false;
    std::string aiTargetDisplayName;  // profile · provider · model
    IntentPhase intentPhase = IntentPhase::idle;
    std::string intentDecision;  // the decided intent's name (resolved, executing, completed)
    std::string intentText;      // the summary (local, completed) or message (failed)
    bool canExecuteResolvedIntentPlan = false;
    bool hasFocusableBanner = false;
    bool isBannerFocused = false;
    bool menuCommandsTrusted = true;  // accessibility permission of menu commands
    bool canOpenAccessibilitySettings = true;  // the desktop has a page to grant it

    std::optional<FileDetails> fileDetails;
    std::optional<PendingAIContext> pendingAIContext;
    bool isShowingActions = false;
    bool selectedResultSendsToAI = false;  // the selected row is a file the AI may read
    bool offersAliasEditing = true;        // the model can edit a row's aliases

    std::vector<AIChatMessage> aiMessages;
    AIStreamPhase aiStreamPhase = AIStreamPhase::idle;
    std::string aiFailureMessage;  // while aiStreamPhase is failed
    AITargetView aiTarget;

    WebSearchEngine webEngine;
    std::vector<WebSearchEngine> builtInWebEngines;
    std::vector<WebSearchEngine> customWebEngines;

    bool isBookmarkScopedQuery = false;  // local query with a bookmark prefix
    bool isSingleIdeographQuery = false;
    std::string hotKeyText;  // the palette hot key as displayed, e.g. "Alt+Space"
    bool hotKeyRegistered = true;  // false while the key is not in use
    // Why not, when a registration was refused (the store's cause).
    std::optional<platform::HotKeyRegistrationError> hotKeyRefusal;

    bool operator==(const PanelViewState&) const = default;

    // The query as typed is not empty, a notice is shown, or the mode is not
    // local; never while the compact look is held.
    bool isPanelExpanded() const;
    // Local mode and the trimmed query begins with ">".
    bool isActionSearch() const;
    // The row at selectedIndex, or null when the index is outside the list.
    const SearchResultItem* selectedResult() const;
    // Ranked local rows that `filter` keeps.
    int localResultCount(LocalResultFilter filter) const;
    bool isCloudSemanticRequesting() const { return cloudPhase == CloudUnderstandingPhase::requesting; }
};

// The first key typed into the compact palette draws the list part in one
// step: while that local query waits for the typing pause or its search and
// nothing of it is listed yet, the palette keeps the look it had (`shown`,
// the state last drawn) instead of opening an empty list part with the
// result types over it. The hold ends with the query's first answer (its
// rows, its empty state, a calculation), with the searching status once the
// search has run for a while, or with anything else that opens the palette
// (a notice). A palette already open is never held.
void holdCompactLook(PanelViewState& state, const PanelViewState& shown);

// A notice that leaves while a typed key's answer is still to come (its
// search waits for the typing pause or runs) keeps its strip, blank, over
// the rows it leaves, so they move once, with the answer, instead of up now
// and again when the answer redraws them. The place goes as that search
// ends, whether its rows differ or not, and with a change of the mode. A
// notice that leaves a quiet palette (its own time is up, nothing is being
// searched) keeps no place: nothing would ever come to end it, and the rows
// would stay under an empty band in a palette kept at its full height.
// `shown` is the state last drawn.
void reserveLeavingNotice(PanelViewState& state, const PanelViewState& shown);

}  // namespace tavrin
