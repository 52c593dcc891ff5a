// Keys typed after a long paste, beside the same keys before it, over the
// real search model and its palette adapter, in one run.
//
// Two search models run side by side (the model tests' fakes, a virtual
// clock, 500 applications and a stand-in index of 100,000 names matched
// with our matcher): one holds the ordinary query "季度 pl", the other the
// same query after a paste of 5,000 emoji. The same keys go to each in turn
// (a letter, another, then both taken back with Backspace), so the two
// series share the machine's state of the moment.
//
// 1. Our own work for a key: the query the field hands over (what its
//    edit signal passes), the model's intake, the adapter's snapshot and the
//    view map the views draw from, then, once the typing pause has passed
//    (at once on the virtual clock), the search, its rows and the view map
//    again. Target after the paste: one frame (16 ms).
// 2. Key to frame on the real window (offscreen): the key event, the query
//    field's own edit and layout, all of the above, the list and the
//    rendered frame. A palette that loses the keyboard hides, so one is
//    shown at a time: the two take turns, four keys each. The query field
//    is Qt's: with colour emoji its layout costs far more than our work, so
//    this series has no target and is reported beside the first.
//
// Where the time goes after the paste (release, one core, perf): our own
// work stays within a frame (3.6 ms a key against 1.6 ms before the paste);
// the rest is the query field. For every key Qt lays the whole line out,
// places the caret in it and paints it, and each pass measures every emoji
// by loading its glyph, which for the colour emoji font decodes the glyph's
// PNG again (libpng and zlib take most of the profile): about 0.86 s a key
// for 5,000 emoji, against 11 ms before the paste.
//
// Reports the median and the 95th percentile of each series and their
// ratio.
//
//   tavrin_pasted_query_bench [--keys N] [--emoji N] [--frame-keys N]
// Exits non-zero when the target of our own work is missed.
#include "panel/PanelPresentationMap.h"
#include "panel/SearchAppModelPalette.h"
#include "panel/FrameWaiting.h"
#include "panel/SearchPanel.h"
#include "panel/SearchPanelController.h"
#include "model/StandInNameIndex.h"
#include "support/model/ModelHarness.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace tavrin::bench {
namespace {

using namespace std::chrono_literals;

const char* const syllables[] = {"报告", "合同", "会议", "照片", "项目", "预算", "notes", "draft", "季度", "设计",
                                 "plan", "总结", "invoice", "年度", "backup", "readme"};

// The index stands in for the desktop's: 100,000 names, the best 40 kept.
std::string standInName(std::size_t i) {
    return std::string(syllables[i % 16]) + "-" + syllables[(i / 16) % 16] + "-" + std::to_string(i) + ".txt";
}

// A search model as the application's: the stand-in index and 500
// installed applications.
void furnish(testing::ModelHarness& harness, const StandInNameIndex& index) {
    for (int i = 0; i < 500; ++i) {
        harness.applicationLocator->add("app" + std::to_string(i) + ".desktop",
                                        std::string(syllables[i % 16]) + " 工具 " + std::to_string(i));
    }
    harness.directoryIndex->answer = [&index](const std::string& query, const LocalItemFilter*) {
        return index.search(query, 40);
    };
}

// One palette window over one search model.
struct Palette {
    explicit Palette(const StandInNameIndex& index) { furnish(harness, index); }
    testing::ModelHarness harness;
    SearchAppModelPalette adapter{harness.model(), harness.main};
    SearchPanelController controller{adapter, *harness.localization, {.reduceMotion = true, .darkAppearance = false}};
};

// Lets the model's posted work, the typing pause and the search run, then
// the view refresh and draw.
void settle(Palette& palette) {
    palette.harness.pump();
    palette.harness.advance(SearchAppModel::typingDelay);
    QCoreApplication::processEvents();
    palette.harness.pump();
    QCoreApplication::processEvents();
    waitForFrame(palette.controller.window());
}

void sendKey(QWindow& window, int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&window, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&window, &release);
}

// Types the query into the field as a paste would, in one edit.
void typeQuery(Palette& palette, const std::string& text) {
    palette.adapter.setQuery(text);
    for (int i = 0; i < 3; ++i) settle(palette);
}

// One key of the cycle "e", "n", Backspace, Backspace, timed to its frame.
double timedKey(Palette& palette, int step) {
    QElapsedTimer clock;
    clock.start();
    switch (step % 4) {
    case 0: sendKey(palette.controller.window(), Qt::Key_E, QStringLiteral("e")); break;
    case 1: sendKey(palette.controller.window(), Qt::Key_N, QStringLiteral("n")); break;
    default: sendKey(palette.controller.window(), Qt::Key_Backspace, QString()); break;
    }
    settle(palette);
    return double(clock.nsecsElapsed()) / 1e6;
}

// The text after one key of the cycle "e", "n", Backspace, Backspace, as the
// field hands it over.
std::string afterKey(const std::string& text, int step) {
    switch (step % 4) {
    case 0: return text + "e";
    case 1: return text + "n";
    default: return text.substr(0, text.size() - 1);
    }
}

// Our own work for one key, timed: the model's intake of the edited query,
// the snapshot and view map of the refresh it causes, the search after the
// pause, and the refresh that shows its rows.
double ourWork(testing::ModelHarness& harness, SearchAppModelPalette& adapter, AppLocalization& localization,
               const std::string& text) {
    QElapsedTimer clock;
    clock.start();
    adapter.setQuery(text);
    harness.pump();
    QVariantMap view = panelPresentationMap(adapter.viewState(), localization, false);
    harness.advance(SearchAppModel::typingDelay);
    view = panelPresentationMap(adapter.viewState(), localization, false);
    const double elapsed = double(clock.nsecsElapsed()) / 1e6;
    if (view.isEmpty()) std::fprintf(stderr, "no view\n");
    return elapsed;
}

struct Series {
    std::vector<double> before, after;
};

void report(const char* title, const Series& series, int emoji, const char* target) {
    if (series.before.empty() || series.after.empty()) return;
    const double beforeMedian = percentile(series.before, 0.5);
    const double afterMedian = percentile(series.after, 0.5);
    std::printf("%s, %zu keys each, interleaved:\n", title, series.before.size());
    std::printf("  before the paste:          median %8.2f ms, p95 %8.2f ms\n", beforeMedian,
                percentile(series.before, 0.95));
    std::printf("  after a paste of %d emoji: median %8.2f ms, p95 %8.2f ms (%.1fx)%s\n", emoji, afterMedian,
                percentile(series.after, 0.95), afterMedian / std::max(beforeMedian, 0.001), target);
}

int run(int argc, char** argv) {
    int keys = 200;
    int frameKeys = 16;
    int emoji = 5000;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--keys") keys = std::max(8, std::atoi(argv[i + 1]));
        if (std::string(argv[i]) == "--frame-keys") frameKeys = std::max(0, std::atoi(argv[i + 1]));
        if (std::string(argv[i]) == "--emoji") emoji = std::max(1, std::atoi(argv[i + 1]));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication application(argc, argv);

    const StandInNameIndex index{100'000, standInName};
    const std::string query = "季度 pl";
    std::string pasted = query;
    for (int i = 0; i < emoji; ++i) pasted += i % 2 ? "😀" : "🎉";

    // 1. Our own work, without a window.
    Series ours;
    {
        testing::ModelHarness beforeHarness, afterHarness;
        for (auto* harness : {&beforeHarness, &afterHarness}) furnish(*harness, index);
        SearchAppModelPalette beforeAdapter(beforeHarness.model(), beforeHarness.main);
        SearchAppModelPalette afterAdapter(afterHarness.model(), afterHarness.main);
        std::string beforeText = query, afterText = pasted;
        (void)ourWork(beforeHarness, beforeAdapter, *beforeHarness.localization, beforeText);
        (void)ourWork(afterHarness, afterAdapter, *afterHarness.localization, afterText);
        for (int i = 0; i < keys; ++i) {
            beforeText = afterKey(beforeText, i);
            afterText = afterKey(afterText, i);
            ours.before.push_back(ourWork(beforeHarness, beforeAdapter, *beforeHarness.localization, beforeText));
            ours.after.push_back(ourWork(afterHarness, afterAdapter, *afterHarness.localization, afterText));
        }
    }
    report("our own work per key (model, view map, search)", ours, emoji, "; target < 16 ms");

    // 2. Key to frame on the real window. One palette is shown at a time
    // (a palette whose window loses the keyboard hides): the two take turns,
    // a cycle of four keys each.
    Series frames;
    {
        Palette before(index);
        Palette after(index);
        for (int round = 0; round < frameKeys / 4; ++round) {
            for (Palette* palette : {&before, &after}) {
                palette->controller.show(SearchMode::local);
                typeQuery(*palette, palette == &before ? query : pasted);
                sendKey(palette->controller.window(), Qt::Key_End, QString());
                for (int key = 0; key < 4; ++key) {
                    (palette == &before ? frames.before : frames.after).push_back(timedKey(*palette, key));
                }
                palette->controller.hide();
                settle(*palette);
            }
        }
    }
    report("key to rendered frame, with Qt's query field", frames, emoji, "");
    return percentile(ours.after, 0.95) < 16.0 ? 0 : 1;
}

}  // namespace
}  // namespace tavrin::bench

int main(int argc, char** argv) { return tavrin::bench::run(argc, argv); }
