// A small program that runs the real palette window over a real search model
// whose services are the test fakes (the model harness), for the end-to-end
// test and the screenshots. The harness's executors and virtual clock are
// driven from the Qt event loop in real time; the content search answers from
// a list of file names; the hot key (the palette default, Alt+Space) toggles
// the palette.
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
#include "core/i18n/AppLocalization.h"
#include "model/SearchAppModel.h"
#include "panel/SearchAppModelPalette.h"
#include "panel/SearchPanel.h"
#include "panel/SearchPanelController.h"
#include "platform/hotkeys/GlobalHotKeyManager.h"
#include "platform/linux/x11/XcbHotKeyEngine.h"
#include "support/model/ModelHarness.h"

#include <QElapsedTimer>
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
    ModelHarness harness([&](FakePreferences& preferences) { preferences.setString("appLanguage", options->language); });
    SearchAppModel* model = &harness.model();
    SearchAppModelPalette palette(*model, harness.main);
    SearchPanelController controller(palette, *harness.localization,
                                     {.frontProcessID = [] { return std::optional<std::int32_t>(); },
                                      .quit = [] { QGuiApplication::quit(); },
                                      .reduceMotion = false,
                                      .darkAppearance = options->dark});

    // The harness runs nothing by itself: pump it and move its clock on in real time.
    const std::vector<std::string> names = indexedNames();
    std::size_t answered = 0;
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer pump;
    QObject::connect(&pump, &QTimer::timeout, &application, [&] {
        harness.advance(std::chrono::nanoseconds(elapsed.nsecsElapsed()));
        elapsed.restart();
        answerContentSearches(*harness.contentSearch, names, answered);
        harness.pump();
    });
    pump.start(5);

    auto report = [&] { writeState(options->stateFile, controller, *model); };
    QObject::connect(&controller, &SearchPanelController::viewChanged, &application, report);
    QObject::connect(&controller.window(), &QWindow::visibleChanged, &application, report);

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
