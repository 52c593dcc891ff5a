/*
 * Builds the search model and the services behind it from what the shell hands in, and takes them
 * down in a fixed order. The constructor runs makeServices(), which creates stores, clients and
 * indexes and moves them into the SearchServices value given to the model. On the way it keeps
 * plain pointers to a few of them, so the destructor can cancel their work while the model is
 * still held. Executors, the accessibility object and the model slot stay with the composition,
 * since services refer to them.
 */
#include "app/SearchModelComposition.h"

#include "app/DesktopWorkspaceNotifications.h"
#include "app/NullServices.h"
#include "app/QtFolderChooser.h"
#include "app/AboutInformation.h"
#include "app/QtDialogs.h"
#include "app/QtPasteboard.h"
#include "ai/chat/OpenAICompatibleClient.h"
#include "ai/cloud/CloudBookmarkIntentClient.h"
#include "ai/cloud/CloudSemanticConnectionClient.h"
#include "ai/config/AIConfigurationStore.h"
#include "core/files/Files.h"
#include "core/files/XdgEnvironment.h"
#include "platform/linux/xdg/DetachedProcess.h"
#include "ai/ondevice/EncoderOnDeviceSearchAssistant.h"
#include "ai/ondevice/OnDeviceModelPackageStore.h"
#include "core/i18n/ResourceDirectory.h"
#include "core/stores/AliasStore.h"
#include "core/stores/PinnedResultStore.h"
#include "core/stores/UsageStore.h"
#include "platform/linux/curl/CurlHttpClient.h"
#include "ai/intent/OpenAICompatibleIntentProvider.h"
#include "platform/linux/inotify/InotifyDirectoryTreeWatcher.h"
#include "platform/linux/portal/PortalFolderChooser.h"
#include "platform/linux/xdg/DesktopEntryLocator.h"
#include "app/CopyOnlySnippetInsertion.h"
#include "platform/linux/atspi/AtspiAccessibleMenus.h"
#include "platform/linux/x11/XcbFrontApplication.h"
#include "platform/linux/xdg/DesktopSettingsPanes.h"
#include "sources/commands/AccessibleMenuCommandProvider.h"
#include "sources/commands/FrontApplicationSnippetInsertion.h"
#include "platform/linux/xdg/XdgStandardFolders.h"
#include "platform/linux/xdg/SharedMimeTypeDescriber.h"
#include "platform/linux/xdg/XdgWorkspace.h"
#include "sources/apps/ApplicationCatalog.h"
#include "sources/apps/UserApplicationPurposeStore.h"
#include "core/secrets/BoundedSecretStore.h"
#include "sources/bookmarks/BrowserBookmarkFileAccess.h"
#include "sources/bookmarks/BrowserBookmarkLibraryStore.h"
#include "sources/bookmarks/BrowserBookmarkVaultFiles.h"
#include "sources/commands/SnippetStore.h"
#include "sources/commands/SystemSettingsPaneCatalog.h"
#include "sources/history/CalculationHistoryStore.h"
#include "platform/linux/tracker/TrackerFileMetadataIndex.h"
#include "platform/linux/xdg/XbelRecentlyUsedFiles.h"
#include "sources/files/CrawlingFileMetadataIndex.h"
#include "sources/files/CombinedFileMetadataIndex.h"
#include "sources/files/LocalSearchDiagnosticService.h"
#include "sources/files/MetadataContentSearchProvider.h"
#include "sources/files/MetadataNameSearchProvider.h"
#include "sources/files/OwnDirectoryNameIndex.h"
#include "sources/files/SearchScopeStore.h"
#include "sources/files/StandardizedPath.h"
#include "sources/files/StandardDirectoryLocations.h"
#include "sources/history/LocalSearchHistoryStore.h"
#include "sources/web/WebSearchEngineStore.h"
#include "sources/web/WebsiteShortcutStore.h"

#include <algorithm>
#include <cstdlib>
#include <future>
#include <unistd.h>
#include <map>
#include <unistd.h>

namespace tavrin {

namespace {

// The shell's hot-key store as the model reads it.
class HotKeySettingsView final : public HotKeySettingsStoring {
public:
    // The store is borrowed: the model's services own this view, while the shell keeps the store
    // itself, which must outlive the view. The palette's and the screenshot's hot keys each get a
    // view of their own.
    explicit HotKeySettingsView(HotKeySettingsStoring& store) : store_(store) {}
    HotKeyConfiguration configuration() const override { return store_.configuration(); }
    std::optional<std::string> statusMessage() const override { return store_.statusMessage(); }
    bool hasRegistrationError() const override { return store_.hasRegistrationError(); }
    std::optional<platform::HotKeyRegistrationError> registrationError() const override {
        return store_.registrationError();
    }

private:
    HotKeySettingsStoring& store_;
};

// Gives the model a launch-at-login store it can own without taking the shell's. Calls are passed
// on by reference, so the shell and the model see the same state, and the shell's store must
// outlive this view.
class LaunchAtLoginView final : public LaunchAtLoginStoring {
public:
    explicit LaunchAtLoginView(LaunchAtLoginStoring& store) : store_(store) {}
    bool isEnabled() const override { return store_.isEnabled(); }
    std::optional<std::string> statusMessage() const override { return store_.statusMessage(); }
    void refresh() override { store_.refresh(); }

private:
    LaunchAtLoginStoring& store_;
};

// Owns the history store and narrows it to the recording interface. The composition keeps a plain
// pointer to the same store, which is valid only as long as this recorder lives.
class LocalSearchHistoryRecorder final : public LocalSearchHistoryRecording {
public:
    explicit LocalSearchHistoryRecorder(std::unique_ptr<LocalSearchHistoryStore> store) : store_(std::move(store)) {}
    bool shouldRecord(SearchMode mode, std::string_view query, bool isShowingCalculation) const override {
        // The enabled setting comes first, then the store's own rule about mode, query and
        // calculation; with the history off, no query qualifies.
        return store_->isEnabled().get() && LocalSearchHistoryStore::shouldRecord(mode, query, isShowingCalculation);
    }
    void recordQuery(std::string_view query) override { store_->recordQuery(query); }

private:
    std::unique_ptr<LocalSearchHistoryStore> store_;
};

// Owns the calculation history store and passes recordings on unchanged; the composition's
// calculationHistory_ points to the same store.
class CalculationHistoryRecorder final : public CalculationHistoryRecording {
public:
    explicit CalculationHistoryRecorder(std::unique_ptr<CalculationHistoryStore> store) : store_(std::move(store)) {}
    void recordCalculation(std::string_view query, const CalculationPresentation& presentation) override {
        store_->recordCalculation(query, presentation);
    }

private:
    std::unique_ptr<CalculationHistoryStore> store_;
};

std::filesystem::path homeDirectory() { return platform::userHomeDirectory(); }

// The standard folders of this desktop, read once from the XDG user folders.
std::unique_ptr<StandardDirectoryProvider> xdgStandardDirectories() {
    const platform::XdgStandardFolders folders(platform::XdgStandardFolders::optionsFromEnvironment());
    std::map<StandardDirectory, Url> locations;
    auto add = [&](StandardDirectory directory, const std::optional<std::filesystem::path>& path) {
        // A folder the desktop does not define gets no entry, instead of an entry with an empty
        // URL.
        if (path) locations.emplace(directory, Url::fromFilePath(path->native()));
    };
    add(StandardDirectory::desktop, folders.desktop());
    add(StandardDirectory::downloads, folders.downloads());
    add(StandardDirectory::documents, folders.documents());
    add(StandardDirectory::applications, folders.applications());
    std::vector<Url> defaults;
    for (const auto& path : folders.defaultSearchLocations()) defaults.push_back(Url::fromFilePath(path.native()));
    return std::make_unique<StandardDirectoryLocations>(std::move(locations), std::move(defaults));
}

// The Chinese text doubles as the lookup key: it is passed to localized() when the notice is
// shown, so changing a character here also changes the key.
constexpr std::string_view watchLimitNotice =
    "已达到系统的文件监视上限，自选位置里的变化暂时不会自动更新；请调高 fs.inotify.max_user_watches 或缩小搜索范围。";

// Places the own index never lists and the watcher never watches, besides
// the user's exclusions: the caches, the desktop's trash and the program's
// own data and configuration folders.
std::vector<std::string> permanentExclusions(const platform::DataFolders& folders) {
    const std::filesystem::path home = homeDirectory();
    const char* cacheHome = std::getenv("XDG_CACHE_HOME");
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // A variable counts only when it holds an absolute path: XDG_CACHE_HOME=/var/tmp/me is taken
    // as it is, while an unset, empty or relative value such as "cache" leaves .cache in the home
    // folder. The null test has to come first, because getenv() returns null for an unset
    // variable.
    const std::filesystem::path cache = cacheHome && *cacheHome == '/' ? cacheHome : home / ".cache";
    const std::filesystem::path data = dataHome && *dataHome == '/' ? dataHome : home / ".local/share";
    return {cache.string(), (data / "Trash").string(), folders.applicationSupport().string(),
            folders.tavrinSupport().string(), folders.configuration().string()};
}

// Name and content search: the desktop's file index (Tracker) and our own
// crawler together over every search location; the crawler alone where no
// index answers.
std::shared_ptr<CombinedFileMetadataIndex> fileMetadataEngine(const std::vector<std::string>& alwaysExcluded) {
    auto crawler = std::make_shared<CrawlingFileMetadataIndex>(CrawlingFileMetadataIndex::Options{
        .permanentExclusions = alwaysExcluded, .recentlyUsed = std::make_shared<platform::XbelRecentlyUsedFiles>()});
    // Passed on as a function, so the moment of connecting to the desktop's index is left to the
    // combined engine. A failed connection becomes a null pointer, which stands for no index.
    auto tracker = []() -> std::shared_ptr<platform::FileMetadataIndex> {
        auto engine = platform::TrackerFileMetadataIndex::connect();
        if (!engine) return nullptr;
        return std::shared_ptr<platform::FileMetadataIndex>(std::move(*engine));
    };
    return std::make_shared<CombinedFileMetadataIndex>(tracker, std::move(crawler));
}

// The desktop's folder dialog through the portal, else our own.
std::unique_ptr<platform::FolderChooser> folderChooser(Executor& main) {
    // The portal chooser is given a Qt chooser of its own; the one below is made only when
    // connect() returns nothing.
    if (auto portal = platform::PortalFolderChooser::connect(main, std::make_unique<QtFolderChooser>())) return portal;
    return std::make_unique<QtFolderChooser>();
}

// Hands a URL to the desktop's default handler; true when it was handed over.
SearchServices::UrlOpener desktopOpener(std::shared_ptr<platform::XdgOpener> opener) {
    // The lambda holds a share of the opener, so the services that receive such a function keep it
    // alive. A failed open comes back as false, without the reason.
    return [opener = std::move(opener)](const Url& url) { return opener->open(url).has_value(); };
}

// What the diagnostic report says of this installation: the project
// version, the distribution named in os-release and the build's processor.
DiagnosticExportService::Installation installation() {
    const AboutInformation about = AboutInformation::from(AboutInformation::applicationInfo());
    std::string osRelease;
    // The first file that can be read wins, so /usr/lib/os-release counts only when
    // /etc/os-release cannot be read. With neither, operatingSystemName() gets an empty string.
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        if (auto bytes = platform::readFile(path, 64 * 1024)) {
            osRelease.assign(bytes->begin(), bytes->end());
            break;
        }
    }
    const auto known = [](const std::string& value) {
        return value == AboutInformation::kUnknown ? std::string("unknown") : value;
    };
    return {.version = known(about.version),
            .build = known(about.build),
            .bundleIdentifier = "com.kordel.tavrin",
            .operatingSystem = DiagnosticExportService::operatingSystemName(osRelease),
            .architecture = DiagnosticExportService::buildArchitecture()};
}

// The desktop's search and indexing settings: GNOME's search panel, else
// KDE's file search module; nothing when neither is installed.
void openIndexSettings() {
    const std::vector<std::vector<std::string>> candidates = {{"gnome-control-center", "search"},
                                                              {"systemsettings", "kcm_baloofile"}};
    for (const auto& argv : candidates) {
        // A program that is not installed is skipped, and one that fails to start gives way to the
        // next. Once GNOME's panel has started, KDE's module is not tried; when both fail, the
        // function ends silently.
        if (platform::findExecutable(argv.front()).empty()) continue;
        if (platform::spawnDetached(argv)) return;
    }
}

}  // namespace

// makeServices() runs before the model exists, as an argument of make(). A callback created there
// therefore holds modelSlot_, which is filled right after the model is made, and looks the model
// up when it is called. The login state is refreshed once the model is in place.
SearchModelComposition::SearchModelComposition(Shell shell)
    : announcer_(std::make_unique<NullAnnouncer>()),
      workspace_(std::make_unique<DesktopWorkspaceNotifications>(
          platform::DesktopEntryLocator::optionsFromEnvironment().applicationFolders)) {
    // Without an announcer from the shell, the composition's own one steps in. It is a member, so
    // it lives on after the constructor.
    AccessibilityAnnouncer& announcer = shell.announcer ? *shell.announcer : *announcer_;
    SearchModelEnvironment environment{shell.mainExecutor, shell.clock, shell.defaults,
                                       shell.localization, announcer,   *workspace_};
    model_ = SearchAppModel::make(environment, makeServices(shell));
    *modelSlot_ = model_;
    shell.launchAtLogin.refresh();
}

// Posts the engine's preparation to the executor that the name and content searches use, then
// tells the model to index the default locations. The job holds its own reference to the engine,
// so it does not depend on the member. Without an engine or a model, that half is skipped.
void SearchModelComposition::prepareFileIndex() {
    if (fileIndex_) fileSearchExecutor_.post([index = fileIndex_] { index->prepare(); });
    if (model_) model_->indexDefaultLocations();
}

// Cancelling comes before the matching shutdown, so that the shutdown need not sit out a long
// answer or search. The model is released last, because nameSearch_, contentSearch_ and
// aiConfiguration_ are plain pointers to services that were moved into it; used after the reset,
// they could dangle.
SearchModelComposition::~SearchModelComposition() {
    // Work already queued for the catalog or for AI context files still
    // finds the model's services alive.
    applicationScanExecutor_.shutdown();
    applicationCatalogExecutor_.shutdown();
    settingsCatalogExecutor_.shutdown();
    fileReadExecutor_.shutdown();
    bookmarkVaultExecutor_.shutdown();
    bookmarkFileExecutor_.shutdown();
    bookmarkSearchExecutor_.shutdown();
    bookmarkRankingExecutor_.shutdown();
    // A streaming answer or a connection test ends at once when cancelled,
    // which frees its network worker.
    if (model_) model_->stopAIResponse();
    if (aiConfiguration_) aiConfiguration_->cancelConnectionTest();
    networkExecutor_.shutdown();
    // A cancelled file search ends at its next entry or file.
    if (nameSearch_) nameSearch_->cancel();
    if (contentSearch_) contentSearch_->cancel();
    fileSearchExecutor_.shutdown();
    model_.reset();
}

// The bookmark library: its vault in "<data>/Tavrin/browser-bookmarks-v1"
// with keys in the keyring (each read bounded to two seconds), files found
// again by path, device and inode. Nothing is read until the first search
// or the settings page asks. Without a usable data folder the vault path is
// not absolute and loading reports that the library cannot be read.
std::unique_ptr<BrowserBookmarkLibraryStore> SearchModelComposition::makeBookmarkLibrary(Shell& shell) {
    const std::filesystem::path dataHome = shell.folders.dataHome();
    const std::filesystem::path vaultFolder =
        dataHome.is_absolute() ? shell.folders.tavrinSupport() / BrowserBookmarkVaultFiles::folderName
                                  : std::filesystem::path();
    auto secrets = std::make_shared<BoundedSecretStore>(shell.keychain, std::chrono::duration<double>(2.0));
    auto vault = std::make_shared<BrowserBookmarkVault>(std::make_shared<BrowserBookmarkVaultFiles>(vaultFolder),
                                                        std::move(secrets), bookmarkVaultExecutor_);
    bookmarkScope_ = std::make_unique<BrowserBookmarkSystemScope>();
    auto access = std::make_shared<BrowserBookmarkFileAccess>(*bookmarkScope_, bookmarkFileExecutor_);
    // An unset HOME gives a null pointer, from which no path may be built; discovery then gets an
    // empty path.
    const char* home = std::getenv("HOME");
    // The vault, file access, searching and ranking are given separate executors, so a slow
    // keyring read or folder scan does not queue ahead of a ranking. Discovery shares the file
    // executor with file access. The import marker exists only with an absolute data folder, like
    // the vault's path.
    return std::make_unique<BrowserBookmarkLibraryStore>(BrowserBookmarkLibraryStore::Services{
        .vault = std::move(vault),
        .access = std::move(access),
        .main = shell.mainExecutor,
        .searchExecutor = bookmarkSearchExecutor_,
        .discoveryExecutor = bookmarkFileExecutor_,
        .discovery = BrowserBookmarkDiscovery(home != nullptr ? std::filesystem::path(home) : std::filesystem::path(),
                                              shell.folders.configHome()),
        .rankingExecutor = &bookmarkRankingExecutor_,
        .importMarker = dataHome.is_absolute()
                            ? std::make_shared<BrowserBookmarkImportMarker>(shell.folders.tavrinSupport())
                            : nullptr});
}

// The front program's menus through the accessibility bus, on X11.
std::unique_ptr<MenuCommandProvider> SearchModelComposition::makeMenuCommandProvider(Shell& shell) {
    // Without access to the front program there are no menus to offer, so the null provider takes
    // the place and no accessibility object is made here.
    if (!shell.front) return std::make_unique<NullMenuCommandProvider>();
    // This method and makeSnippetInsertion() share one object, made by whichever runs first. The
    // provider gets a plain pointer to it, so the member has to outlive the provider; the
    // destructor lets go of the model before the members are destroyed.
    if (!accessibleMenus_) accessibleMenus_ = std::make_shared<platform::AtspiAccessibleMenus>();
    auto provider = std::make_unique<AccessibleMenuCommandProvider>(
        AccessibleMenuCommandProvider::Options{.menus = accessibleMenus_.get(),
                                               .front = shell.front,
                                               .mainExecutor = &shell.mainExecutor,
                                               .clock = &shell.clock,
                                               .currentProcessIdentifier = static_cast<std::int32_t>(::getpid())});
    provider->setSearchApplicationProvider(shell.rememberedTarget);
    provider->setActionTargetApplicationProvider(shell.rememberedTarget);
    return provider;
}

// Pasting a snippet into the front program: its focus through the
// accessibility bus, the clipboard through Qt, Ctrl+V through XTest.
std::unique_ptr<SnippetInsertionCoordinator> SearchModelComposition::makeSnippetInsertion(Shell& shell) {
    if (!shell.front) return std::make_unique<CopyOnlySnippetInsertion>();
    if (!accessibleMenus_) accessibleMenus_ = std::make_shared<platform::AtspiAccessibleMenus>();
    auto menus = accessibleMenus_;
    // The lambdas below keep this plain pointer, so the shell's object must outlive the
    // coordinator. The menus and the pasteboard are shared pointers and stay alive with the
    // lambdas.
    platform::XcbFrontApplication* front = shell.front;
    auto pasteboard = std::make_shared<QtPasteboard>();
    FrontApplicationSnippetInsertion::Effects effects{
        .targetApplicationProvider = shell.rememberedTarget,
        .isRunning = [front](std::int32_t pid) { return front->isRunning(pid); },
        .accessibilityStatus = [menus] { return menus->isEnabled(); },
        .pasteboardWriter = [pasteboard](const std::string& text) {
            pasteboard->clearContents();
            // Written with the concealed markers, so clipboard managers that honour them can leave
            // the snippet out of their history.
            return pasteboard->writeConcealedString(text);
        },
        .pasteEventPoster = [front] { return front->postPaste(); },
        .activateApplication = [front](std::int32_t pid) { return front->activate(pid); },
        .focusedElementSupportsText =
            [menus](std::int32_t pid) {
                // A bounded wait for the accessibility thread (each of its
                // calls is limited to 0.4 s).
                auto done = std::make_shared<std::promise<bool>>();
                // The promise is shared because the job may finish after the wait has ended, and
                // its late answer still needs a place to go. Two calls at the full 0.4 s take 0.8
                // s and fit into the one second; three would take 1.2 s and count as no.
                auto answer = done->get_future();
                menus->executor().post([done, menus, pid] { done->set_value(menus->focusedElementAcceptsText(pid)); });
                // get() is reached only when the answer is ready; before that it would block past
                // the limit.
                return answer.wait_for(std::chrono::seconds(1)) == std::future_status::ready && answer.get();
            },
        .frontmostProcessIdentifier = [front] { return front->frontmostProcessIdentifier(); },
        .currentProcessIdentifier = static_cast<std::int32_t>(::getpid())};
    return std::make_unique<FrontApplicationSnippetInsertion>(shell.clock, std::move(effects));
}

namespace {

// The connection test's second half: the structured understanding probe.
Task<std::expected<void, std::string>> runSemanticProbe(std::shared_ptr<CloudSemanticConnectionClient> probe,
                                                        AIConfiguration configuration, std::string apiKey) {
    // The parameters arrive by value, so the coroutine frame keeps the client, the configuration
    // and the key across this suspension, whatever the caller does with its own copies.
    auto passed = co_await probe->testConnection(std::move(configuration), std::move(apiKey));
    if (passed) co_return std::expected<void, std::string>{};
    co_return std::unexpected(describe(passed.error()));
}

}  // namespace

// Shared parts, such as the HTTP client and the file engine, are made as locals and handed to
// several services. The function also sets members that other methods rely on, such as fileIndex_
// for prepareFileIndex() and nameSearch_ for the destructor, so it has to run before them. The
// shell's executor, clock and stores are passed on by reference or pointer, so they have to
// outlive the model.
SearchServices SearchModelComposition::makeServices(Shell& shell) {
    const platform::DataFolders& folders = shell.folders;
    auto opener = std::make_shared<platform::XdgOpener>();
    auto locator =
        std::make_shared<platform::DesktopEntryLocator>(platform::DesktopEntryLocator::optionsFromEnvironment());
    auto localHistory = std::make_unique<LocalSearchHistoryStore>(
        shell.mainExecutor, std::nullopt, shell.defaults, shell.keychain, CalculationHistoryStore::defaultNow,
        LocalSearchHistoryStore::defaultTimeout);
    // Taken before the store is moved away: the move hands over ownership, while the object keeps
    // its address. The other plain pointers saved in this function rest on the same rule.
    localSearchHistory_ = localHistory.get();
    auto calculationHistory = std::make_unique<CalculationHistoryStore>(shell.mainExecutor, std::nullopt,
                                                                        shell.defaults, shell.keychain);
    calculationHistory_ = calculationHistory.get();
    // One reading of the standard folders serves the model and the scope
    // store's built-in roots; the services own it and outlive the store's use.
    std::unique_ptr<StandardDirectoryProvider> standardDirectories = xdgStandardDirectories();
    // The owner is moved into the result before diagnosticService is set up, so later reads must
    // go through this pointer; standardDirectories is null by then.
    const StandardDirectoryProvider* directories = standardDirectories.get();
    auto bookmarkLibrary = makeBookmarkLibrary(shell);
    bookmarkLibrary_ = bookmarkLibrary.get();
    // One HTTP client serves chat, the semantic and bookmark lookups, the connection test and the
    // intent provider. They also share networkExecutor_, so one shutdown in the destructor covers
    // their work.
    auto http = std::make_shared<platform::CurlHttpClient>();
    auto aiConfiguration = std::make_unique<AIConfigurationStore>(AIConfigurationStore::Dependencies{
        .mainExecutor = shell.mainExecutor,
        .keychainExecutor = keyringExecutor_,
        .defaults = shell.defaults,
        .secrets = shell.keychain,
        .client = std::make_shared<OpenAICompatibleClient>(http, networkExecutor_),
        .semanticProbe =
            [probe = std::make_shared<CloudSemanticConnectionClient>(http, networkExecutor_, resourceDirectory())](
                AIConfiguration configuration, std::string apiKey) {
                // The lambda is not a coroutine itself: it passes a copy of its captured client to
                // one, so a running probe does not depend on the lambda's lifetime.
                return runSemanticProbe(probe, std::move(configuration), std::move(apiKey));
            },
        .persisted = shell.defaultsPersisted,
        .keepAside = shell.keepDefaultsAside,
    });
    aiConfiguration_ = aiConfiguration.get();
    // One scan of the desktop's settings panels serves the catalog and the
    // openers.
    auto panes = std::make_shared<platform::DesktopSettingsPanes>(platform::DesktopSettingsPanes::optionsFromEnvironment());

    // The own index and its watcher skip the same places.
    const std::vector<std::string> alwaysExcluded = permanentExclusions(folders);
    // The trash folder a desktop makes at the top of another volume carries the user's id: for
    // user 1000 this is .Trash-1000.
    const std::string ownTrash = ".Trash-" + std::to_string(::getuid());
    OwnDirectoryNameIndex::Options indexOptions{.scan = fileSystemDirectoryScan(),
                                                .permanentExclusions = alwaysExcluded};
    platform::InotifyTreeWatch::Options watchOptions;
    // Decides by name first, then by place. A folder called node_modules is skipped wherever it
    // lies, while .cache/thumbnails in the home folder is skipped because it lies within an
    // excluded folder. The list and the trash name are captured by value, since the watcher still
    // calls this after the function has returned.
    watchOptions.prune = [alwaysExcluded, ownTrash](std::string_view path, std::string_view name) {
        if (name == ".git" || name == "node_modules" || name == "Caches" || name == ".Trash" || name == ownTrash) {
            return true;
        }
        return std::any_of(alwaysExcluded.begin(), alwaysExcluded.end(),
                           [&](const std::string& folder) { return isPathWithin(path, folder); });
    };
    // One engine serves name search, content search, the diagnostic probe and prepareFileIndex(),
    // so preparing it benefits the same object that is searched.
    auto fileEngine = fileMetadataEngine(alwaysExcluded);
    fileIndex_ = fileEngine;
    // Both searches share a work executor and the default locations. Those locations come from the
    // one reading of the XDG folders above, so a later change of the folders is not picked up
    // here.
    auto nameSearch = std::make_unique<MetadataNameSearchProvider>(
        MetadataNameSearchProvider::Options{.engine = fileEngine,
                                            .mainExecutor = &shell.mainExecutor,
                                            .workExecutor = &fileSearchExecutor_,
                                            .clock = &shell.clock,
                                            .defaultLocations = directories->defaultSearchLocations()});
    auto contentSearch = std::make_unique<MetadataContentSearchProvider>(
        MetadataContentSearchProvider::Options{.engine = fileEngine,
                                               .mainExecutor = &shell.mainExecutor,
                                               .workExecutor = &fileSearchExecutor_,
                                               .clock = &shell.clock,
                                               .defaultLocations = directories->defaultSearchLocations()});
    nameSearch_ = nameSearch.get();
    contentSearch_ = contentSearch.get();
    Executor* main = &shell.mainExecutor;
    AppLocalization* localization = &shell.localization;
    // The model does not exist yet, so the callback carries the slot and looks the model up when
    // the notice is due. It does so inside a job on the main executor, since showing a notice is
    // the model's business there. Once the model is gone, lock() gives nothing and the notice is
    // dropped.
    watchOptions.onWatchLimit = [main, localization, slot = modelSlot_] {
        main->post([localization, slot] {
            if (auto model = slot->lock()) model->showNotice(localization->localized(watchLimitNotice));
        });
    };
    // The built-in roots are passed as a function, so they are worked out when the store asks,
    // from the directories object that the services own.
    auto scopes = std::make_unique<SearchScopeStore>(
        shell.defaults,
        SearchScopeStore::Options{
            .builtinRoots = [directories] { return LocalSearchScopeRoot::builtinRoots(*directories); },
            .localization = &shell.localization,
            .folderChooser = folderChooser(shell.mainExecutor)});
    searchScopeStore_ = scopes.get();

    // From here the returned value owns the services. Its members are initialized in the order
    // written, so a local that has been moved from must not be used by the entries below it;
    // panes, opener and http are shared pointers that several entries copy.
    return SearchServices{
        .systemSettingsCatalog = std::make_unique<SystemSettingsPaneCatalog>(
            settingsCatalogExecutor_, [panes] { return panes->installedPaneIdentifiers(); }),
        .standardDirectoryProvider = std::move(standardDirectories),
        .cloudSemanticClient =
            std::make_unique<CloudSemanticConnectionClient>(http, networkExecutor_, resourceDirectory()),
        .bookmarkLookupClient = std::make_unique<CloudBookmarkIntentClient>(http, networkExecutor_),
        .applicationCatalog = std::make_unique<ApplicationCatalog>(
            ApplicationCatalog::Options{.locator = locator, .scanExecutor = &applicationScanExecutor_}),
        .applicationCatalogExecutor = &applicationCatalogExecutor_,
        .spotlight = std::move(nameSearch),
        .contentSearch = std::move(contentSearch),
        .diagnosticService = std::make_unique<LocalSearchDiagnosticService>(LocalSearchDiagnosticService::Options{
            .defaultRoots = directories->defaultSearchLocations(),
            .indexProbe = LocalSearchDiagnosticService::indexProbe(fileEngine)}),
        .directoryNameIndex = std::make_unique<OwnDirectoryNameIndex>(std::move(indexOptions)),
        .directoryWatcher = std::make_unique<platform::InotifyDirectoryTreeWatcher>(shell.mainExecutor, std::move(watchOptions)),
        .aiClient = std::make_unique<OpenAICompatibleClient>(http, networkExecutor_),
        .purposeDraftClient = std::make_unique<OpenAICompatibleClient>(
            http, networkExecutor_, SearchAppModel::applicationPurposeDraftTimeout,
            ChatReplyBounds{.maximumCharacters = SearchAppModel::applicationPurposeDraftReplyLimit}),
        .onDeviceSearchAssistant = std::make_unique<EncoderOnDeviceSearchAssistant>(),
        .menuCommandProvider = makeMenuCommandProvider(shell),
        .aiConfigurationStore = std::move(aiConfiguration),
        .searchScopeStore = std::move(scopes),
        .websiteShortcutStore = std::make_unique<WebsiteShortcutStore>(),
        .openStandardDirectory = desktopOpener(opener),
        .browserBookmarkLibraryStore = std::move(bookmarkLibrary),
        .bookmarkLookupExecutor = &bookmarkSearchExecutor_,
        .openWebURL = desktopOpener(opener),
        .openBookmarkURL = desktopOpener(opener),
        .openExternalServiceURL = desktopOpener(opener),
        .hotKeySettingsStore = std::make_unique<HotKeySettingsView>(shell.paletteHotKeys),
        .screenshotHotKeySettingsStore = std::make_unique<HotKeySettingsView>(shell.screenshotHotKeys),
        .aliasStore = std::make_unique<AliasStore>(shell.defaults),
        .userApplicationPurposeStore =
            std::make_unique<UserApplicationPurposeStore>(UserApplicationPurposeStore::defaultFileURL(folders)),
        .usageStore = std::make_unique<UsageStore>(UsageStore::defaultFileURL(folders)),
        .pinnedResultStore = std::make_unique<PinnedResultStore>(PinnedResultStore::defaultFileURL(folders)),
        .localSearchHistoryStore = std::make_unique<LocalSearchHistoryRecorder>(std::move(localHistory)),
        .webSearchEngineStore = std::make_unique<WebSearchEngineStore>(),
        .snippetStore = std::make_unique<SnippetStore>(SnippetStore::defaultDirectory(folders)),
        .snippetInsertionCoordinator = makeSnippetInsertion(shell),
        .calculationHistoryStore = std::make_unique<CalculationHistoryRecorder>(std::move(calculationHistory)),
        // Checks the installed model package (if any), reading it once off
        // the main thread; the assistant stays unused until it passes.
        .onDeviceSearchAssistantStore = std::make_unique<OnDeviceModelPackageStore>(
            shell.defaults, OnDeviceModelPackageStore::defaultRootDirectory(folders.applicationSupport()),
            OnDeviceModelExpectation::gteSmallZh(), &fileReadExecutor_, &shell.mainExecutor),
        .injectedIntentProvider = nullptr,
        // Intent V2 asks the active profile's model over the same HTTP engine.
        .makeIntentProvider =
            [http, network = &networkExecutor_](const AIConfiguration& configuration, std::string apiKey) {
                // A new provider is made on each call from the configuration and key given, so a
                // changed profile needs no rebuilding of the services. The lambda shares the HTTP
                // client but holds a plain pointer to the executor, which the composition has to
                // keep alive.
                return std::make_shared<OpenAICompatibleIntentProvider>(
                    configuration, std::move(apiKey), OpenAICompatibleIntentProvider::defaultRequestTimeout, http,
                    *network);
            },
        .diagnosticExportService = DiagnosticExportService(installation()),
        .reportSaveChooser = std::make_unique<QtSaveFileChooser>(),
        .aliasPrompt = std::make_unique<QtTextPrompt>(),
        .launchAtLoginStore = std::make_unique<LaunchAtLoginView>(shell.launchAtLogin),
        .openIndexSettings = openIndexSettings,
        .activation = {.workspace = std::make_unique<platform::XdgWorkspace>(),
                       .pasteboard = std::make_unique<QtPasteboard>(),
                       .fileChooser = std::make_unique<QtFileChooser>(),
                       .settingsPanes = panes,
                       .homeDirectory = homeDirectory(),
                       .fileReadExecutor = &fileReadExecutor_,
                       .fileTypes = std::make_shared<platform::SharedMimeTypeDescriber>()},
        .ownDataFolders = {folders.applicationSupport().string(), folders.tavrinSupport().string(),
                           folders.configuration().string()},
    };
}

}  // namespace tavrin
