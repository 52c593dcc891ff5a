// A small program that runs the real palette window over a real search model
// whose services are the test fakes (the model harness), for the end-to-end
// test and the screenshots. The harness's executors and virtual clock are
// driven from the Qt event loop in real time; the content search answers from
// a list of file names; the hot key (the palette default, Alt+Space) toggles
// the palette.
//
// What the palette shows is written to the state file as "key=value" lines
// (written aside and renamed into place) after every change and every
// 50 ms, so a test can wait for it without reading the screen: besides the
// model's state, the names of the visible views that carry one ("shown="),
// how many entries the actions menu lists, which view has the keyboard
// ("focus="), whether the model knows a banner control has it, how many
// warnings the QML engine gave (each is also printed), and the AI
// conversation: its stream state, the latest answer as the model holds it
// ("aiAnswer=") and as the view draws it ("drawnAnswer=", plain text; line
// breaks in both written as \n), and where on the screen the footer's stop
// button is ("stopAt=x,y", empty while it is hidden).
// Which of its windows has the keyboard ("keyboardAt=" palette, preview or
// nothing), the panel's drawn height and the window's opacity (both move
// while it animates), and where the highest drawn result row's top is in the
// window ("firstRowY=", -1 without rows).
// Views published open before the typed query's first answer
// ("openUnansweredViews=", see below). Whether the preview is showing ("preview="), and where on the screen a
// click reaches the buttons that close the layers ("at:<name>=x,y" for
// each of them while it is visible and inside the window's shape) and a
// point of the palette outside any card ("at:outside=x,y", near its top left
// corner). The feedback line ("feedback="), how often the bookmarks were read
// again, whether keyring prompts are allowed or held ("keyringPrompts="), and
// the settings page the palette asked the shell to open ("settings=").
//
// Arguments:
//   --state-file PATH   where to write the state (required)
//   --language zh|en    interface language (default zh)
//   --dark              dark appearance (default light)
//   --show MODE         show at once in local, content, web or ai mode
//   --type TEXT         then put TEXT into the query field, as typed
//   --select N          then move the selection N rows down once rows came
//   --scenario NAME     then put the model in a state that shows one of the
//                       palette's banners or layers: interpretation, cloud,
//                       intent, actions (a snippet row: two entries),
//                       file-actions, ai, confirm, engine-menu, notice (a
//                       long notice, as at start-up); or
//                       details=PATH (the details card of that file); or
//                       row=PATH (that file's row, selected); or plan=PATH (intent
//                       V2 switched on, the file's row shown, and the
//                       request "复制这个文件的路径" resolved by the fake
//                       model into a plan that copies its path); or
//                       bookmarks=damaged|keyUnavailable|awaitingKeyring
//                       ("书签：github" typed while the bookmarks cannot be
//                       read for that reason; read again, or once keyring
//                       prompts are allowed for a key, they hold GitHub)
//   --index-folder PATH the chosen search folder, searched by the real own
//                       directory index and kept current by the real watcher
//   --content-folder PATH  content mode searches the text of the files in
//                       this folder with the real provider and our crawler
//   --chat-peer URL     AI mode asks the chat-completions service at URL (a
//                       local profile without a key) through the real chat
//                       client and HTTP engine
//   --chat-timeout MS   the chat client gives up on a service that is
//                       silent for MS milliseconds (default: the client's own)
//   --ask TEXT          then ask TEXT in AI mode, as typed and sent
#include "ai/chat/OpenAICompatibleClient.h"
//   --understanding URL AI understanding is on and asks the chat-completions
//                       endpoint URL (a local Ollama-style profile) through
//                       the real client; the state reports the understanding
//                       ("understanding=" its case, "understandingText=" its
//                       summary or message)
#include "ai/cloud/CloudSemanticConnectionClient.h"
#include "core/i18n/AppLocalization.h"
#include "model/SearchAppModel.h"
#include "panel/PaletteHostViews.h"
#include "panel/QuickLookController.h"
#include "panel/SearchAppModelPalette.h"
#include "panel/SearchPanel.h"
#include "panel/SearchPanelController.h"
#include "platform/hotkeys/GlobalHotKeyManager.h"
#include "platform/linux/curl/CurlHttpClient.h"
#include "platform/linux/inotify/InotifyDirectoryTreeWatcher.h"
#include "platform/linux/x11/XcbHotKeyEngine.h"
#include "core/async/ThreadPool.h"
#include "sources/files/CrawlingFileMetadataIndex.h"
#include "sources/files/MetadataContentSearchProvider.h"
#include "sources/files/OwnDirectoryNameIndex.h"
#include "support/model/ModelHarness.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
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
    std::string scenario;
    std::string indexFolder;
    std::string contentFolder;
    std::string chatPeer;
    std::optional<int> chatTimeout;
    std::optional<std::string> ask;
    std::string understanding;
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
        else if (argument == "--scenario" && hasValue) options.scenario = argv[++i];
        else if (argument == "--index-folder" && hasValue) options.indexFolder = argv[++i];
        else if (argument == "--content-folder" && hasValue) options.contentFolder = argv[++i];
        else if (argument == "--chat-peer" && hasValue) options.chatPeer = argv[++i];
        else if (argument == "--chat-timeout" && hasValue) options.chatTimeout = std::stoi(argv[++i]);
        else if (argument == "--ask" && hasValue) options.ask = argv[++i];
        else if (argument == "--understanding" && hasValue) options.understanding = argv[++i];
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

// Answers the searches the model started since the last call from `names`
// (case-folded substring; at most 200 hits), as the desktop's search would.
void answerContentSearches(FakeContentSearch& search, const std::vector<std::string>& names, std::size_t& answered) {
    auto fold = [](std::string text) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    for (; answered < search.completions.size(); ++answered) {
        const std::string needle = fold(search.searchedTexts[answered]);
        std::vector<ContentIndexedItem> hits;
        for (const auto& name : names) {
            if (hits.size() == 200) break;
            if (fold(name).find(needle) == std::string::npos) continue;
            const std::string path = "/home/user/Documents/" + name;
            hits.push_back({"file:" + path, name, Url::fromFilePath(path), "~/Documents"});
        }
        // Only the newest search may answer; the fake keeps the older ones too.
        if (answered + 1 == search.completions.size()) search.completions[answered](std::move(hits));
    }
}

// Views published (each drawn at the next frame) with the list part open
// for a typed local query that has no answer yet (no rows, no end of its
// search), besides the searching status a slow search shows: the palette
// opened in two steps.
int openUnansweredViews = 0;

// What command mode (">") lists besides its built-in actions: a few
// snippets, and the menu commands of a front application that lets us read
// its menus.
void seedCommandSources(ModelHarness& harness) {
    std::vector<LocalSnippet> snippets;
    const std::pair<const char*, const char*> samples[] = {
        {"邮箱签名", "qm, signature"}, {"公司地址", "dz"}, {"会议链接", "meeting"}};
    for (const auto& [title, aliases] : samples) {
        if (auto snippet = harness.snippets->validatedSnippet(Uuid::random(), {}, title, aliases, "……")) {
            snippets.push_back(*snippet);
        }
    }
    harness.snippets->snippets.set(std::move(snippets));
    harness.menuCommands->accessible = true;
    harness.menuCommands->commands = {MenuCommand::make(4242, {"文件", "导出为 PDF…"}, true),
                                      MenuCommand::make(4242, {"编辑", "查找"}, false)};
}

std::string streamStateName(const AIStreamState& state) {
    constexpr const char* names[] = {"idle", "connecting", "streaming", "completed", "failed"};
    return names[state.value.index()];
}

std::string latestAnswer(const std::vector<AIChatMessage>& messages) {
    for (auto message = messages.rbegin(); message != messages.rend(); ++message) {
        if (message->role == AIMessageRole::assistant) return message->content;
    }
    return {};
}

// The host's state file: the view lines and the model's.
// `searchedFor` is the text of the newest content search the model started.
// `settings` names the settings page the palette asked to open, if any.
void writeState(const std::string& path, SearchPanelController& controller, const SearchAppModel& model,
                const std::string& searchedFor, const std::string& clipboard, const FakeBookmarkLibrary& bookmarks,
                const std::string& settings) {
    const auto& s = model.state();
    std::string titles;
    for (const auto& row : s.results.get()) titles += (titles.empty() ? "" : "|") + row.title;
    struct Understanding {
        std::string operator()(const CloudSemanticEnhancementState::Idle&) const { return "idle|"; }
        std::string operator()(const CloudSemanticEnhancementState::Requesting&) const { return "requesting|"; }
        std::string operator()(const CloudSemanticEnhancementState::Applied& s) const { return "applied|" + s.summary; }
        std::string operator()(const CloudSemanticEnhancementState::NoLocalMatch& s) const { return "noLocalMatch|" + s.summary; }
        std::string operator()(const CloudSemanticEnhancementState::NotApplied& s) const { return "notApplied|" + s.message; }
        std::string operator()(const CloudSemanticEnhancementState::Failed& s) const { return "failed|" + s.message; }
        std::string operator()(const CloudSemanticEnhancementState::Cancelled&) const { return "cancelled|"; }
    };
    const std::string understanding = std::visit(Understanding{}, s.cloudSemanticEnhancementState.get().value);
    const auto bar = understanding.find('|');
    writeStateFile(path, [&](std::ostream& out) {
        writeViewLines(out, controller);
        out << "mode=" << toString(s.mode.get()) << '\n'
            << "query=" << s.query.get() << '\n'
            << "searchedFor=" << searchedFor << '\n'
            << "searching=" << (s.isSearching.get() ? 1 : 0) << '\n'
            << "rows=" << s.results.get().size() << '\n'
            << "titles=" << titles << '\n'
            << "firstRow=" << (s.results.get().empty() ? std::string() : s.results.get().front().id) << '\n'
            << "selected=" << s.selectedIndex.get() << '\n'
            << "calculation=" << (s.calculation.get() ? s.calculation.get()->result : std::string()) << '\n'
            << "bannerFocused=" << (s.isBannerFocused.get() ? 1 : 0) << '\n'
            << "intent=" << s.intentV2ResolutionState.get().value.index() << '\n'
            << "clipboard=" << clipboard << '\n'
            << "notice=" << s.notice.get().value_or("") << '\n'
            << "understanding=" << understanding.substr(0, bar) << '\n'
            << "understandingText=" << understanding.substr(bar + 1) << '\n'
            << "openUnansweredViews=" << openUnansweredViews << '\n'
            << "aiStream=" << streamStateName(s.aiStreamState.get()) << '\n'
            << "aiFailure="
            << (std::holds_alternative<AIStreamState::Failed>(s.aiStreamState.get().value)
                    ? oneLine(std::get<AIStreamState::Failed>(s.aiStreamState.get().value).message)
                    : std::string())
            << '\n'
            << "aiMessages=" << s.aiMessages.get().size() << '\n'
            << "aiAnswer=" << oneLine(latestAnswer(s.aiMessages.get())) << '\n'
            << "feedback=" << oneLine(s.localSearchFeedback.get().value_or("")) << '\n'
            << "bookmarkReadsAgain=" << bookmarks.readsAgain << '\n'
            << "keyringPrompts="
            << (bookmarks.promptsAllowed.empty() ? "" : bookmarks.promptsAllowed.back() ? "allowed" : "held") << '\n'
            << "settings=" << settings << '\n'
            << "webEngine=" << s.webEngine.get().id << '\n';
    });
}

// Puts the shown palette into the state that the scenario names.
void applyScenario(const std::string& scenario, ModelHarness& harness) {
    SearchAppModel& model = harness.model();
    auto& s = model.state();
    // Queries are put in place without a search, which would clear what the scenario sets.
    auto showRows = [&](std::vector<SearchResultItem> rows) {
        s.results.set(std::move(rows));
        s.selectedIndex.set(0);
    };
    if (scenario == "interpretation") {
        model.restoreQueryAwaitingSubmission("上周的 pdf");
        showRows({hostFileRow("/home/user/Documents/Quarterly report 2024.pdf")});
        s.localSearchInterpretation.set(std::string("已理解：PDF · 修改时间「上周」"));
        s.canSearchOriginalLocalText.set(true);
    } else if (scenario == "cloud") {
        harness.aiConfiguration->cloudSemanticEnabled = true;
        harness.aiConfiguration->name = "工作";
        harness.aiConfiguration->aiConfiguration = {AIProviderKind::deepSeek, "https://api.deepseek.com/chat/completions", "deepseek-chat"};
        model.restoreQueryAwaitingSubmission("帮我找一下上个月报销的那个表");
        s.cloudSemanticEnhancementState.set(
            {CloudSemanticEnhancementState::Failed{"", "AI 服务暂时没有回应，本机结果未改变。"}});
    } else if (scenario == "intent") {
        model.restoreQueryAwaitingSubmission("打开上周的报告");
        showRows({hostFileRow("/home/user/Documents/weekly-report-week-12.pdf")});
        ActionPlan plan{Uuid::random(), {{ActionPlanToolID::searchFile, std::nullopt}, {ActionPlanToolID::openTarget, std::nullopt}}, false};
        s.intentV2ResolutionState.set({IntentV2ResolutionState::Resolved{IntentDecisionV2::openTarget, plan}});
    } else if (scenario.starts_with("plan=")) {
        const std::filesystem::path path = scenario.substr(5);
        harness.aiConfiguration->intentV2Enabled = true;
        harness.aiConfiguration->aiConfiguration = {AIProviderKind::ollama, "http://localhost:11434/v1/chat/completions", "qwen3"};
        harness.intentProvider->answer = IntentEnvelopeV2{
            .decision = IntentDecisionV2::compoundTask, .compound = IntentCompoundPayloadV2{{{CompoundStepKindV2::copyPath}}}};
        model.restoreQueryAwaitingSubmission("复制这个文件的路径");
        showRows({hostFileRow(path)});
        model.startIntentV2Resolution();
    } else if (scenario == "notice") {
        // As the start-up notices are shown when the palette first opens: two of them, two lines.
        model.showNotice("无法注册快捷键 Alt+Space：它已被其他程序占用。可以在设置中换一个快捷键。"
                         "截图快捷键无法注册：可以使用面板上的相机按钮截图。");
    } else if (scenario == "actions") {
        SearchResultItem snippet;
        snippet.id = "action:snippet:" + Uuid::random().toString();
        snippet.title = "地址";
        snippet.subtitle = "文本片段";
        snippet.kind = SearchResultKind::action;
        snippet.action = SnippetAction{Uuid::random()};
        snippet.actionSystemImage = "text.quote";
        model.restoreQueryAwaitingSubmission(">地址");
        showRows({snippet});
        s.isShowingActions.set(true);
    } else if (scenario == "file-actions") {
        model.restoreQueryAwaitingSubmission("report");
        showRows({hostFileRow("/home/user/Documents/report-draft.md")});
        s.isShowingActions.set(true);
    } else if (scenario.starts_with("row=")) {
        const std::filesystem::path path = scenario.substr(4);
        model.restoreQueryAwaitingSubmission(path.stem().string());
        showRows({hostFileRow(path)});
    } else if (scenario.starts_with("details=")) {
        const std::filesystem::path path = scenario.substr(8);
        model.restoreQueryAwaitingSubmission(path.stem().string());
        showRows({hostFileRow(path)});
        model.showFileDetails(hostFileRow(path));
    } else if (scenario == "ai") {
        harness.aiConfiguration->name = "工作";
        harness.aiConfiguration->aiConfiguration = {AIProviderKind::ollama, "http://127.0.0.1:11434/v1/chat/completions", "qwen2.5:7b"};
        s.aiMessages.set({{Uuid::random(), AIMessageRole::user, "怎么把 <b>PDF</b> 合并成一个文件？"},
                          {Uuid::random(), AIMessageRole::assistant,
                           "可以用 **qpdf**：`qpdf --empty --pages a.pdf b.pdf -- out.pdf`。\n"
                           "说明见 [qpdf 手册](https://qpdf.readthedocs.io/)，不要点 [这个](http://example.com) 链接。"}});
        s.aiStreamState.set({AIStreamState::Completed{}});
    } else if (scenario.starts_with("bookmarks=")) {
        // Bookmarks that could not be read, for the reason named; reading
        // them again (or, for a key, once the palette has gone) finds one.
        using Kind = BrowserBookmarkReadProblem::Kind;
        const std::string reason = scenario.substr(10);
        const Kind kind = reason == "awaitingKeyring" ? Kind::awaitingKeyring
                          : reason == "keyUnavailable" ? Kind::keyUnavailable
                                                       : Kind::damaged;
        FakeBookmarkLibrary& bookmarks = *harness.bookmarks;
        bookmarks.problem = BrowserBookmarkReadProblem{kind, ""};
        auto found = [&bookmarks] {
            SearchResultItem row;
            row.id = "browser-bookmark:github";
            row.title = "GitHub";
            row.kind = SearchResultKind::browserBookmark;
            row.url = Url::parse("https://github.com/");
            row.score = 800;
            bookmarks.problem.reset();
            bookmarks.planRows = {row};
        };
        if (kind == Kind::damaged) bookmarks.onReadAgain = found;
        else bookmarks.onPromptsAllowed = [found](bool allowed) { if (allowed) found(); };
        model.setQuery("书签：github");
    } else if (scenario == "confirm") {
        model.setPendingAIContext(AIContextExtraction::fromText(
            AIContextSource::selectedText(), "岚衡是一个用键盘唤起的搜索面板。\n它能找应用、文件和设置，也能算数。\n<script>alert(1)</script>"));
    }
    harness.pump();
}

int run(int argc, char** argv) {
    auto options = parse(argc, argv);
    if (!options) {
        std::cerr << "usage: lomantis_palette_host --state-file PATH [--language zh|en] [--dark] "
                     "[--show MODE] [--type TEXT] [--select N] [--scenario NAME]\n";
        return 2;
    }
    QGuiApplication application(argc, argv);
    qInstallMessageHandler(countQmlWarnings);
    // The real own index and watcher of a chosen folder, when one is given
    // (the watcher reports to the harness's main executor, built before the hook runs).
    ThreadPool fileSearchWorkers(1, "host-filesrch");
    ThreadPool chatWorkers(2, "host-chat");
    ThreadPool networkWorkers(1, "host-net");
    ModelHarness harness([&](FakePreferences& preferences) { preferences.setString("appLanguage", options->language); },
                         [&](SearchServices& services) {
                             if (!options->understanding.empty()) {
                                 services.cloudSemanticClient = std::make_unique<CloudSemanticConnectionClient>(
                                     std::make_shared<platform::CurlHttpClient>(), networkWorkers,
                                     std::filesystem::path(TAVRIN_RESOURCE_DIR));
                             }
                             if (!options->chatPeer.empty()) {
                                 services.aiClient = std::make_unique<OpenAICompatibleClient>(
                                     std::make_shared<platform::CurlHttpClient>(), chatWorkers,
                                     options->chatTimeout ? std::chrono::milliseconds(*options->chatTimeout)
                                                          : OpenAICompatibleClient::defaultRequestTimeout);
                                 harness.chat = nullptr;
                             }
                             if (!options->contentFolder.empty()) {
                                 services.contentSearch = std::make_unique<MetadataContentSearchProvider>(
                                     MetadataContentSearchProvider::Options{
                                         .engine = std::make_shared<CrawlingFileMetadataIndex>(),
                                         .mainExecutor = &harness.main,
                                         .workExecutor = &fileSearchWorkers,
                                         .clock = &harness.clock,
                                         .defaultLocations = {Url::fromFilePath(options->contentFolder)}});
                             }
                             if (options->indexFolder.empty()) return;
                             services.directoryNameIndex = std::make_unique<OwnDirectoryNameIndex>(
                                 OwnDirectoryNameIndex::Options{.scan = fileSystemDirectoryScan()});
                             services.directoryWatcher = std::make_unique<platform::InotifyDirectoryTreeWatcher>(
                                 harness.main, platform::InotifyTreeWatch::Options{});
                             static_cast<FakeSearchScopeStore&>(*services.searchScopeStore).included = {
                                 Url::fromFilePath(options->indexFolder)};
                         });
    seedCommandSources(harness);
    if (!options->understanding.empty()) {
        harness.aiConfiguration->cloudSemanticEnabled = true;
        harness.aiConfiguration->name = "本机";
        harness.aiConfiguration->aiConfiguration = {AIProviderKind::ollama, options->understanding, "peer-model"};
    }
    if (!options->chatPeer.empty()) {
        // A model served on this machine: plain HTTP on loopback, no key.
        harness.aiConfiguration->name = options->language == "en" ? "Local model" : "本机模型";
        harness.aiConfiguration->aiConfiguration = {AIProviderKind::ollama, options->chatPeer, "peer-model"};
        harness.aiConfiguration->key = std::optional<std::string>();
    }
    SearchAppModel* model = &harness.model();
    // As the application does at launch: the scope is read, the index
    // prepared and the watcher started.
    if (!options->indexFolder.empty()) model->start();
    SearchAppModelPalette palette(*model, harness.main);
    SearchPanelController controller(palette, *harness.localization,
                                     {.frontProcessID = [] { return std::optional<std::int32_t>(); },
                                      .quit = [] { QGuiApplication::quit(); },
                                      .reduceMotion = false,
                                      .darkAppearance = options->dark});

    // Connected before the reports, read as the view is published.
    QObject::connect(&controller, &SearchPanelController::viewChanged, &application, [&] {
        const auto& s = model->state();
        const QVariantMap view = controller.view();
        const bool typed = s.query.get().find_first_not_of(" \t\r\n") != std::string::npos;
        const bool unanswered = s.mode.get() == SearchMode::local && typed && s.results.get().empty() &&
                                !s.hasPresentedLocalResults.get() &&
                                (s.isSearching.get() || !s.searchTask.get().isDone());
        if (controller.isVisible() && view["expanded"].toBool() && unanswered &&
            view["mainRegion"].toString() != "searchingStatus") {
            ++openUnansweredViews;
        }
    });

    // The harness runs nothing by itself: pump it and move its clock on in real time.
    const std::vector<std::string> names = indexedNames();
    std::size_t answered = 0;
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer pump;
    QObject::connect(&pump, &QTimer::timeout, &application, [&] {
        harness.advance(std::chrono::nanoseconds(elapsed.nsecsElapsed()));
        elapsed.restart();
        if (options->contentFolder.empty()) answerContentSearches(*harness.contentSearch, names, answered);
        // Files offered to the AI are read here, as a worker would.
        harness.fileReadExecutor.runUntilIdle();
        harness.pump();
    });
    pump.start(5);

    // The settings window is the shell's: the palette asking for it is
    // recorded with its page, and the palette hides as the shell hides it.
    std::string settingsOpened;
    model->state().onRequestSettings.set([&] {
        settingsOpened = std::string(toString(model->state().settingsSection.get()));
        controller.hide();
    });
    auto report = [&] {
        std::string searchedFor;
        if (options->contentFolder.empty() && !harness.contentSearch->searchedTexts.empty()) {
            searchedFor = harness.contentSearch->searchedTexts.back();
        }
        writeState(options->stateFile, controller, *model, searchedFor, harness.pasteboard->text.value_or(""),
                   *harness.bookmarks, settingsOpened);
    };
    QObject::connect(&controller, &SearchPanelController::viewChanged, &application, report);
    QObject::connect(&controller.window(), &QWindow::visibleChanged, &application, report);
    // Focus moves and views that load a turn later change no model state: report them too.
    QTimer reporter;
    QObject::connect(&reporter, &QTimer::timeout, &application, report);
    reporter.start(50);

    auto engine = platform::makeXcbHotKeyEngine(harness.main);
    std::optional<platform::GlobalHotKeyManager> hotKey;
    if (engine) {
        hotKey.emplace(**engine, harness.main);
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
        // Once the window is up and has the keyboard, as when the user acts.
        if (!options->scenario.empty()) {
            QTimer::singleShot(300, &application, [&] {
                applyScenario(options->scenario, harness);
                // The engine menu of web mode, opened as a click on its control does.
                if (options->scenario == "engine-menu") {
                    if (QObject* menu = engineMenu(controller)) QMetaObject::invokeMethod(menu, "open");
                }
            });
        }
        if (options->ask) {
            QTimer::singleShot(300, &application, [&] {
                model->setQuery(*options->ask);
                model->submit();
            });
        }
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
    const int code = application.exec();
    // Searches and answers still running finish while the harness they report to exists.
    model->stopAIResponse();
    harness.pump();
    chatWorkers.shutdown();
    fileSearchWorkers.shutdown();
    networkWorkers.shutdown();
    return code;
}

}  // namespace
}  // namespace tavrin::testing

int main(int argc, char** argv) { return tavrin::testing::run(argc, argv); }
