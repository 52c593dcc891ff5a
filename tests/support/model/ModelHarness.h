#pragma once
// A search model over fakes, driven by a manual main executor and a virtual
// clock: nothing runs until the test pumps, and time moves only when the
// test advances it. The interface language is Chinese, so texts read as the
// model writes them.

#include "core/async/ManualExecutor.h"
#include "core/async/VirtualClock.h"
#include "core/i18n/AppLocalization.h"
#include "support/apps/FakeApplicationLocator.h"
#include "support/files/FakeFileTypeDescriber.h"
#include "support/files/TemporaryFolder.h"
#include "support/FakePreferences.h"
#include "support/model/FakeAIServices.h"
#include "support/model/FakeCommandSources.h"
#include "support/model/FakeFileSources.h"
#include "support/model/FakeShellServices.h"
#include "support/workspace/FakeSettingsPanes.h"
#include "support/workspace/FakeWorkspace.h"
#include "sources/commands/SnippetStore.h"
#include "model/SearchAppModel.h"

#include <functional>
#include <memory>

namespace tavrin::testing {

class ModelHarness {
public:
    // `prepare` may put values into the user defaults before the model reads
    // them; `adjust` may replace services (real engines) before the model is made.
    explicit ModelHarness(std::function<void(FakePreferences&)> prepare = {},
                          std::function<void(SearchServices&)> adjust = {});
    ~ModelHarness();

    SearchAppModel& model() { return *model_; }
    SearchModelState& state() { return model_->state(); }
    // Runs what is queued on the main, catalog and store executors, until
    // none has work left.
    void pump() { settle(); }
    // Moves time on (due sleepers wake), then pumps.
    void advance(Clock::Duration duration) {
        clock.advance(duration);
        settle();
    }
    // Types `text` as the query field would and lets the posted work run.
    void type(std::string text) {
        model_->setQuery(std::move(text));
        pump();
    }
    void dropModel() { model_.reset(); }
    // Runs the main, catalog and store executors until none has work left.
    void settle();
    std::weak_ptr<SearchAppModel> weakModel() { return model_; }

    ManualExecutor main;
    VirtualClock clock{main};
    ManualExecutor catalogExecutor;
    ManualExecutor storeExecutor;
    FakePreferences preferences;
    std::unique_ptr<AppLocalization> localization;
    RecordingAnnouncer announcer;
    FakeWorkspaceNotifications workspace;
    TemporaryFolder folder;

    // The fakes inside the model's services, for scripting and inspection.
    FakeContentSearch* contentSearch = nullptr;
    FakeSpotlightNameSearch* spotlight = nullptr;
    FakeMenuCommandProvider* menuCommands = nullptr;
    FakeBookmarkLibrary* bookmarks = nullptr;
    FakeAIConfigurationStore* aiConfiguration = nullptr;
    FakeCloudSemanticClient* cloudSemantic = nullptr;
    // What the model's intent-V2 requests are answered by; the keys and
    // configurations it was built with.
    std::shared_ptr<FakeIntentProvider> intentProvider = std::make_shared<FakeIntentProvider>();
    std::vector<std::string> intentProviderKeys;
    FakeChatClient* chat = nullptr;
    FakeSearchScopeStore* scopes = nullptr;
    FakeStandardDirectoryProvider* standardDirectories = nullptr;
    FakeOnDeviceStore* onDeviceStore = nullptr;
    WebSearchEngineStore* engines = nullptr;

    // Activation and actions: the desktop the model opens rows on. Files
    // offered as AI context are read on `fileReadExecutor`.
    ManualExecutor fileReadExecutor;
    FakeWorkspace* desktop = nullptr;
    FakePasteboard* pasteboard = nullptr;
    FakeFileChooser* fileChooser = nullptr;
    std::shared_ptr<FakeSettingsPanes> settingsPanes = std::make_shared<FakeSettingsPanes>();
    // The desktop's words for file types in the details card (none until set).
    std::shared_ptr<FakeFileTypeDescriber> fileTypes = std::make_shared<FakeFileTypeDescriber>();
    // The user's snippets, in a real store under the harness's folder.
    SnippetStore* snippets = nullptr;
    // The installed applications the catalog scans.
    std::shared_ptr<FakeApplicationLocator> applicationLocator = std::make_shared<FakeApplicationLocator>();
    FakeDirectoryNameIndex* directoryIndex = nullptr;
    FakeDirectoryTreeWatcher* watcher = nullptr;
    FakeSystemSettingsCatalog* settingsCatalog = nullptr;
    FakeOnDeviceAssistant* onDeviceAssistant = nullptr;
    // The settings side: the diagnosis, the palette hot key, launch at
    // login, the report's save dialog and the alias dialog.
    FakeDiagnosticService* diagnostics = nullptr;
    FakeHotKeySettings* paletteHotKey = nullptr;
    FakeLaunchAtLogin* launchAtLogin = nullptr;
    FakeSaveFileChooser* reportChooser = nullptr;
    FakeTextPrompt* aliasPrompt = nullptr;
    int indexSettingsOpened = 0;

private:
    SearchServices makeServices();

    std::shared_ptr<SearchAppModel> model_;
};

}  // namespace tavrin::testing
