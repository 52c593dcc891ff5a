#include "app/PalettePanel.h"

#include "panel/QuickLookController.h"
#include "panel/SearchAppModelPalette.h"
#include "panel/SearchPanel.h"
#include "panel/SearchPanelController.h"

#include <QTimer>

namespace tavrin {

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
                                                                  .describeType = describeType_});
        if (showInTaskbar_) controller_->window().setFlag(Qt::Tool, false);
    }
    return *controller_;
}

void PalettePanel::show(SearchMode mode) { controller().show(mode); }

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
void PalettePanel::orderOutForCapture() {
    if (!controller_) return;
    controller_->quickLook().close();
    controller_->window().hide();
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
    constexpr int kLongestWaitMs = 1000;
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
    QTimer::singleShot(kLongestWaitMs, runOnce);
}

void PalettePanel::showInTaskbar() {
    showInTaskbar_ = true;
    if (controller_) controller_->window().setFlag(Qt::Tool, false);
}

}  // namespace tavrin
