#pragma once
// SearchAppModel: the one model behind the palette. It owns every store and
// service that answers queries (SearchServices), holds everything the panel
// shows (SearchModelState, registered by name in `properties()` for the
// view adapter) and carries out what the panel, the shell and the settings
// window ask of it.
//
// Threading: main thread only. Every asynchronous piece of work is a task on
// the main executor that holds the model weakly (it ends quietly once the
// model is gone) and compares `searchGeneration` before it writes, so the
// answer of an older query never reaches the screen.
//
// The implementation is split by concern:
//   SearchAppModel.cpp           construction, start(), store callbacks, tear-down
//   SearchAppModelNotices.cpp    timed notices and accessibility announcements
//   QueryIntake.cpp              the query observer, the cap, scheduling, generations
//   SearchDispatch.cpp           the search task's entry: dispatch by mode
//   PanelCycle.cpp               show, resume, dismiss, mode switch, restored texts
//   SelectionAndFilter.cpp       selection moves, announcement, result filter
//   ViewPredicates.cpp           derived values the panel reads
//   PropertyRegistration.cpp     names of the observed properties

#include "core/async/CancellationToken.h"
#include "core/async/Clock.h"
#include "core/base/Uuid.h"
#include "core/observation/PropertyRegistry.h"
#include "core/results/SearchMode.h"
#include "core/results/SearchResultItem.h"
#include "core/websearch/WebSearchEngine.h"
#include "ai/chat/AIContextAction.h"
#include "ai/chat/AIContextExtraction.h"
#include "ai/cloud/BookmarkLookupFailure.h"
#include "ai/cloud/BrowserBookmarkLookupPipeline.h"
#include "ai/cloud/CloudSemanticRequesting.h"
#include "ai/cloud/CloudSemanticValidationContext.h"
#include "model/SearchModelEnvironment.h"
#include "model/SearchModelState.h"
#include "model/SearchServices.h"
#include "sources/apps/ApplicationPurposeDraft.h"
#include "sources/apps/DesktopEntryRows.h"
#include "sources/files/ContentIndexedItem.h"
#include "sources/files/LocalResultFilter.h"
#include "sources/files/LocalNameSearchIntent.h"
#include "sources/files/NaturalLanguageLocalResolution.h"
#include "core/intent/ActionPlanExecutor.h"

#include <chrono>
#include <functional>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

class SearchAppModel : public std::enable_shared_from_this<SearchAppModel> {
public:
    // Longest query kept, in user-perceived characters.
    static constexpr std::size_t queryCharacterLimit = 20000;
    // Bytes of the query: room for 20000 characters of up to 32 bytes (the
    // longest everyday emoji sequences), not for unbounded combining marks.
    static constexpr std::size_t queryByteLimit = queryCharacterLimit * 32;
    // Typing pause before a search starts.
    static constexpr std::chrono::milliseconds typingDelay{120};
    // How long a notice stays.
    static constexpr std::chrono::seconds noticeDuration{4};
    // The limits every application of the local result filter uses.
    static constexpr LocalResultFilterLimits resultFilterLimits{
        .directRowLimit = 50, .suggestionThreshold = 8, .suggestionLimit = 5};

    // Builds the model, chooses the web engine stored under "webSearchEngine"
    // (else the default engine), installs the change callbacks of the
    // menu-command provider and the bookmark library and observes the four
    // workspace events. Starts no work. `services` must be complete.
    static std::shared_ptr<SearchAppModel> make(SearchModelEnvironment environment, SearchServices services);
    ~SearchAppModel();
    SearchAppModel(const SearchAppModel&) = delete;
    SearchAppModel& operator=(const SearchAppModel&) = delete;

    SearchModelState& state() { return state_; }
    const SearchModelState& state() const { return state_; }
    SearchServices& services() { return services_; }
    PropertyRegistry& properties() { return properties_; }
    AppLocalization& localization() { return environment_.localization; }

    // --- lifecycle and store reactions ------------------------------------
    // Called once by the shell at the end of launch: hooks the scope,
    // website-shortcut and on-device store callbacks and starts the start-up
    // work.
    void start();
    // Re-runs a ">" query so the command list is rebuilt.
    void menuCommandsDidChange();
    // Drops bookmark rows at once and re-runs a non-empty local query.
    void bookmarkCatalogDidChange();
    // Empties the application catalog's cache (on its executor); rows stay.
    void workspaceApplicationsDidChange();
    // The application catalog published more of its list (its first scan
    // grew, or a rescan changed it): a local query is asked again so the new
    // applications join its results.
    void applicationCatalogDidPublish();
    // The persistence key came after search had started without it (the
    // keyring was locked, or the key was just made): the applications are
    // keyed again and a non-empty query runs again, so that remembered
    // usage, pins and aliases join the rows.
    void persistenceKeyDidArrive();
    void searchScopesDidChange();
    // From now on the own directory index also lists the default search
    // locations (the home folder and the application folders), so a query's
    // first publication has their file rows before the desktop's indexer
    // answers. Called once the palette's first frame is out: the scan runs
    // in the background then, never before that frame.
    void indexDefaultLocations();
    // Re-runs a non-empty query in any mode.
    void websiteShortcutsDidChange();
    void onDeviceAssistantStoreDidChange();

    // --- notices ----------------------------------------------------------
    // Shows `text` for 4 s (a newer notice restarts the period) and announces
    // it (a blank text is shown but not announced).
    void showNotice(std::string_view text);
    // Announces a text to the accessibility interface; blank texts are not.
    void postAccessibilityAnnouncement(std::string_view text);

    // --- query intake -----------------------------------------------------
    // The query field's setter: stores the text, then runs the change
    // handling (cap, intent-V2 end, search scheduling).
    void setQuery(std::string text);
    // Stores the engine, writes its id under "webSearchEngine" and, in web
    // mode, re-runs the search at once; on every write, changed or not.
    void setWebEngine(WebSearchEngine engine);
    // Selects the default engine of the system language, removes the stored
    // preference and says so in the notice line.
    void resetWebEnginePreference();
    void invalidateIntentV2Session();
    // Throws away the previous query's work and state, takes a new
    // generation and, for a non-empty cleaned query, starts the search task
    // (after the typing delay unless `immediate`).
    void scheduleSearch(bool immediate);
    // The search task's entry: does nothing unless `generation` is current.
    Task<void> performSearch(std::string normalizedQuery, std::string rawQuery, Uuid generation);
    // The content search's completion.
    void presentContentResults(std::vector<ContentIndexedItem> items, Uuid generation, std::string query);
    // The row of one notice-like line for the current mode ("info:" + mode).
    SearchResultItem informationResult(std::string title, std::string subtitle) const;

    // --- panel cycle --------------------------------------------------------
    void resetForPresentation(SearchMode mode);
    // True when a kept local search was shown again (the panel then does not
    // reset); re-runs it at once when it had not finished.
    bool resumeDismissedLocalSearch();
    void handlePanelDismissal();
    void switchMode(SearchMode mode);
    void restoreHistoryQuery(std::string_view text);
    void restoreQueryAwaitingSubmission(std::string_view text);
    void clearPendingRestoredLocalQuery();
    void updateFrontmostProcessID(std::optional<std::int32_t> processID);
    void searchOriginalLocalText();

    // --- selection and result filter ----------------------------------------
    // Clamped, no wrap-around; always marks the selection as the user's and
    // announces the selected row.
    void moveSelection(std::int64_t step);
    void announceSelectedResult();
    void setLocalResultFilter(LocalResultFilter filter);
    // `results` = the filtered view of `rankedLocalResults`; the row with
    // `selectionID` stays selected, else the first row.
    void applyLocalResultFilter(const std::optional<std::string>& selectionID);
    // Rows a tab would hold, before limits and confidence.
    std::size_t localResultCount(LocalResultFilter filter) const;

    // --- view-facing values -------------------------------------------------
    std::optional<SearchResultItem> selectedResult() const;
    bool isPanelExpanded() const;
    bool isSingleIdeographQuery() const;
    std::string aiTargetDisplayName() const;
    bool isActionSearch() const;
    bool canExecuteResolvedIntentPlan() const;
    bool isQueryLongEnoughForCloudSemantic() const;
    bool isCloudSemanticEnhancementEligible() const;
    bool canRequestCloudSemanticEnhancement() const;
    bool shouldRequestCloudSemanticEnhancementOnSubmit() const;

    // --- local retrieval (LocalRetrieval*.cpp) ------------------------------
    // Aliases by persistence key, as the alias store keeps them.
    using AliasesByID = std::map<std::string, std::vector<std::string>>;
    // How long a wait for the file-name search's final batch lasts at most.
    static constexpr std::chrono::milliseconds spotlightFinalWait{2500};
    // The general local search: applications, settings panes, the own
    // directory index, the file-name search and bookmarks, published in
    // stages. Returns once its concurrent lookups ended (and, when
    // `waitsForSpotlightFinal`, once the final batch came, 2.5 s passed or
    // the task was cancelled). Writes nothing once `generation`, its own
    // retrieval token or the local mode is no longer current.
    Task<void> performLocalSearch(std::string normalizedQuery, LocalNameSearchIntent intent, Uuid generation,
                                  bool allowsOnDeviceFileInterpretation, bool waitsForSpotlightFinal);
    // The standard folder `text` names, resolved within the current search
    // scope; nothing when it names none or the folder cannot be offered.
    // Also what activation checks a shown folder row against.
    std::optional<NaturalLanguageLocalResolution> resolveStandardDirectory(std::string_view text) const;
    // The local chain's bookmark-request step (BookmarkRequest.cpp): false
    // when `rawQuery` is no bookmark request. Otherwise searches the
    // bookmark library for the query's plan (isSearching true meanwhile)
    // and, while `generation` is current, the mode local and the task not
    // cancelled, publishes the rows or the no-match feedback; returns true
    // either way, ending the chain.
    Task<bool> answerBookmarkRequest(std::string rawQuery, Uuid generation);
    // Says in the feedback line why bookmarks could not be read, when some
    // could not (BookmarkLookupMessages.cpp); false when all could.
    bool presentBookmarkReadFeedback();
    // The feedback's "read again": a damaged index is read again at once
    // and the query searched again; a key that needs the keyring's unlock
    // prompt is asked for only once the palette has gone (it hides now),
    // and the kept query is searched again when it comes back.
    void retryBookmarkReading();
    void startSpotlightNameSearch(const LocalNameSearchIntent& intent, const AliasesByID& aliases, Uuid generation,
                                  Uuid retrievalGeneration, std::vector<SearchResultItem> baseResults);
    // Merges one cumulative batch: it replaces the previous batch's rows.
    void handleSpotlightBatch(std::vector<IndexedItem> items, bool isFinal, Uuid generation, Uuid retrievalGeneration,
                              const LocalNameSearchIntent& intent, const std::vector<SearchResultItem>& baseResults);
    std::optional<SearchResultItem> spotlightResult(const IndexedItem& item, const LocalNameSearchIntent& intent) const;
    // Empties the continuation slot, then resumes what it held (at most once).
    void resumeSpotlightFinalContinuation();

    // --- local publication (LocalPublication.cpp) ---------------------------
    // Merges the deterministic, on-device and cloud lists, de-duplicates,
    // adds usage (on the usage store's executor), pins, sorts and publishes.
    // False when stale: another query, another mode, a newer presentation,
    // or `isCurrent` refusing. New cloud rows are stored only on success.
    // `addsBelowShownRows`: the rows this query already shows keep their
    // places (in the relevance order), and rows new to it follow them (a
    // file-name batch only adds to what the list shows).
    Task<bool> presentLocalResults(Uuid generation, std::optional<std::vector<SearchResultItem>> cloudSemanticResults = {},
                                   std::function<bool()> isCurrent = {}, bool addsBelowShownRows = false);
    // Synchronous publication of a partial batch, without the usage bonus.
    void presentProvisionalLocalResults(Uuid generation);
    void publishRankedLocalResults(std::vector<SearchResultItem> rows, bool addsBelowShownRows = false);
    std::chrono::system_clock::time_point localSortDate(const SearchResultItem& row) const;

    // --- suggestions (Suggestions*.cpp) -------------------------------------
    void startOnDeviceFileInterpretation(std::string normalizedQuery, LocalNameSearchIntent intent, Uuid generation);
    void startOnDeviceAppSuggestions(std::string query, Uuid generation,
                                     const std::vector<SearchResultItem>& deterministicResults);
    void startOnDeviceWarmUp();
    void startRelaxedSuggestionLookup(LocalNameSearchIntent intent, Uuid generation, Uuid retrievalGeneration);
    Task<std::vector<IndexedItem>> relaxedSuggestionCandidates(std::string query, std::optional<LocalItemFilter> filter);
    void finishRelaxedSuggestionLookup(Uuid generation);
    // The index's files and folders named like `core`, then the file-name
    // search's (at most 2.5 s); duplicates are left to the caller.
    Task<std::vector<IndexedItem>> trailingNameTypoCandidates(std::string core);
    // Not cancelled, local mode, `generation` current and the trimmed query
    // equal to `text`.
    bool isCurrentLocalQuery(std::string_view text, Uuid generation, const CancellationToken& token = {}) const;

    // --- store reactions (StoreReactions.cpp) -------------------------------
    // Reconfigures and prepares the directory index for the current scopes
    // (emptied first when forced), restarts the watcher after a scope change,
    // reports a truncated scan and re-runs a typed query.
    void refreshSearchScope(bool forceRescan);
    // The folders the directory index lists: the chosen folders, and the
    // default locations once they are indexed, each once (a folder inside
    // another is left to it).
    std::vector<Url> directoryIndexRoots() const;

    // --- Return, activation and actions --------------------------------------
    //   ActivationReturn.cpp      Return by mode, the AI question, hand-offs
    //   Activation.cpp            activation of one row, recording its use
    //   ResultActions.cpp         action rows, snippets, copies, stopping an answer
    //   FileActions.cpp           action list, file commands, details sheet
    //   FileActionsAIContext.cpp  AI context from a file or selection, banner focus
    //   CustomEngines.cpp         custom web engines, clearing usage learning
    //   BookmarkLookupMessages.cpp the lookup's failure sentences
    // Every opening goes through the desktop (services().activation); a
    // failure shows a notice and keeps the panel, and use is recorded only
    // once the target was opened.

    // Return in the query field.
    void submit();
    // Opens one row: re-validates rows that may have gone stale, records the
    // use of personalizable rows once they opened, and hides the panel.
    void activate(const SearchResultItem& row);
    // Sends `prompt` (else the query) to the AI conversation.
    void submitAIQuestion(std::optional<std::string> prompt = std::nullopt);
    bool shouldPreferCloudSemanticOnSubmit() const;

    // --- AI understanding of a local query (CloudUnderstanding.cpp) -----------
    // What one request fixes when it starts and carries to its end.
    struct CloudSemanticRequest {
        std::string text;  // the trimmed query
        Uuid generation;
        Uuid profileID;
        AIConfiguration configuration;
        CloudSemanticRuntimeProjection projection;
        std::string target;  // aiTargetDisplayName()
        LocalNameSearchIntent localIntent;
    };
    // Hands the local query to the AI understanding when it may run: its
    // state moves to requesting and a task runs it to an outcome. A query
    // the local parser blocks or reads as a request for recently used items
    // is searched again locally instead; a bookmark-scoped query goes to the
    // natural-language bookmark lookup.
    void requestCloudSemanticEnhancement();
    // Whether a result of `request` may still be published.
    bool canApplyCloudSemanticResult(const CloudSemanticRequest& request, const CancellationToken& token) const;
    // The answer to a request the model found unsupported: true when the
    // text is a request to search a term with a named engine or site. While
    // the request is current (not cancelled, local mode, same generation),
    // the one search row then takes the list's place and the state is set;
    // otherwise nothing changes. Main thread.
    bool applyNaturalLanguageWebSearchFallback(const CloudSemanticRequest& request, const CancellationToken& token);
    // The context of a local file-query reading now.
    LocalSearchIntentContext localSearchIntentContext() const;
    // The natural-language bookmark lookup of a bookmark-scoped query
    // (CloudBookmarkLookup.cpp). What one lookup fixes when it starts:
    struct BookmarkLookupRequest {
        std::string lookupText;     // the query without its bookmark scope, trimmed
        std::string expectedQuery;  // the whole query, trimmed
        Uuid generation;
        Uuid profileID;
        AIConfiguration configuration;
        std::string target;  // aiTargetDisplayName()
        std::optional<OnDeviceSearchModelFiles> modelFiles;  // only with the on-device assistant on
    };
    // Starts the lookup of `requestText`, or shows why it cannot (an invalid
    // configuration, an empty, over-long or unsafe text, a protected action).
    void requestCloudBookmarkLookup(std::string requestText);
    // Whether a result of `request` may still be written.
    bool canApplyBookmarkLookupResult(const BookmarkLookupRequest& request, const CancellationToken& token) const;
    // The state and text of a failed lookup.
    void applyBookmarkLookupFailure(BrowserBookmarkLookupFailure failure, std::string target);
    // The bookmark index the library holds now (none before it is built).
    std::optional<BrowserBookmarkSearchIndex> bookmarkSearchIndexSnapshot() const;
    // --- intent protocol V2 (IntentV2.cpp) ----------------------------------
    // Return in local mode with no row selected and intent V2 switched on:
    // settles the request here when it can (a blocked or recently-used
    // query, a standard folder), refuses one about an unreachable standard
    // folder or without a usable service, and otherwise asks the model
    // through the coordinator; the plan it proposes waits in
    // `intentV2PlanContext` for the user. Nothing while a request is in
    // flight or for an empty query.
    void startIntentV2Resolution();
    // The banner's "按原文搜索": ends the exchange and searches the query as typed.
    void searchIntentV2OriginalText();
    // Control+Return or the banner's confirm button: runs the resolved plan
    // through the plan executor with the five step handlers (application
    // search, file search, recent-file search, open, copy path); nothing
    // unless the plan is the live one and no execution runs.
    TaskHandle confirmIntentV2Plan();
    bool isIntentV2PlanContextCurrent(const IntentPlanContextV2& context) const;
    // The pre-check of a one-step open or copy-path plan.
    bool hasUniqueIntentV2Target(const IntentPlanContextV2& context, ActionPlanToolID tool) const;
    std::shared_ptr<RegisteredActionPlanExecutor> makeIntentV2PlanExecutor(const IntentPlanContextV2& context);
    // The file search of a plan: its file payload as a local search, else
    // (for a compound task) the parser's reading of the request text.
    std::optional<LocalNameSearchIntent> intentV2FileIntent(const IntentPlanContextV2& context, bool recent) const;
    // The shown rows that match the plan's file intent, in order.
    std::vector<SearchResultItem> intentV2OpenCandidates(const IntentPlanContextV2& context) const;
    // A file or folder row (file URL) whose name and attributes the intent accepts.
    static bool resultMatchesFileIntent(const SearchResultItem& row, const LocalNameSearchIntent& intent);
    std::size_t selectedLocalFileResultCount() const;

    void performAction(const SearchResultItem& row);
    void insertSnippet(const SearchResultItem& row);
    // The desktop's accessibility settings, where menu commands and
    // snippet insertion are switched on.
    void openAccessibilitySettings();
    void copyCalculationResult();
    void copyFileToPasteboard(const SearchResultItem& row);
    void copyLastAIAnswer();
    void stopAIResponse();

    void toggleActionsForSelection();
    void showActions(std::int64_t index);
    // Shows a local file row in the file manager.
    void revealInFinder(const SearchResultItem& row);
    void requestPreview(const std::optional<SearchResultItem>& row);
    void showFileDetails(const SearchResultItem& row);
    void openFileDetailsTarget();
    void openFileDetailsTargetWithApplication();

    void prepareAIContext(const SearchResultItem& row);
    void chooseAIContextFile();
    void setPendingAIContext(AIContextExtraction extraction);
    void confirmPendingAIContext(AIContextAction action);
    bool hasFocusableBanner(const std::optional<FileDetails>& shownDetails) const;

    // Nothing on success, else the error text for the settings form.
    std::optional<std::string> saveCustomWebSearchEngine(std::optional<std::string> id, std::string title,
                                                         std::string urlTemplate);
    std::optional<std::string> deleteCustomWebSearchEngine(const WebSearchEngine& engine);
    // The settings page spawns it; holds the model weakly.
    static Task<void> clearUsageLearning(std::weak_ptr<SearchAppModel> model);
    // Unpins every row, searches the query again and says whether the pins
    // file could be deleted.
    void clearPinnedResults();
    // --- settings diagnosis (SettingsDiagnosis.cpp) -------------------------
    // The palette's check of the current query: a fixed report in content
    // mode, the service's answer in local mode (dropped when the query or
    // mode changed meanwhile), nothing otherwise or for a blank query.
    void diagnoseCurrentQuery();
    // The settings page's checks of a typed name (trimmed here; an empty
    // name is checked too) and of one file or folder.
    void diagnoseSettings(std::string_view name);
    void diagnoseSettingsItem(const Url& url);
    // Asks for one file or folder, then checks it; cancelling changes nothing.
    void chooseItemForSettingsDiagnosis();
    // Starts a new generation and checks `request`; only the newest
    // generation's report is applied. A `permission` report starts the
    // folder-access re-check.
    void runSettingsDiagnosis(const SettingsDiagnosticRequest& request);
    // Tests once a second, at most 20 times, whether the user's folders can
    // be read, and checks `request` again as soon as they can.
    void startSettingsPermissionRetry(const SettingsDiagnosticRequest& request, Uuid generation);
    void clearSettingsDiagnosis();
    // A report's follow-up action, from the settings page's report or the
    // palette's.
    void performDiagnosticSafeAction(DiagnosticSafeAction action, bool fromSettings);
    // Selects `section` (when given and different), then asks the shell to
    // bring the settings window forward.
    void openSettings(std::optional<SettingsSection> section = std::nullopt);

    // --- settings operations (SettingsOperations.cpp) -----------------------
    // Where a row of the application purpose table takes its text from.
    enum class ApplicationPurposeOrigin { builtIn, saved, unregistered };
    struct ApplicationTableRow {
        std::string id;
        std::string title;
        ApplicationPurposeOrigin origin = ApplicationPurposeOrigin::unregistered;
        std::string purpose;
        bool canRequestPurpose = false;
        bool operator==(const ApplicationTableRow&) const = default;
    };
    // The installed applications with their purpose: the built-in profiles'
    // text first, else the user's saved purpose, else "—" (a draft may be
    // requested). Sorted by title in natural order, stable.
    Task<std::vector<ApplicationTableRow>> applicationPurposeTableRows();
    // Asks the configured AI service for a purpose of the application named
    // `applicationName` (only that name is sent). Refuses an unusable name
    // before any request; a reply longer than 2000 characters is cut off.
    // The error is a Chinese sentence, localised when shown.
    Task<std::expected<ApplicationPurposeDraft, std::string>> requestApplicationPurposeDraft(
        std::string applicationName);
    // The system prompt of a draft request.
    static const char* applicationPurposeDraftPrompt();
    static constexpr std::size_t applicationPurposeDraftReplyLimit = 2000;
    static constexpr std::chrono::seconds applicationPurposeDraftTimeout{60};
    // The alias dialog for an application, file or folder row that can be
    // personalised: saves the comma-separated names unless another result
    // already uses one of them (a notice lists those), then searches again.
    void editAliases(const SearchResultItem& row);
    // The live values the diagnostic report is made from.
    DiagnosticExportContext diagnosticExportContext() const;
    // Builds and encodes the report, asks where to save it and writes it
    // atomically; the outcome lands in `diagnosticExportMessage`
    // (cancelling leaves it as it was).
    void exportDiagnosticReport();

    // Shows why a bookmark lookup of `target` failed.
    void presentBookmarkLookupFailure(std::string target, const BookmarkLookupFailure& failure);

private:
    SearchAppModel(SearchModelEnvironment environment, SearchServices services);
    void installChangeCallbacks();
    void chooseInitialWebEngine();
    void registerProperties();
    void handleQueryChange(const std::string& previous);
    void cancelRunningSearchWork();
    void clearPerQueryState();
    void removeRowsForPreviousQuery();
    void startSearchTask(bool immediate, std::string cleanedQuery, Uuid generation);
    Task<void> performLocalSearchChain(std::string normalizedQuery, std::string rawQuery, Uuid generation);
    // Whether the local chain answers this cleaned text with the calculator.
    static bool isCalculationQuery(std::string_view normalizedQuery);
    void startContentNameFallbackLookup(std::string query, Uuid generation);
    SearchResultItem webEngineResult(const std::string& query) const;
    void resetPresentationState();
    void endAIConversation();
    std::weak_ptr<SearchAppModel> weakSelf() { return weak_from_this(); }
    // Activation and actions.
    void notify(std::string_view chineseText);
    bool writeTextToPasteboard(std::string_view text);
    bool writeConcealedTextToPasteboard(std::string_view text);
    void submitInWebMode();
    void submitInLocalMode();
    void activateStandardDirectory(const SearchResultItem& row);
    void activateBookmark(const SearchResultItem& row);
    void activateWebSearch(const SearchResultItem& row);
    void activateSettingsPane(const SearchResultItem& row);
    void openByURL(const SearchResultItem& row);
    std::expected<void, std::string> openRowTarget(const SearchResultItem& row);
    void recordUse(const SearchResultItem& row);
    void requestHide();
    void startAIContextFileTask(Url fileURL);
    static Task<void> runAIConversation(std::shared_ptr<SearchAppModel> self, Uuid profileID,
                                        AIConfiguration configuration, std::vector<AIChatMessage> messages,
                                        Uuid answerID);
    // Appends to the assistant message with that id, wherever it stands;
    // nothing when it is gone.
    void appendToAssistantMessage(const Uuid& messageID, std::string_view text);
    void failAIConversation(const Uuid& answerID, const std::string& chineseText);
    // Intent protocol V2 (IntentV2.cpp): one model request, fixed at its start.
    struct IntentV2Request {
        Uuid id;
        Uuid sessionID;
        std::uint64_t generation = 0;
        std::string sourceText;
        Uuid profileID;
        AIConfiguration configuration;
        std::shared_ptr<IntentProvider> provider;
        IntentSessionHintsV2 hints;
    };
    void applyIntentV2LocalResolution(const NaturalLanguageLocalResolution& resolution, const std::string& text);
    bool isIntentV2RequestCurrent(const IntentV2Request& request) const;
    void finishIntentV2Request(const Uuid& requestID);
    void failIntentV2Request(const IntentV2Request& request, bool cancelled);
    static Task<void> runIntentV2Resolution(std::weak_ptr<SearchAppModel> weak, IntentV2Request request);
    static Task<void> runIntentV2Execution(std::weak_ptr<SearchAppModel> weak,
                                           std::shared_ptr<RegisteredActionPlanExecutor> executor, ActionPlan plan,
                                           IntentPlanContextV2 context, IntentDecisionV2 decision);
    void cancelIntentV2SearchWork();
    void recordIntentV2Operation(IntentSessionOperationV2 operation);
    static Task<std::expected<void, ActionPlanStepFailure>> intentV2SearchApplications(std::weak_ptr<SearchAppModel> weak,
                                                                                    IntentPlanContextV2 context);
    static Task<std::expected<void, ActionPlanStepFailure>> intentV2SearchFiles(std::weak_ptr<SearchAppModel> weak,
                                                                             IntentPlanContextV2 context, bool recent);
    static Task<std::expected<void, ActionPlanStepFailure>> intentV2OpenTarget(std::weak_ptr<SearchAppModel> weak,
                                                                            IntentPlanContextV2 context);
    static Task<std::expected<void, ActionPlanStepFailure>> intentV2CopyTargetPath(std::weak_ptr<SearchAppModel> weak,
                                                                                IntentPlanContextV2 context);
    // AI understanding (CloudUnderstanding.cpp).
    static Task<void> runCloudSemanticEnhancement(std::weak_ptr<SearchAppModel> weak, CloudSemanticRequest request);
    static Task<void> runBookmarkLookup(std::weak_ptr<SearchAppModel> weak, BookmarkLookupRequest request);
    Task<void> handleCloudSemanticFailure(CloudSemanticRequest request, CloudSemanticFailure failure);
    Task<void> applyCloudSemanticIntent(CloudSemanticRequest request, ParsedCloudSemanticResponse response);
    Task<void> applyCloudApplicationIntent(CloudSemanticRequest request, CloudApplicationSearchIntent intent);
    Task<void> applyCloudWebsiteIntent(CloudSemanticRequest request, CloudWebsiteOpenIntent intent);
    Task<void> applyCloudSiteSearchIntent(CloudSemanticRequest request, CloudSiteSearchIntent intent);
    Task<void> applyCloudSettingsIntent(CloudSemanticRequest request, CloudSystemSettingsSearchIntent intent);
    Task<void> applyCloudFileIntent(CloudSemanticRequest request, CloudFileSearchIntent intent);
    void applyCloudCalculation(const CloudSemanticRequest& request, const CalculationProgram& program);
    // True when the text asks for recently used files; it then searched them
    // and, while the request is current, set the state.
    Task<bool> applyRecentlyUsedFallback(CloudSemanticRequest request);
    // True when the text ends in a few stray Latin letters after a Chinese
    // name and files or folders named like the Chinese part were published
    // (the state set).
    Task<bool> applyTrailingLatinTypoFallback(CloudSemanticRequest request);
    bool isStaleCloudSemantic(const CloudSemanticRequest& request, const CancellationToken& token) const;
    void selectCloudSemanticRow(const std::function<bool(const SearchResultItem&)>& matches);
    // Sets the final state (its text localised) and clears the task slot.
    void finishCloudSemantic(const CloudSemanticRequest& request, CloudSemanticEnhancementState::Applied state);
    void finishCloudSemantic(const CloudSemanticRequest& request, CloudSemanticEnhancementState::NoLocalMatch state);
    void finishCloudSemantic(const CloudSemanticRequest& request, CloudSemanticEnhancementState::NotApplied state);
    void finishCloudSemantic(const CloudSemanticRequest& request, CloudSemanticEnhancementState::Failed state);
    // Local retrieval, publication and suggestions.
    struct LocalLookups;
    Task<void> awaitSpotlightFinal(const LocalNameSearchIntent& intent, const AliasesByID& aliases, Uuid generation,
                                   Uuid retrievalGeneration, std::vector<SearchResultItem> baseResults);
    bool isCurrentRetrieval(Uuid generation, Uuid retrievalGeneration) const;
    // The own index's rows outside the folders the user chose (the default
    // locations) lose the reason's mark of a chosen folder.
    void keepChosenFolderReasons(std::vector<SearchResultItem>& indexRows) const;
    Task<std::vector<IndexedItem>> spotlightFinalItems(std::string query, std::optional<LocalItemFilter> filter);
    Task<void> runOnDeviceApplicationSuggestions(AliasesByID aliases, std::string query, OnDeviceSearchModelFiles files,
                                                 Uuid generation);
    Task<void> runOnDeviceFileInterpretation(std::string query, OnDeviceSearchModelFiles files, Uuid generation,
                                             LocalNameSearchIntent intent);
    Task<void> runOnDeviceWarmup(AliasesByID aliases, OnDeviceSearchModelFiles files);
    Task<void> runRelaxedSuggestionLookup(LocalNameSearchIntent intent, Uuid generation, Uuid retrievalGeneration,
                                          LocalItemFilter relaxedFilter, LocalItemFilter filter);
    Task<void> runContentNameFallback(std::string query, Uuid generation);
    Task<void> runScopeRefresh(bool forceRescan, std::vector<Url> roots, std::vector<std::string> excludedPaths);
    // The watcher's report: patches the own index where it can, else
    // rescans it.
    Task<void> applyDirectoryChanges(std::vector<std::string> changedPaths);
    Task<void> runStartupRefresh();
    void startStartupRefresh();

    SearchModelEnvironment environment_;
    SearchServices services_;
    SearchModelState state_;
    // The latest local search's reading of desktop entry file rows.
    std::shared_ptr<const DesktopEntryRows> desktopEntryRows_;
    // indexDefaultLocations() was called.
    bool indexesDefaultLocations_ = false;
    // Declared after the state they bind.
    PropertyRegistry properties_;
    Subscription query_;
};

std::string_view toString(SearchAppModel::ApplicationPurposeOrigin origin);

}  // namespace tavrin
