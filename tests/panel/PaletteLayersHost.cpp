// The real palette window over a scripted model of its layers alone: a
// file's row, its actions menu, its details card, its preview, the sheet
// that confirms text for the AI, and web mode's engine menu. It answers the
// operations those layers call as the search model does and nothing more,
// so it builds without the search model and its sources: small enough to
// build optimised and without sanitizers beside the sanitizer build, where
// a fault in Qt Quick's layouts can show differently.
//
// Its arguments and state file are the full host's (PaletteHost.cpp), for
// the layer scenarios only:
//   --state-file PATH   where to write the state (required)
//   --show MODE         show at once in local or web mode
//   --scenario NAME     details=PATH, row=PATH, file-actions, confirm or
//                       engine-menu
// Its hot key is the palette default (Alt+Space).
#include "core/async/ManualExecutor.h"
#include "core/i18n/AppLocalization.h"
#include "core/observation/Signal.h"
#include "core/websearch/WebSearchEngine.h"
#include "panel/PaletteHostViews.h"
#include "panel/PaletteModel.h"
#include "panel/SearchPanel.h"
#include "panel/SearchPanelController.h"
#include "platform/hotkeys/GlobalHotKeyManager.h"
#include "platform/linux/x11/XcbHotKeyEngine.h"
#include "support/FakePreferences.h"

#include <QGuiApplication>
#include <QTimer>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

namespace tavrin::testing {
namespace {

// Adds the whole seconds and the nanoseconds as durations first and casts once, so the fraction is
// kept as far as the clock's tick can hold it. For example tv_sec 5 with tv_nsec 250000000 becomes
// 5.25 s after the epoch.
std::chrono::system_clock::time_point timeOf(const struct timespec& at) {
    return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::seconds(at.tv_sec) + std::chrono::nanoseconds(at.tv_nsec)));
}

// The model of the layers: a state the views read, changed by the
// operations the layers call, announced a turn later as the search model's
// palette adapter does.
class LayersModel final : public PaletteModel {
public:
    // The state starts with a usable web engine, the first built-in one. front() requires that the
    // list of built-in engines is not empty.
    LayersModel() {
        state_.hotKeyText = "Alt+Space";
        state_.webEngine = WebSearchEngine::builtIns().front();
        state_.builtInWebEngines = WebSearchEngine::builtIns();
    }

    // Returns a copy. Operations change state_ at once, so a caller sees the new state here even
    // before the change signal has gone out.
    PanelViewState viewState() const override { return state_; }
    // The listener runs from a later turn of the event loop, never inside the operation that made
    // the change; see change().
    Subscription onChange(std::function<void()> listener) override { return changed_.connect(std::move(listener)); }
    Subscription onFocusRequest(std::function<void()> listener) override {
        return focusRequested_.connect(std::move(listener));
    }
    Subscription onBannerFocusRequest(std::function<void()> listener) override {
        return bannerFocusRequested_.connect(std::move(listener));
    }
    void installPanelCallbacks(std::function<void()> hide, std::function<void(std::optional<std::string>)> preview) override {
        hide_ = std::move(hide);
        preview_ = std::move(preview);
    }

    std::optional<std::string> takePendingRestoredLocalQuery() override { return std::nullopt; }
    // Starts a showing with no query, rows, menu or card. A row that a scenario had put in before
    // this call would be lost, so scenarios are applied after the palette is shown. The web
    // engine, the result filter and a pending AI context stay as they were.
    void resetForPresentation(SearchMode mode) override {
        change([&](PanelViewState& s) {
            s.mode = mode;
            s.query.clear();
            s.results.clear();
            s.selectedIndex = 0;
            s.isShowingActions = false;
            s.fileDetails.reset();
        });
    }
    bool resumeDismissedLocalSearch() override { return false; }
    void restoreQueryAwaitingSubmission(const std::string& text) override {
        change([&](PanelViewState& s) { s.query = text; });
    }
    void updateFrontmostProcessID(std::optional<std::int32_t>) override {}
    // Closes the layers over the list but keeps the query and its rows; those go in
    // resetForPresentation.
    void handlePanelDismissal() override {
        change([](PanelViewState& s) {
            s.isShowingActions = false;
            s.fileDetails.reset();
        });
    }
    // The banner flag is cleared at once, while the focus signal waits for a later turn. Unlike
    // changes, focus requests are not merged: two calls emit the signal twice.
    void requestFocus() override {
        change([](PanelViewState& s) { s.isBannerFocused = false; });
        post([this] { focusRequested_.emit(); });
    }
    void requestBannerFocus() override {
        post([this] { bannerFocusRequested_.emit(); });
    }
    void setBannerFocused(bool focused) override {
        change([&](PanelViewState& s) { s.isBannerFocused = focused; });
    }

    void setQuery(std::string text) override {
        change([&](PanelViewState& s) { s.query = std::move(text); });
    }
    void submit() override {}
    void switchMode(SearchMode mode) override {
        change([&](PanelViewState& s) { s.mode = mode; });
    }
    void moveSelection(std::int64_t step) override {
        change([&](PanelViewState& s) {
            // Without rows, last would be -1, below the lower bound of 0, and std::clamp needs its
            // bounds in order. The return leaves just this lambda, so listeners are still told of
            // a change.
            if (s.results.empty()) return;
            const auto last = static_cast<std::int64_t>(s.results.size()) - 1;
            // Stops at either end instead of wrapping. With 3 rows and row 1 selected, a step of 5
            // gives 6, held to 2, and a step of -4 gives -3, held to 0.
            s.selectedIndex = static_cast<int>(std::clamp<std::int64_t>(s.selectedIndex + step, 0, last));
        });
    }
    void activate(std::size_t) override {}
    void setLocalResultFilter(LocalResultFilter filter) override {
        change([&](PanelViewState& s) { s.localResultFilter = filter; });
    }
    void showActions(std::size_t index) override {
        change([&](PanelViewState& s) {
            // An index past the rows leaves both the selection and the menu as they were.
            if (index >= s.results.size()) return;
            s.selectedIndex = static_cast<int>(index);
            s.isShowingActions = true;
        });
    }
    void toggleActionsForSelection() override {
        change([](PanelViewState& s) {
            // Without a selected row the flag is left alone, so the menu cannot open over nothing.
            if (s.selectedResult()) s.isShowingActions = !s.isShowingActions;
        });
    }
    void closeActions() override {
        change([](PanelViewState& s) { s.isShowingActions = false; });
    }
    // Whatever action is chosen, nothing is carried out; the menu just closes.
    void performResultAction(ResultAction) override { closeActions(); }
    void requestPreviewOfSelection() override {
        const SearchResultItem* row = state_.selectedResult();
        // The preview callback gets the path of a local file and nothing else. It is also tested
        // for being set, since calling an empty std::function throws.
        if (row && row->url && row->url->isFileURL() && preview_) preview_(row->url->path());
    }
    void showFileDetailsOfSelection() override {
        const SearchResultItem* row = state_.selectedResult();
        if (!row || !row->url) return;
        // Read before the state changes, because row points into state_. If the file cannot be
        // read by stat, details is empty, and the assignment below then closes a card that was
        // open.
        std::optional<FileDetails> details = detailsOf(row->url->path());
        change([&](PanelViewState& s) {
            s.isShowingActions = false;
            s.fileDetails = std::move(details);
        });
    }
    void closeFileDetails() override {
        change([](PanelViewState& s) { s.fileDetails.reset(); });
    }
    void cancelPendingAIContext() override {
        change([](PanelViewState& s) { s.pendingAIContext.reset(); });
    }
    // Confirming, like configuring below, just drops the pending context, which is what takes the
    // sheet's data out of the state. No text is sent.
    void confirmPendingAIContext(AIContextAction) override { cancelPendingAIContext(); }
    void configureAIForPendingContext() override { cancelPendingAIContext(); }
    void chooseWebEngine(const std::string& id) override {
        change([&](PanelViewState& s) {
            // An id that matches no built-in engine leaves the current engine in place.
            for (const WebSearchEngine& engine : s.builtInWebEngines) {
                if (engine.id == id) s.webEngine = engine;
            }
        });
    }

    // Puts the shown palette into the state that the scenario names.
    bool applyScenario(const std::string& scenario) {
        // Replaces all rows with one, so index 0 is valid for the steps that follow. The query is
        // the file name without its extension: "/tmp/notes.md" gives "notes".
        auto showRow = [&](const std::filesystem::path& path) {
            change([&](PanelViewState& s) {
                s.query = path.stem().string();
                s.results = {hostFileRow(path)};
                s.selectedIndex = 0;
                s.hasPresentedLocalResults = true;
            });
        };
        if (scenario.starts_with("row=")) {
            // Skips the 4 characters of "row="; the 8 below are those of "details=".
            showRow(scenario.substr(4));
        } else if (scenario.starts_with("details=")) {
            showRow(scenario.substr(8));
            // Works on the row just put in: change() alters state_ before it returns, so the
            // selection is already there although no listener has been told yet.
            showFileDetailsOfSelection();
        } else if (scenario == "file-actions") {
            showRow("/home/user/Documents/report-draft.md");
            change([](PanelViewState& s) { s.isShowingActions = true; });
        } else if (scenario == "confirm") {
            PendingAIContext context;
            context.id = Uuid::random();
            context.source = AIContextSource::selectedText();
            // Three lines, the last of them markup. A view that interpreted rich text would not
            // draw that line as it is written here.
            context.text = "岚衡是一个用键盘唤起的搜索面板。\n它能找应用、文件和设置，也能算数。\n<script>alert(1)</script>";
            context.originalCharacterCount = context.text.size();
            context.targetProfileName = "本机模型";
            context.targetProvider = AIProviderKind::ollama;
            context.targetModel = "qwen2.5:7b";
            context.targetEndpoint = "http://127.0.0.1:11434/v1/chat/completions";
            // The context is moved in through a reference to a local, which is sound because
            // change() runs the lambda before it returns.
            change([&](PanelViewState& s) { s.pendingAIContext = std::move(context); });
        } else if (scenario != "engine-menu") {
            // Refuses an unknown name. "engine-menu" passes with the model untouched, since run()
            // opens that menu through the window.
            return false;
        }
        return true;
    }

private:
    // Uses stat, which follows symbolic links, so a link to a folder is described as a folder. A
    // path that cannot be read gives an empty result.
    static std::optional<FileDetails> detailsOf(const std::string& path) {
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0) return std::nullopt;
        // A folder gets no byte size, as the size that stat reports for it is not that of its
        // contents.
        const bool folder = S_ISDIR(status.st_mode);
        return FileDetails{.url = Url::fromFilePath(path),
                           .name = std::filesystem::path(path).filename().string(),
                           .typeDescription = folder ? "文件夹" : "纯文本文档",
                           .byteSize = folder ? std::nullopt : std::optional<std::int64_t>(status.st_size),
                           .creationDate = std::nullopt,
                           .modificationDate = timeOf(status.st_mtim),
                           .matchReason = "名称匹配",
                           .isDirectory = folder};
    }

    // Applies the change at once and announces it later, merging all changes made before the
    // announcement into one. The "details=" scenario changes the state twice, for the row and for
    // the card, yet listeners are called once and find both.
    template <class Change>
    void change(Change&& apply) {
        apply(state_);
        if (changePosted_) return;
        changePosted_ = true;
        post([this] {
            // Cleared before the signal goes out, so a change made by a listener posts a new
            // announcement instead of being swallowed.
            changePosted_ = false;
            changed_.emit();
        });
    }
    // A zero timer runs the work from the event loop after the current call has returned. The work
    // holds a pointer to this model, so the model must live as long as the loop runs.
    void post(std::function<void()> work) { QTimer::singleShot(0, qApp, std::move(work)); }

    PanelViewState state_;
    Signal<> changed_;
    Signal<> focusRequested_;
    Signal<> bannerFocusRequested_;
    bool changePosted_ = false;
    std::function<void()> hide_;
    std::function<void(std::optional<std::string>)> preview_;
};

// An empty show leaves the palette hidden until the hot key is pressed, and the scenario is then
// not applied.
struct LayersHostOptions {
    std::string stateFile;
    std::optional<SearchMode> show;
    std::string scenario;
};

// Gives nothing for an unknown argument, a flag without its value, a mode that is not known or a
// missing state file. A repeated flag keeps its last value.
std::optional<LayersHostOptions> parse(int argc, char** argv) {
    LayersHostOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // A flag in last place has no value, so it falls through to the final else and is refused.
        const bool hasValue = i + 1 < argc;
        if (argument == "--state-file" && hasValue) options.stateFile = argv[++i];
        else if (argument == "--show" && hasValue) {
            options.show = searchModeFromString(argv[++i]);
            if (!options.show) return std::nullopt;
        } else if (argument == "--scenario" && hasValue) options.scenario = argv[++i];
        else return std::nullopt;
    }
    if (options.stateFile.empty()) return std::nullopt;
    return options;
}

int run(int argc, char** argv) {
    // Parsed before the application object exists, so wrong usage is reported without needing a
    // display.
    auto options = parse(argc, argv);
    if (!options) {
        std::cerr << "usage: lomantis_palette_layers_host --state-file PATH [--show MODE] [--scenario NAME]\n";
        return 2;
    }
    QGuiApplication application(argc, argv);
    // Set before the controller is built, so warnings from its window are counted from the start.
    qInstallMessageHandler(countQmlWarnings);
    FakePreferences defaults;
    // Stored before the localization is built on these preferences, so it is there at the first
    // read.
    defaults.setString("appLanguage", "zh-Hans");
    AppLocalization localization(defaults);
    LayersModel model;
    SearchPanelController controller(model, localization,
                                     {.frontProcessID = [] { return std::optional<std::int32_t>(); },
                                      .quit = [] { QGuiApplication::quit(); },
                                      .reduceMotion = false,
                                      .darkAppearance = false});

    // Rewrites the whole state file from the window and the model. It runs on view changes, on
    // visibility changes and every 50 ms, which also catches what neither signal announces.
    auto report = [&] {
        const PanelViewState s = model.viewState();
        writeStateFile(options->stateFile, [&](std::ostream& out) {
            writeViewLines(out, controller);
            out << "mode=" << toString(s.mode) << '\n'
                << "query=" << s.query << '\n'
                << "rows=" << s.results.size() << '\n';
        });
    };
    QObject::connect(&controller, &SearchPanelController::viewChanged, &application, report);
    QObject::connect(&controller.window(), &QWindow::visibleChanged, &application, report);
    QTimer reporter;
    QObject::connect(&reporter, &QTimer::timeout, &application, report);
    reporter.start(50);

    // The hot key engine reports on an executor of ours, run from the event loop.
    ManualExecutor main;
    QTimer pump;
    QObject::connect(&pump, &QTimer::timeout, &application, [&] { main.runUntilIdle(); });
    pump.start(5);
    auto engine = platform::makeXcbHotKeyEngine(main);
    // Declared after the engine it refers to, so it is destroyed first. If no engine could be made
    // it stays empty, and the host runs on without a hot key.
    std::optional<platform::GlobalHotKeyManager> hotKey;
    if (engine) {
        hotKey.emplace(**engine, main);
        // The key toggles: it hides a visible palette and otherwise shows it in local mode.
        auto registered = hotKey->registerHotKey(HotKeyConfiguration::paletteDefault(), [&controller] {
            if (controller.isVisible()) controller.hide();
            else controller.show(SearchMode::local);
        });
        if (!registered) std::cerr << "palette layers host: the hot key is taken\n";
    }

    if (options->show) {
        controller.show(*options->show);
        // Once the window is up and has the keyboard, as when the user acts.
        if (!options->scenario.empty()) {
            QTimer::singleShot(300, &application, [&] {
                if (!model.applyScenario(options->scenario)) {
                    std::cerr << "palette layers host: no such scenario: " << options->scenario << '\n';
                    // Works because the timer fires inside exec(), which then returns 2 as the
                    // exit code of the process.
                    QGuiApplication::exit(2);
                    return;
                }
                // The engine menu of web mode, opened as a click on its control does.
                if (options->scenario == "engine-menu") {
                    // Called by name, as the menu is known here just as a QObject. If no engine
                    // menu is visible, nothing is opened.
                    if (QObject* menu = engineMenu(controller)) QMetaObject::invokeMethod(menu, "open");
                }
            });
        }
    }
    // A first state is written before the loop starts, so a reader need not wait for a signal or
    // the timer.
    report();
    return application.exec();
}

}  // namespace
}  // namespace tavrin::testing

int main(int argc, char** argv) { return tavrin::testing::run(argc, argv); }
