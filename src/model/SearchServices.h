#pragma once
// Every store and service the search model owns, in the order they are
// built. The composition root fills this bundle once (tests fill it with
// fakes) and hands it to SearchAppModel::make(), which keeps it for the
// model's life. Fill it with designated initialisers: members are then
// constructed in declaration order, which is the order below, so the one
// place that builds the services also fixes their order.
//
// Every member must be set; openers default to "could not open".

#include "ai/chat/AIChatClient.h"
#include "ai/cloud/CloudBookmarkLookupRequesting.h"
#include "ai/cloud/CloudSemanticRequesting.h"
#include "ai/config/AIConfigurationReading.h"
#include "ai/intent/IntentProvider.h"
#include "ai/ondevice/OnDeviceSearchAssistantStore.h"
#include "ai/ondevice/OnDeviceSearchAssisting.h"
#include "core/async/Executor.h"
#include "core/stores/AliasStore.h"
#include "core/stores/PinnedResultStore.h"
#include "core/stores/UsageStore.h"
#include "core/url/Url.h"
#include "model/ActivationServices.h"
#include "model/shell/CalculationHistoryRecording.h"
#include "model/shell/DiagnosticExportService.h"
#include "model/shell/HotKeySettingsStoring.h"
#include "model/shell/LaunchAtLoginStoring.h"
#include "model/shell/LocalSearchHistoryRecording.h"
#include "platform/workspace/SaveFileChooser.h"
#include "platform/workspace/TextPrompt.h"
#include "sources/apps/ApplicationCatalog.h"
#include "sources/apps/UserApplicationPurposeStore.h"
#include "sources/bookmarks/BrowserBookmarkLibrarySearching.h"
#include "sources/commands/MenuCommandProvider.h"
#include "sources/commands/SnippetInsertionCoordinator.h"
#include "sources/commands/SnippetStore.h"
#include "sources/commands/SystemSettingsCatalog.h"
#include "sources/files/DirectoryNameIndex.h"
#include "platform/files/DirectoryTreeWatcher.h"
#include "sources/files/SearchDiagnosticService.h"
#include "sources/files/SearchScopeStoring.h"
#include "sources/files/SpotlightContentSearchProvider.h"
#include "sources/files/SpotlightNameSearchProvider.h"
#include "sources/files/StandardDirectoryProvider.h"
#include "sources/web/WebSearchEngineStore.h"
#include "sources/web/WebsiteShortcutStore.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavrin {

struct SearchServices {
    // Opens a URL on the desktop; true when it was handed over.
    using UrlOpener = std::function<bool(const Url&)>;

    std::unique_ptr<SystemSettingsCatalog> systemSettingsCatalog;
    std::unique_ptr<StandardDirectoryProvider> standardDirectoryProvider;
    std::unique_ptr<CloudSemanticRequesting> cloudSemanticClient;
    std::unique_ptr<CloudBookmarkLookupRequesting> bookmarkLookupClient;
    // Blocking catalog: reached only through `applicationCatalogExecutor`.
    std::unique_ptr<ApplicationCatalog> applicationCatalog;
    Executor* applicationCatalogExecutor = nullptr;
    std::unique_ptr<SpotlightNameSearchProvider> spotlight;
    std::unique_ptr<SpotlightContentSearchProvider> contentSearch;
    std::unique_ptr<SearchDiagnosticService> diagnosticService;
    std::unique_ptr<DirectoryNameIndex> directoryNameIndex;
    std::unique_ptr<DirectoryTreeWatcher> directoryWatcher;
    std::unique_ptr<AIChatClient> aiClient;
    // The application-purpose draft's own client: the whole exchange within
    // SearchAppModel::applicationPurposeDraftTimeout, nothing read past
    // applicationPurposeDraftReplyLimit characters. Null: `aiClient`.
    std::unique_ptr<AIChatClient> purposeDraftClient;
    std::unique_ptr<OnDeviceSearchAssisting> onDeviceSearchAssistant;
    std::unique_ptr<MenuCommandProvider> menuCommandProvider;
    std::unique_ptr<AIConfigurationReading> aiConfigurationStore;
    std::unique_ptr<SearchScopeStoring> searchScopeStore;
    std::unique_ptr<WebsiteShortcutStore> websiteShortcutStore;
    UrlOpener openStandardDirectory;
    std::unique_ptr<BrowserBookmarkLibrarySearching> browserBookmarkLibraryStore;
    // Where a natural-language bookmark lookup restricts and searches its
    // copy of the bookmark index (off the main executor).
    Executor* bookmarkLookupExecutor = nullptr;
    UrlOpener openWebURL;
    UrlOpener openBookmarkURL;
    UrlOpener openExternalServiceURL;
    std::unique_ptr<HotKeySettingsStoring> hotKeySettingsStore;
    std::unique_ptr<HotKeySettingsStoring> screenshotHotKeySettingsStore;
    std::unique_ptr<AliasStore> aliasStore;
    std::unique_ptr<UserApplicationPurposeStore> userApplicationPurposeStore;
    std::unique_ptr<UsageStore> usageStore;
    std::unique_ptr<PinnedResultStore> pinnedResultStore;
    std::unique_ptr<LocalSearchHistoryRecording> localSearchHistoryStore;
    std::unique_ptr<WebSearchEngineStore> webSearchEngineStore;
    std::unique_ptr<SnippetStore> snippetStore;
    std::unique_ptr<SnippetInsertionCoordinator> snippetInsertionCoordinator;
    std::unique_ptr<CalculationHistoryRecording> calculationHistoryStore;
    std::unique_ptr<OnDeviceSearchAssistantStore> onDeviceSearchAssistantStore;
    // Absent by default; takes the place of the model's own intent provider
    // (no key is read for it).
    std::shared_ptr<IntentProvider> injectedIntentProvider;
    // Builds the intent provider of one resolution from the active profile's
    // configuration and key.
    std::function<std::shared_ptr<IntentProvider>(const AIConfiguration&, std::string apiKey)> makeIntentProvider;
    DiagnosticExportService diagnosticExportService;
    // Where the diagnostic report is saved; without one, exporting does
    // nothing, as if the user had cancelled.
    std::unique_ptr<platform::SaveFileChooser> reportSaveChooser;
    // The alias editor's dialog; without one, editing aliases does nothing.
    std::unique_ptr<platform::TextPrompt> aliasPrompt;
    std::unique_ptr<LaunchAtLoginStoring> launchAtLoginStore;

    // Opens the desktop's search and indexing settings; optional.
    std::function<void()> openIndexSettings;

    // Activation and actions: the desktop the chosen rows are opened on.
    ActivationServices activation;

    // Local retrieval: the program's own data and configuration folders
    // ($XDG_DATA_HOME/com.kordel.tavrin, $XDG_DATA_HOME/Tavrin, the
    // configuration folder). Changes below them never trigger a rescan of
    // the directory index, even when a chosen folder contains them.
    std::vector<std::string> ownDataFolders;

    // True when every required member is set (the intent provider is
    // optional).
    bool isComplete() const;
};

}  // namespace tavrin
