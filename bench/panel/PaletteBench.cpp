// The palette's own cost, measured on the real window and views, offscreen.
//
// 1. Keystroke to repainted list: a key event goes to the palette window as
//    the windowing system would deliver it (routing, query field, model,
//    refresh, row model, list layout, render); the clock stops when the
//    frame that shows the new rows has been rendered. The model behind it
//    searches a fake index of 100,000 generated names by case-folded
//    substring and lists at most 50 rows, as the local filter does. Reports
//    the median and the 95th percentile; the target is under 50 ms.
// 2. Scrolling a list of 10,000 rows: the list is moved from top to bottom
//    a screenful at a time; reports the most row views alive at once (the
//    list builds only what is on screen, plus its small cache) and the
//    median time of a scroll step.
//
//   tavrin_panel_bench [--keys N]
// Exits non-zero when a target is missed.
#include "core/i18n/AppLocalization.h"
#include "core/text/NameCorpus.h"  // the benchmarks' generated names
#include "panel/PaletteModel.h"
#include "panel/FrameWaiting.h"
#include "panel/SearchPanel.h"
#include "panel/SearchPanelController.h"
#include "core/preferences/Preferences.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace tavrin::bench {
namespace {

class MemoryPreferences : public platform::Preferences {
public:
    std::optional<nlohmann::json> value(std::string_view key) const override {
        auto found = values_.find(std::string(key));
        if (found == values_.end()) return std::nullopt;
        return found->second;
    }
    void setValue(std::string_view key, nlohmann::json value) override { values_[std::string(key)] = std::move(value); }
    void remove(std::string_view key) override { values_.erase(std::string(key)); }

private:
    std::map<std::string, nlohmann::json> values_;
};

std::string folded(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A search model in miniature: an index of names searched on every query
// change, its answer announced one event-loop turn later as the real
// adapter does.
class IndexPaletteModel final : public PaletteModel {
public:
    explicit IndexPaletteModel(std::vector<std::string> names, std::size_t rowLimit)
        : names_(std::move(names)), rowLimit_(rowLimit) {
        for (const auto& name : names_) folded_.push_back(folded(name));
        state_.hotKeyText = "⌥Space";
    }

    void showRows(std::size_t count) {
        state_.results.clear();
        for (std::size_t i = 0; i < count; ++i) state_.results.push_back(row(i));
        announce();
    }

    PanelViewState viewState() const override { return state_; }
    Subscription onChange(std::function<void()> listener) override { return connect(changed_, std::move(listener)); }
    Subscription onFocusRequest(std::function<void()> listener) override { return connect(focus_, std::move(listener)); }
    Subscription onBannerFocusRequest(std::function<void()>) override { return {}; }
    void installPanelCallbacks(std::function<void()>, std::function<void(std::optional<std::string>)>) override {}
    std::optional<std::string> takePendingRestoredLocalQuery() override { return std::nullopt; }
    void resetForPresentation(SearchMode mode) override {
        state_ = PanelViewState{.mode = mode, .hotKeyText = state_.hotKeyText};
    }
    bool resumeDismissedLocalSearch() override { return false; }
    void restoreQueryAwaitingSubmission(const std::string& text) override { state_.query = text; }
    void updateFrontmostProcessID(std::optional<std::int32_t>) override {}
    void handlePanelDismissal() override {}
    void requestFocus() override {}
    void requestBannerFocus() override {}
    void setBannerFocused(bool) override {}
    void submit() override {}
    void switchMode(SearchMode mode) override { state_.mode = mode; announce(); }
    void activate(std::size_t) override {}
    void setLocalResultFilter(LocalResultFilter) override {}
    void moveSelection(std::int64_t step) override {
        if (state_.results.empty()) return;
        state_.selectedIndex = std::clamp<int>(state_.selectedIndex + int(step), 0, int(state_.results.size()) - 1);
        announce();
    }

    void setQuery(std::string text) override {
        state_.query = std::move(text);
        state_.results.clear();
        state_.selectedIndex = 0;
        const std::string needle = folded(state_.query);
        for (std::size_t i = 0; i < names_.size() && !needle.empty() && state_.results.size() < rowLimit_; ++i) {
            if (folded_[i].find(needle) != std::string::npos) state_.results.push_back(row(i));
        }
        announce();
    }

private:
    using Listeners = std::vector<std::pair<int, std::function<void()>>>;
    Subscription connect(Listeners& listeners, std::function<void()> listener) {
        const int id = ++nextId_;
        listeners.emplace_back(id, std::move(listener));
        return Subscription([&listeners, id] { std::erase_if(listeners, [id](auto& l) { return l.first == id; }); });
    }
    void announce() {
        if (posted_) return;
        posted_ = true;
        QTimer::singleShot(0, [this] {
            posted_ = false;
            for (auto& listener : Listeners(changed_)) listener.second();
        });
    }
    SearchResultItem row(std::size_t i) const {
        SearchResultItem item;
        const std::string& name = names_[i % names_.size()];
        item.id = "file:/home/user/" + std::to_string(i) + "/" + name;
        item.title = name;
        item.subtitle = "~/Documents/" + std::to_string(i);
        item.kind = SearchResultKind::file;
        item.reason = "名称匹配";
        return item;
    }

    std::vector<std::string> names_;
    std::vector<std::string> folded_;
    std::size_t rowLimit_;
    PanelViewState state_;
    Listeners changed_, focus_;
    int nextId_ = 0;
    bool posted_ = false;
};

// Runs the event loop until nothing is pending and a frame was rendered.
void settle(QQuickWindow& window) {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        waitForFrame(window);
    }
}

void sendKey(QWindow& window, int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&window, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&window, &release);
}

// Times key events until the list shows the answer of each.
std::vector<double> measureKeystrokes(SearchPanelController& controller, int keys) {
    SearchPanel& window = controller.window();
    // Type a word, then take it back, again and again.
    const std::string word = "report";
    std::vector<double> milliseconds;
    int typed = 0;
    for (int i = 0; i < keys; ++i) {
        const bool erase = (i / int(word.size())) % 2 == 1;
        QElapsedTimer clock;
        clock.start();
        if (erase) {
            sendKey(window, Qt::Key_Backspace, QString());
            --typed;
        } else {
            const char c = word[std::size_t(typed)];
            sendKey(window, Qt::Key_A + (c - 'a'), QString(QChar(c)));
            ++typed;
        }
        // The model answers one turn later; the frame after that shows it.
        QCoreApplication::processEvents();
        if (!waitForFrame(window)) std::fprintf(stderr, "no frame after key %d\n", i);
        milliseconds.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    return milliseconds;
}

// Row views in the item tree under `item`: (alive, built); a view pooled for
// reuse is built but not visible.
std::pair<int, int> countRows(QQuickItem* item) {
    std::pair<int, int> counts{0, 0};
    for (QQuickItem* child : item->childItems()) {
        if (child->objectName() == QLatin1String("resultRow")) {
            ++counts.second;
            if (child->isVisible()) ++counts.first;
            continue;
        }
        const auto below = countRows(child);
        counts.first += below.first;
        counts.second += below.second;
    }
    return counts;
}

struct ScrollFigures {
    int mostLiveRows = 0;
    int rowViewsBuilt = 0;  // alive or pooled for reuse
    double medianStepMilliseconds = 0;
    bool reachedEnd = false;
};

ScrollFigures measureScrolling(SearchPanelController& controller, IndexPaletteModel& model) {
    SearchPanel& window = controller.window();
    model.setQuery("e");  // an expanded palette shows the list
    model.showRows(10'000);
    settle(window);
    ScrollFigures figures;
    auto* list = window.rootObject()->findChild<QQuickItem*>("resultList");
    if (!list) return figures;
    std::vector<double> steps;
    const double page = list->height();
    for (int guard = 0; guard < 20'000; ++guard) {
        const double contentHeight = list->property("contentHeight").toDouble();
        const double y = list->property("contentY").toDouble();
        if (y + page >= contentHeight - 1) {
            figures.reachedEnd = true;
            break;
        }
        QElapsedTimer clock;
        clock.start();
        list->setProperty("contentY", y + page);
        waitForFrame(window);
        steps.push_back(double(clock.nsecsElapsed()) / 1e6);
        const auto [alive, built] = countRows(window.contentItem());
        figures.mostLiveRows = std::max(figures.mostLiveRows, alive);
        figures.rowViewsBuilt = std::max(figures.rowViewsBuilt, built);
    }
    if (!steps.empty()) figures.medianStepMilliseconds = percentile(steps, 0.5);
    return figures;
}

int run(int argc, char** argv) {
    int keys = 120;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--keys") keys = std::max(6, std::atoi(argv[i + 1]));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication application(argc, argv);

    MemoryPreferences preferences;
    preferences.setValue("appLanguage", "zh-Hans");
    AppLocalization localization(preferences);
    IndexPaletteModel model(makeNameCorpus(100'000), 50);
    SearchPanelController controller(model, localization, {.reduceMotion = true, .darkAppearance = false});
    controller.show(SearchMode::local);
    settle(controller.window());

    const std::vector<double> keystrokes = measureKeystrokes(controller, keys);
    const double median = percentile(keystrokes, 0.5);
    const double p95 = percentile(keystrokes, 0.95);
    std::printf("keystroke to repainted list, 100000 names, %zu keys: median %.2f ms, p95 %.2f ms (target < 50 ms)\n",
                keystrokes.size(), median, p95);

    const ScrollFigures scroll = measureScrolling(controller, model);
    std::printf("10000-row list: most row views alive %d, row views built %d, median scroll step %.2f ms, "
                "reached the end: %s\n",
                scroll.mostLiveRows, scroll.rowViewsBuilt, scroll.medianStepMilliseconds,
                scroll.reachedEnd ? "yes" : "no");

    const bool ok = p95 < 50.0 && scroll.reachedEnd && scroll.mostLiveRows > 0 && scroll.rowViewsBuilt < 100;
    return ok ? 0 : 1;
}

}  // namespace
}  // namespace tavrin::bench

int main(int argc, char** argv) { return tavrin::bench::run(argc, argv); }
