#include "app/PalettePanel.h"

#include "core/base/StepTrace.h"
#include "panel/QuickLookController.h"
#include "panel/SearchAppModelPalette.h"
#include "panel/SearchPanel.h"
#include "panel/SearchPanelController.h"

#include <QGuiApplication>
#include <QTimer>

#include <malloc.h>

#include <memory>
#include <vector>

namespace tavrin {

namespace {

// The longest wait for a window's first frame: a window the display never
// draws must not hold what waits for it.
constexpr int kLongestFrameWaitMs = 1000;

// Runs `action` at a later turn of the event loop once each of `windows`
// has swapped a frame or been waited for kLongestFrameWaitMs.
void afterFramesOf(const std::vector<QQuickWindow*>& windows, std::function<void()> action) {
    auto pending = std::make_shared<std::pair<std::size_t, std::function<void()>>>(windows.size(), std::move(action));
    if (windows.empty()) {
        QTimer::singleShot(0, std::move(pending->second));
        return;
    }
    for (QQuickWindow* window : windows) {
        auto counted = std::make_shared<bool>(false);
        auto done = [pending, counted] {
            if (*counted) return;
            *counted = true;
            if (--pending->first == 0) QTimer::singleShot(0, std::move(pending->second));
        };
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [done] { QTimer::singleShot(0, done); },
                         Qt::SingleShotConnection);
        QTimer::singleShot(kLongestFrameWaitMs, done);
    }
}

// Gives the allocator's free pages back to the system. A search builds and
// drops lists, row texts and layouts on several threads; what they freed
// stays resident in glibc's arenas (and, below their tops, is never given
// back by free) until trimmed. Called once the palette is quiet, where the
// few milliseconds it takes (1.5 ms on average, 7 ms at most, on a loaded
// machine) wait for nothing. Measured as the anonymous memory after 50
// typed searches (bench/startup-compare.sh, median of 5 starts): 23.4 MB
// without, 22.4 MB with. What stays is in use: the QML types and views
// with their fonts (the two CJK faces alone some 2.5 MB), the libraries'
// relocated data (some 4 MB) and the window's backing store.
void returnFreeMemory() {
    traceStep("return-memory");
    ::malloc_trim(0);
    traceStep("memory-returned");
}

}  // namespace

PalettePanel::PalettePanel(ModelFactory model, Executor& mainExecutor, AppLocalization& localization,
                           std::function<void()> quit)
    : model_(std::move(model)), mainExecutor_(mainExecutor), localization_(localization), quit_(std::move(quit)) {}

PalettePanel::~PalettePanel() {
    // The controller unhooks itself from the palette adapter.
    controller_.reset();
    palette_.reset();
}

SearchPanelController& PalettePanel::controller() {
    if (!controller_) {
        palette_ = std::make_unique<SearchAppModelPalette>(model_(), mainExecutor_);
        controller_ = std::make_unique<SearchPanelController>(*palette_, localization_,
                                                              SearchPanelController::Options{
                                                                  .frontProcessID = frontProcess_,
                                                                  .quit = quit_,
                                                                  .reduceMotion = reduceMotion_,
                                                                  .darkAppearance = darkAppearance_,
                                                                  .fileTypes = fileTypes_,
                                                                  .whenQuiet = returnFreeMemory});
        if (showInTaskbar_) controller_->window().setFlag(Qt::Tool, false);
    }
    return *controller_;
}

void PalettePanel::show(SearchMode mode) { controller().show(mode); }

void PalettePanel::prepare() { controller().prepare(); }

void PalettePanel::prepareOnceLaunchSettles() {
    // Asked at the loop's first turn: the windows the launch showed (the
    // onboarding, the palette itself) are visible by then, not yet drawn.
    QTimer::singleShot(0, [this] {
        std::vector<QQuickWindow*> shown;
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            auto* quick = qobject_cast<QQuickWindow*>(window);
            if (quick && quick->isVisible()) shown.push_back(quick);
        }
        afterFramesOf(shown, [this] { prepare(); });
    });
}

void PalettePanel::hide() {
    if (controller_) controller_->hide();
}

bool PalettePanel::isVisible() const { return controller_ && controller_->isVisible(); }

void PalettePanel::bringToFront() {
    SearchPanel& window = controller().window();
    window.raise();
    window.requestActivate();
}

// The preview goes too: a capture must not show it in place of the palette.
void PalettePanel::orderOutForCapture(std::function<void()> gone) {
    if (!controller_) {
        if (gone) gone();
        return;
    }
    controller_->orderOutForCapture(std::move(gone));
}

void PalettePanel::setDarkAppearance(bool dark) {
    darkAppearance_ = dark;
    if (controller_) controller_->setDarkAppearance(dark);
}

void PalettePanel::announce(std::string_view text) {
    if (controller_) controller_->announce(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void PalettePanel::setReduceMotion(bool reduce) {
    reduceMotion_ = reduce;
    if (controller_) controller_->setReduceMotion(reduce);
}

void PalettePanel::afterFirstFrame(std::function<void()> action) {
    if (!controller_ || !controller_->isVisible()) {
        QTimer::singleShot(0, std::move(action));
        return;
    }
    // Whichever comes first: the first frame, or a bound for a window the
    // display never draws.
    auto pending = std::make_shared<std::function<void()>>(std::move(action));
    auto runOnce = [pending] {
        if (!*pending) return;
        auto run = std::move(*pending);
        *pending = nullptr;
        run();
    };
    SearchPanel& window = controller_->window();
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [runOnce] { QTimer::singleShot(0, runOnce); },
                     Qt::SingleShotConnection);
    QTimer::singleShot(kLongestFrameWaitMs, runOnce);
}

void PalettePanel::showInTaskbar() {
    showInTaskbar_ = true;
    if (controller_) controller_->window().setFlag(Qt::Tool, false);
}

}  // namespace tavrin
