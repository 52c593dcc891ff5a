/*
 * Builds a SearchAppModel on executors, a clock and preferences that belong to the harness, mixing
 * fakes with real stores whose files lie in the harness folder. The constructor prepares
 * preferences, then localization, then the services, and hands these to the model. The harness
 * keeps plain pointers to many of the services, through which a test scripts answers and reads
 * records. Posted work runs when a test calls settle(), and the model is destroyed before the
 * members it works with.
 */
#include "support/model/ModelHarness.h"

#include "support/apps/FakeApplicationLocator.h"

namespace tavrin::testing {

namespace {

// Creates the service, stores its address in handle and returns the ownership. T is deduced from
// the handle, so the type of the harness member decides which class is built. The handle does not
// own: it is valid only while the services, and later the model, keep the object, so it must not
// be used once adjust has replaced that service.
template <class T, class... Args>
std::unique_ptr<T> keep(T*& handle, Args&&... args) {
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    handle = owned.get();
    return owned;
}

}  // namespace

ModelHarness::ModelHarness(std::function<void(FakePreferences&)> prepare,
                           std::function<void(SearchServices&)> adjust) {
    // Set before prepare runs, so a test can still choose another language. Both come before
    // AppLocalization and the stores are constructed from these preferences.
    preferences.setString("appLanguage", "zh-Hans");
    if (prepare) prepare(preferences);
    localization = std::make_unique<AppLocalization>(preferences);
    SearchModelEnvironment environment{main, clock, preferences, *localization, announcer, workspace};
    SearchServices services = makeServices();
    // Last chance to swap or change a service: the handles are already set, and the model has not
    // been built yet.
    if (adjust) adjust(services);
    model_ = SearchAppModel::make(environment, std::move(services));
}

// Resetting here, in the body, ends the model while all harness members still exist, whatever
// their declaration order. Its services refer to some of them, such as the clock, storeExecutor
// and the captured this.
ModelHarness::~ModelHarness() { model_.reset(); }

// Repeats because a job on one executor may post to another that was already drained in the same
// pass; only a pass that ran nothing proves all three idle. If a catalog job posts to main after
// main was drained, the first pass counts 1 and the next one picks up the posted job. The clock is
// not advanced and fileReadExecutor is not run, so work waiting on those stays pending. Jobs that
// keep posting new ones would prevent a return.
void ModelHarness::settle() {
    for (;;) {
        const std::size_t ran = main.runUntilIdle() + catalogExecutor.runUntilIdle() + storeExecutor.runUntilIdle();
        if (ran == 0) return;
    }
}

SearchServices ModelHarness::makeServices() {
    auto locator = applicationLocator;
    // Services built without keep() have no handle here, so a test reaches them only through
    // adjust. The application catalog and bookmark lookups share catalogExecutor, which settle()
    // drains.
    return SearchServices{
        .systemSettingsCatalog = keep(settingsCatalog),
        .standardDirectoryProvider = keep(standardDirectories),
        .cloudSemanticClient = keep(cloudSemantic),
        .bookmarkLookupClient = std::make_unique<FakeBookmarkLookupClient>(),
        .applicationCatalog = std::make_unique<ApplicationCatalog>(ApplicationCatalog::Options{.locator = locator}),
        .applicationCatalogExecutor = &catalogExecutor,
        .spotlight = keep(spotlight, clock, main),
        .contentSearch = keep(contentSearch),
        .diagnosticService = keep(diagnostics),
        .directoryNameIndex = keep(directoryIndex),
        .directoryWatcher = keep(watcher),
        .aiClient = keep(chat),
        .onDeviceSearchAssistant = keep(onDeviceAssistant),
        .menuCommandProvider = keep(menuCommands),
        .aiConfigurationStore = keep(aiConfiguration),
        .searchScopeStore = keep(scopes),
        .websiteShortcutStore = std::make_unique<WebsiteShortcutStore>(folder.path()),
        .openStandardDirectory = [](const Url&) { return false; },
        .browserBookmarkLibraryStore = keep(bookmarks),
        .bookmarkLookupExecutor = &catalogExecutor,
        .openWebURL = [](const Url&) { return false; },
        .openBookmarkURL = [](const Url&) { return false; },
        .openExternalServiceURL = [](const Url&) { return false; },
        .hotKeySettingsStore = keep(paletteHotKey, HotKeyConfiguration::paletteDefault()),
        .screenshotHotKeySettingsStore = std::make_unique<FakeHotKeySettings>(HotKeyConfiguration::screenshotDefault()),
        .aliasStore = std::make_unique<AliasStore>(preferences),
        .userApplicationPurposeStore = std::make_unique<UserApplicationPurposeStore>(folder / "purposes.json"),
        .usageStore = std::make_unique<UsageStore>(folder / "usage-v1.json", storeExecutor),
        .pinnedResultStore = std::make_unique<PinnedResultStore>(folder / "pinned-results-v1.json"),
        .localSearchHistoryStore = std::make_unique<FakeSearchHistory>(),
        .webSearchEngineStore = keep(engines, folder.path()),
        .snippetStore = keep(snippets, folder / "snippets"),
        .snippetInsertionCoordinator = std::make_unique<FakeSnippetInsertion>(),
        .calculationHistoryStore = std::make_unique<FakeCalculationHistory>(),
        .onDeviceSearchAssistantStore = keep(onDeviceStore),
        .injectedIntentProvider = nullptr,
        .makeIntentProvider = [this](const AIConfiguration&, std::string key) -> std::shared_ptr<IntentProvider> {
            // Records the key of each provider request in call order; the configuration is
            // ignored.
            intentProviderKeys.push_back(std::move(key));
            // Read at call time, so a provider set by a test after construction is used from the
            // next request on.
            return intentProvider;
        },
        .diagnosticExportService = DiagnosticExportService({.version = "1.2.0",
                                                            .build = "42",
                                                            .bundleIdentifier = "com.kordel.tavrin",
                                                            .operatingSystem = "Debian GNU/Linux 12 (bookworm)",
                                                            .architecture = "x86_64"}),
        .reportSaveChooser = keep(reportChooser),
        .aliasPrompt = keep(aliasPrompt),
        .launchAtLoginStore = keep(launchAtLogin),
        .openIndexSettings = [this] { ++indexSettingsOpened; },
        .activation = {.workspace = keep(desktop),
                       .pasteboard = keep(pasteboard),
                       .fileChooser = keep(fileChooser),
                       .settingsPanes = settingsPanes,
                       .homeDirectory = folder.path(),
                       .fileReadExecutor = &fileReadExecutor,
                       .fileTypes = fileTypes},
        .ownDataFolders = {(folder / "data" / "com.kordel.tavrin").string(), (folder / "data" / "Tavrin").string(),
                           (folder / "config" / "com.kordel.tavrin").string()},
    };
}

}  // namespace tavrin::testing
