#pragma once
// Builds the one search model of the running application with every store,
// service and client it owns, choosing the Linux implementations; the
// subsystems not built yet are the null services of NullServices.h. The
// installation key of hashed persistence keys must be loaded before (the
// alias and pin stores convert what they read while they are built).
//
// The hot-key and launch-at-login stores belong to the shell, which edits
// them; the model reads them through views. The owned worker executors are
// drained before the model goes. Main thread only.

#include "core/async/Clock.h"
#include "core/async/Executor.h"
#include "core/async/SerialExecutor.h"
#include "core/async/ThreadPool.h"
#include "core/i18n/AppLocalization.h"
#include "model/SearchAppModel.h"
#include "model/shell/AccessibilityAnnouncer.h"
#include "model/shell/HotKeySettingsStoring.h"
#include "model/shell/LaunchAtLoginStoring.h"
#include "core/files/DataFolders.h"
#include "core/preferences/Preferences.h"
#include "core/secrets/SecretStoring.h"
#include "platform/workspace/AccessibleMenus.h"

#include <functional>
#include <memory>

namespace tavrin {

class AIConfigurationStore;
class CalculationHistoryStore;
class BrowserBookmarkLibraryStore;
class BrowserBookmarkSystemScope;
class LocalSearchHistoryStore;
class NullAnnouncer;
class SpotlightContentSearchProvider;
class SpotlightNameSearchProvider;
class DesktopWorkspaceNotifications;
class SearchScopeStore;
class CombinedFileMetadataIndex;

namespace platform {
class XcbFrontApplication;
}

class SearchModelComposition {
public:
    struct Shell {
        Executor& mainExecutor;
        Clock& clock;
        platform::Preferences& defaults;
        AppLocalization& localization;
        platform::DataFolders folders;
        // The application's secret store (a KeychainStore).
        std::shared_ptr<platform::SecretStoring> keychain;
        HotKeySettingsStoring& paletteHotKeys;
        HotKeySettingsStoring& screenshotHotKeys;
        LaunchAtLoginStoring& launchAtLogin;
        // Whether the last write of `defaults` reached the disk.
        std::function<bool()> defaultsPersisted = [] { return true; };
        // The X11 display's front program and paste key stroke; absent
        // without an X11 display (menu commands and snippet insertion are
        // then off).
        platform::XcbFrontApplication* front = nullptr;
        // The program that was in front when the palette opened.
        std::function<std::optional<std::int32_t>()> rememberedTarget;
        // Keeps the stored form of an unreadable default aside; answers where.
        std::function<std::optional<std::string>(std::string_view key)> keepDefaultsAside = {};
        // Where the model's announcements go (screen readers); none drops them.
        AccessibilityAnnouncer* announcer = nullptr;
    };

    explicit SearchModelComposition(Shell shell);
    ~SearchModelComposition();
    SearchModelComposition(const SearchModelComposition&) = delete;
    SearchModelComposition& operator=(const SearchModelComposition&) = delete;

    SearchAppModel& model() { return *model_; }
    const std::shared_ptr<SearchAppModel>& sharedModel() const { return model_; }
    // The two encrypted histories, for the settings pages.
    LocalSearchHistoryStore& localSearchHistory() { return *localSearchHistory_; }
    CalculationHistoryStore& calculationHistory() { return *calculationHistory_; }
    // The bookmark library, for the settings pages; the model owns it.
    BrowserBookmarkLibraryStore& bookmarkLibrary() { return *bookmarkLibrary_; }
    // The AI profiles, keys and connection test, for the settings pages.
    AIConfigurationStore& aiConfiguration() { return *aiConfiguration_; }
    // The search scope store, for the settings window's Search page.
    SearchScopeStore& searchScopeStore() { return *searchScopeStore_; }
    // Connects the desktop's file index on the file-search worker, so the
    // first typed key does not wait for its library and connection, and
    // starts our own name index of the default locations in the background.
    // Once the palette's first frame is out.
    void prepareFileIndex();

private:
    SearchServices makeServices(Shell& shell);
    std::unique_ptr<MenuCommandProvider> makeMenuCommandProvider(Shell& shell);
    std::unique_ptr<SnippetInsertionCoordinator> makeSnippetInsertion(Shell& shell);
    std::shared_ptr<platform::AccessibleMenus> accessibleMenus_;
    std::unique_ptr<BrowserBookmarkLibraryStore> makeBookmarkLibrary(Shell& shell);

    SerialExecutor applicationCatalogExecutor_{"tavrin-apps"};
    // The catalog's background scans, a batch of desktop entries per job, so
    // that its searches never wait for the disk.
    SerialExecutor applicationScanExecutor_{"tavrin-appscan"};
    SerialExecutor fileReadExecutor_{"tavrin-file-read"};
    // Bookmark work: the vault's one-at-a-time queue, file reads and
    // discovery, index builds and searches, the ranking of each new index's
    // titles beside the searches.
    SerialExecutor bookmarkVaultExecutor_{"tavrin-bm-vault"};
    SerialExecutor bookmarkFileExecutor_{"tavrin-bm-files"};
    SerialExecutor bookmarkSearchExecutor_{"tavrin-bm-search"};
    SerialExecutor bookmarkRankingExecutor_{"tavrin-bm-rank"};
    std::unique_ptr<BrowserBookmarkSystemScope> bookmarkScope_;
    BrowserBookmarkLibraryStore* bookmarkLibrary_ = nullptr;
    // Network exchanges block a worker each for as long as they stream.
    ThreadPool networkExecutor_{4, "tavrin-net"};
    // Keyring calls; more than one thread, so a presence check never waits
    // behind a save that waits for the user.
    ThreadPool keyringExecutor_{3, "tavrin-keyring"};
    SerialExecutor settingsCatalogExecutor_{"tavrin-settings"};
    // File searches by name and by content: each run blocks one worker
    // while it walks (the crawler) or waits for the desktop's indexer.
    ThreadPool fileSearchExecutor_{2, "tavrin-filesrch"};
    std::shared_ptr<CombinedFileMetadataIndex> fileIndex_;
    SpotlightNameSearchProvider* nameSearch_ = nullptr;
    SpotlightContentSearchProvider* contentSearch_ = nullptr;
    std::unique_ptr<NullAnnouncer> announcer_;
    std::unique_ptr<DesktopWorkspaceNotifications> workspace_;
    LocalSearchHistoryStore* localSearchHistory_ = nullptr;
    CalculationHistoryStore* calculationHistory_ = nullptr;
    AIConfigurationStore* aiConfiguration_ = nullptr;
    SearchScopeStore* searchScopeStore_ = nullptr;
    std::shared_ptr<SearchAppModel> model_;
    // The model, for services that report to it after it is made.
    std::shared_ptr<std::weak_ptr<SearchAppModel>> modelSlot_ = std::make_shared<std::weak_ptr<SearchAppModel>>();
};

}  // namespace tavrin
