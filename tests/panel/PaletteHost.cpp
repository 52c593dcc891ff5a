// A small program that runs the real palette window over a real search model
// whose services are the test fakes, for the end-to-end test and the
// screenshots. The content mode answers from a list of file names; the hot
// key (the palette default, Alt+Space) toggles the palette.
//
// Every change of what the palette shows is written to the state file as
// "key=value" lines (written aside and renamed into place), so a test can
// wait for it without reading the screen.
//
// Arguments:
//   --state-file PATH   where to write the state (required)
//   --language zh|en    interface language (default zh)
//   --dark              dark appearance (default light)
//   --show MODE         show at once in local, content, web or ai mode
//   --type TEXT         then put TEXT into the query field, as typed
//   --select N          then move the selection N rows down once rows came
#include "app/QtMainExecutor.h"
#include "app/QtTimerClock.h"
#include "core/i18n/AppLocalization.h"
#include "model/SearchAppModel.h"
#include "panel/NameIndexContentSearch.h"
#include "panel/SearchAppModelPalette.h"
#include "panel/SearchPanel.h"
#include "panel/SearchPanelController.h"
#include "platform/hotkeys/GlobalHotKeyManager.h"
#include "platform/linux/x11/XcbHotKeyEngine.h"
#include "support/FakePreferences.h"
#include "support/apps/FakeApplicationLocator.h"
#include "support/files/TemporaryFolder.h"
#include "support/model/FakeAIServices.h"
#include "support/model/FakeCommandSources.h"
#include "support/model/FakeFileSources.h"
#include "support/model/FakeShellServices.h"

#include <QGuiApplication>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

namespace tavrin::testing {
namespace {

struct HostOptions {
    std::string stateFile;
    std::string language = "zh-Hans";
    bool dark = false;
    std::optional<SearchMode> show;
    std::optional<std::string> typed;
    int select = 0;
};

std::optional<HostOptions> parse(int argc, char** argv) {
    HostOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--dark") options.dark = true;
        else if (argument == "--state-file" && hasValue) options.stateFile = argv[++i];
        else if (argument == "--language" && hasValue) options.language = std::string(argv[++i]) == "en" ? "en" : "zh-Hans";
        else if (argument == "--show" && hasValue) {
            options.show = searchModeFromString(argv[++i]);
            if (!options.show) return std::nullopt;
        } else if (argument == "--type" && hasValue) options.typed = argv[++i];
        else if (argument == "--select" && hasValue) options.select = std::stoi(argv[++i]);
        else return std::nullopt;
    }
    if (options.stateFile.empty()) return std::nullopt;
    return options;
}

std::vector<std::string> indexedNames() {
    std::vector<std::string> names = {
        "Quarterly report 2024.pdf", "年度报告 2023.docx",        "report-draft.md",
        "Travel budget.xlsx",        "岚衡 设计稿.sketch",         "meeting notes — report review.txt",
        "photo-2024-05-01.jpg",      "产品发布会报告.key",         "report.csv",
        "invoice-0042.pdf",          "读书笔记.md",                "weekly-report-week-12.pdf",
    };
    for (int i = 0; i < 200; ++i) names.push_back("archive " + std::to_string(i) + ".zip");
    return names;
}

SearchServices hostServices(Executor& main, FakePreferences& preferences, const TemporaryFolder& folder) {
    auto locator = std::make_shared<FakeApplicationLocator>();
    return SearchServices{
        .systemSettingsCatalog = std::make_unique<FakeSystemSettingsCatalog>(),
        .standardDirectoryProvider = std::make_unique<FakeStandardDirectoryProvider>(),
        .cloudSemanticClient = std::make_unique<FakeCloudSemanticClient>(),
        .bookmarkLookupClient = std::make_unique<FakeBookmarkLookupClient>(),
        .applicationCatalog = std::make_unique<ApplicationCatalog>(ApplicationCatalog::Options{.locator = locator}),
        .applicationCatalogExecutor = &main,
        .spotlight = std::make_unique<FakeSpotlightNameSearch>(),
        .contentSearch = std::make_unique<NameIndexContentSearch>(indexedNames(), main),
        .diagnosticService = std::make_unique<FakeDiagnosticService>(),
        .directoryNameIndex = std::make_unique<FakeDirectoryNameIndex>(),
        .directoryWatcher = std::make_unique<FakeDirectoryTreeWatcher>(),
        .aiClient = std::make_unique<FakeChatClient>(),
        .onDeviceSearchAssistant = std::make_unique<FakeOnDeviceAssistant>(),
        .menuCommandProvider = std::make_unique<FakeMenuCommandProvider>(),
        .aiConfigurationStore = std::make_unique<FakeAIConfigurationStore>(),
        .searchScopeStore = std::make_unique<FakeSearchScopeStore>(),
        .websiteShortcutStore = std::make_unique<WebsiteShortcutStore>(folder.path()),
        .openStandardDirectory = [](const Url&) { return false; },
        .browserBookmarkLibraryStore = std::make_unique<FakeBookmarkLibrary>(),
        .openWebURL = [](const Url&) { return false; },
        .openBookmarkURL = [](const Url&) { return false; },
        .openExternalServiceURL = [](const Url&) { return false; },
        .hotKeySettingsStore = std::make_unique<FakeHotKeySettings>(HotKeyConfiguration::paletteDefault()),
        .screenshotHotKeySettingsStore = std::make_unique<FakeHotKeySettings>(HotKeyConfiguration::screenshotDefault()),
        .aliasStore = std::make_unique<AliasStore>(preferences),
        .userApplicationPurposeStore = std::make_unique<UserApplicationPurposeStore>(folder / "purposes.json"),
        .usageStore = std::make_unique<UsageStore>(folder / "usage-v1.json", main),
        .pinnedResultStore = std::make_unique<PinnedResultStore>(folder / "pinned-results-v1.json"),
        .localSearchHistoryStore = std::make_unique<FakeSearchHistory>(),
        .webSearchEngineStore = std::make_unique<WebSearchEngineStore>(folder.path()),
        .snippetStore = std::make_unique<FakeSnippetStore>(),
        .snippetInsertionCoordinator = std::make_unique<FakeSnippetInsertion>(),
        .calculationHistoryStore = std::make_unique<FakeCalculationHistory>(),
        .onDeviceSearchAssistantStore = std::make_unique<FakeOnDeviceStore>(),
        .injectedIntentProvider = nullptr,
        .diagnosticExportService = std::make_unique<FakeDiagnosticExport>(),
        .launchAtLoginStore = std::make_unique<FakeLaunchAtLogin>(),
    };
}

// Writes the lines aside and renames them into place, so a reader never sees half a state.
void writeState(const std::string& path, const SearchPanelController& controller, const SearchAppModel& model) {
    const auto& s = model.state();
    const std::string aside = path + ".new";
    {
        std::ofstream out(aside, std::ios::trunc);
        out << "visible=" << (controller.isVisible() ? 1 : 0) << '\n'
            << "mode=" << toString(s.mode.get()) << '\n'
            << "query=" << s.query.get() << '\n'
            << "rows=" << s.results.get().size() << '\n'
            << "selected=" << s.selectedIndex.get() << '\n'
            << "calculation=" << (s.calculation.get() ? s.calculation.get()->result : std::string()) << '\n'
            << "ready=1\n";
    }
    std::filesystem::rename(aside, path);
}

int run(int argc, char** argv) {
    auto options = parse(argc, argv);
    if (!options) {
        std::cerr << "usage: lomantis_palette_host --state-file PATH [--language zh|en] [--dark] "
                     "[--show MODE] [--type TEXT] [--select N]\n";
        return 2;
    }
    QGuiApplication application(argc, argv);
    QtMainExecutor main;
    QtTimerClock clock(&application);
    FakePreferences preferences;
    preferences.setString("appLanguage", options->language);
    AppLocalization localization(preferences);
    RecordingAnnouncer announcer;
    FakeWorkspaceNotifications workspace;
    TemporaryFolder folder;
    SearchModelEnvironment environment{main, clock, preferences, localization, announcer, workspace};
    auto model = SearchAppModel::make(environment, hostServices(main, preferences, folder));
    SearchAppModelPalette palette(*model, main);
    SearchPanelController controller(palette, localization,
                                     {.frontProcessID = [] { return std::optional<std::int32_t>(); },
                                      .quit = [] { QGuiApplication::quit(); },
                                      .reduceMotion = false,
                                      .darkAppearance = options->dark});

    auto report = [&] { writeState(options->stateFile, controller, *model); };
    QObject::connect(&controller, &SearchPanelController::viewChanged, &application, report);
    QObject::connect(&controller.window(), &QWindow::visibleChanged, &application, report);

    auto engine = platform::makeXcbHotKeyEngine(main);
    std::optional<platform::GlobalHotKeyManager> hotKey;
    if (engine) {
        hotKey.emplace(**engine, main);
        auto registered = hotKey->registerHotKey(HotKeyConfiguration::paletteDefault(), [&controller] {
            if (controller.isVisible()) controller.hide();
            else controller.show(SearchMode::local);
        });
        if (!registered) std::cerr << "palette host: the hot key is taken\n";
    } else {
        std::cerr << "palette host: no hot keys on this display\n";
    }

    if (options->show) {
        controller.show(*options->show);
        if (options->typed) model->setQuery(*options->typed);
        if (options->select != 0) {
            // Once the rows of the typed query are there.
            auto* poll = new QTimer(&application);
            QObject::connect(poll, &QTimer::timeout, &application, [&, poll] {
                if (model->state().results.get().empty()) return;
                poll->stop();
                model->moveSelection(options->select);
            });
            poll->start(20);
        }
    }
    report();
    return application.exec();
}

}  // namespace
}  // namespace tavrin::testing

int main(int argc, char** argv) { return tavrin::testing::run(argc, argv); }
