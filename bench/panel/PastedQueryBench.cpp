// Keys typed after a long paste, beside the same keys before it, on the real
// palette window (offscreen) over the real search model and its palette
// adapter.
//
// Two palettes run side by side, each over a search model of its own (the
// model tests' fakes, a virtual clock): one holds the ordinary query
// "季度 pl", the other the same query after a paste of 5,000 emoji. The same
// keys go to each in turn (a letter, another, then both taken back with
// Backspace), so the two series share the machine's state of the moment.
// Each key is timed from the key event to the rendered frame that shows its
// rows: the query field's edit, the model's intake, the adapter's snapshot,
// the view's refresh, the search once the typing pause has passed (at once
// on the virtual clock), the list, the frame.
//
// Reports the median and the 95th percentile of each series and their
// ratio; the target for keys after the paste is one frame (16 ms).
//
//   tavrin_pasted_query_bench [--keys N] [--emoji N]
// Exits non-zero when the target is missed.
#include "core/text/NameCorpus.h"  // the benchmarks' generated names
#include "panel/SearchAppModelPalette.h"
#include "panel/SearchPanel.h"
#include "panel/SearchPanelController.h"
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

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The index stands in for the desktop's: names that hold the query, at most 40.
struct StandInIndex {
    std::vector<std::string> names = makeNameCorpus(20'000);
    std::vector<std::string> folded;
    StandInIndex() {
        for (const auto& name : names) folded.push_back(lowered(name));
    }
    std::vector<SearchResultItem> search(const std::string& query) const {
        std::vector<SearchResultItem> rows;
        const std::string needle = lowered(query);
        for (std::size_t i = 0; i < names.size() && rows.size() < 40; ++i) {
            if (folded[i].find(needle) == std::string::npos) continue;
            SearchResultItem row;
            row.id = "custom:/home/u/docs/" + names[i];
            row.title = names[i];
            row.kind = SearchResultKind::file;
            row.url = Url::fromFilePath("/home/u/docs/" + names[i]);
            row.score = 500;
            rows.push_back(std::move(row));
        }
        return rows;
    }
};

// One palette over one search model.
struct Palette {
    explicit Palette(const StandInIndex& index) {
        harness.directoryIndex->answer = [&index](const std::string& query, const LocalItemFilter*) {
            return index.search(query);
        };
        controller.show(SearchMode::local);
    }
    testing::ModelHarness harness;
    SearchAppModelPalette adapter{harness.model(), harness.main};
    SearchPanelController controller{adapter, *harness.localization, {.reduceMotion = true, .darkAppearance = false}};
};

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p * double(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

// Runs the event loop until the window has rendered a frame (bounded, 5 s).
bool waitForFrame(QQuickWindow& window) {
    QEventLoop loop;
    bool rendered = false;
    auto connection = QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, [&] {
        rendered = true;
        loop.quit();
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    window.update();
    loop.exec();
    QObject::disconnect(connection);
    return rendered;
}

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

int run(int argc, char** argv) {
    int keys = 80;
    int emoji = 5000;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--keys") keys = std::max(8, std::atoi(argv[i + 1]));
        if (std::string(argv[i]) == "--emoji") emoji = std::max(1, std::atoi(argv[i + 1]));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication application(argc, argv);

    const StandInIndex index;
    Palette before(index);
    Palette after(index);
    const std::string query = "季度 pl";
    std::string pasted = query;
    for (int i = 0; i < emoji; ++i) pasted += i % 2 ? "😀" : "🎉";
    typeQuery(before, query);
    typeQuery(after, pasted);
    // Both fields end with the caret at the end of their text.
    for (Palette* palette : {&before, &after}) sendKey(palette->controller.window(), Qt::Key_End, QString());

    std::vector<double> beforeTimes, afterTimes;
    for (int i = 0; i < keys; ++i) {
        beforeTimes.push_back(timedKey(before, i));
        afterTimes.push_back(timedKey(after, i));
    }
    const double beforeMedian = percentile(beforeTimes, 0.5);
    const double afterMedian = percentile(afterTimes, 0.5);
    const double afterP95 = percentile(afterTimes, 0.95);
    std::printf("key to rendered rows, %d keys each, interleaved:\n", keys);
    std::printf("  before the paste (\"%s\"): median %.2f ms, p95 %.2f ms\n", query.c_str(), beforeMedian,
                percentile(beforeTimes, 0.95));
    std::printf("  after a paste of %d emoji:  median %.2f ms, p95 %.2f ms (%.1fx; target < 16 ms)\n", emoji,
                afterMedian, afterP95, afterMedian / std::max(beforeMedian, 0.001));
    return afterP95 < 16.0 ? 0 : 1;
}

}  // namespace
}  // namespace tavrin::bench

int main(int argc, char** argv) { return tavrin::bench::run(argc, argv); }
