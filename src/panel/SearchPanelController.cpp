#include "panel/SearchPanelController.h"

#include "core/base/StepTrace.h"
#include "core/i18n/AppLocalization.h"
#include "panel/FileDetailsCard.h"
#include "panel/FileIconImageProvider.h"
#include "panel/IconImageProvider.h"
#include "panel/KeyRouting.h"
#include "panel/PaletteColors.h"
#include "panel/PanelActions.h"
#include "panel/PanelPresentationMap.h"
#include "panel/QtKeyTranslation.h"
#include "panel/QuickLookController.h"
#include "panel/ResultRowPresentation.h"
#include "panel/SearchPanel.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QOpenGLContext>
#include <QPalette>
#include <QPropertyAnimation>
#include <QVariantAnimation>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>

#include <cmath>
#include <utility>

namespace tavrin {

namespace {

constexpr int fadeInMilliseconds = 120;
constexpr int fadeOutMilliseconds = 80;
constexpr int resizeMilliseconds = 180;
constexpr int settledResizeMilliseconds = 300;
constexpr int slowLoadingMilliseconds = 250;
// How long the palette waits for the frame of a search's end before it goes
// quiet anyway: rows that did not change draw nothing new.
constexpr int quietFrameBoundMilliseconds = 250;
// How long a step of taking the palette off the screen for a screenshot
// waits for the display's word before it goes on without it.
constexpr int captureStepBoundMilliseconds = 300;
// Under X11 the windows the palette covered draw that part again once it is
// unmapped, each in its own time; a screenshot waits this long for them.
constexpr int redrawUnderMilliseconds = 80;

bool applicationLooksDark() { return QGuiApplication::palette().color(QPalette::Window).lightness() < 128; }

PaletteRect toRect(const QRect& r) { return {double(r.x()), double(r.y()), double(r.width()), double(r.height())}; }

// `action` wrapped to run at its first call only.
std::function<void()> onlyOnce(std::function<void()> action) {
    auto pending = std::make_shared<std::function<void()>>(std::move(action));
    return [pending] {
        if (!*pending) return;
        auto run = std::exchange(*pending, nullptr);
        run();
    };
}

// Calls `then` from the event loop at the first event of `window` that
// `matches` accepts, or after `boundMilliseconds` where none comes. Owned by
// the window: nothing runs once the window is gone.
class WindowEventWait final : public QObject {
public:
    WindowEventWait(QWindow* window, std::function<bool(QEvent*)> matches, int boundMilliseconds,
                    std::function<void()> then)
        : QObject(window), window_(window), matches_(std::move(matches)), then_(std::move(then)) {
        window_->installEventFilter(this);
        QTimer::singleShot(boundMilliseconds, this, [this] { finish(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && matches_(event)) finish();
        return false;
    }

private:
    void finish() {
        if (!then_) return;
        window_->removeEventFilter(this);
        // Not inside the window's own event.
        QTimer::singleShot(0, window_, std::exchange(then_, nullptr));
        deleteLater();
    }

    QWindow* window_;
    std::function<bool(QEvent*)> matches_;
    std::function<void()> then_;
};

}  // namespace

SearchPanelController::SearchPanelController(PaletteModel& model, AppLocalization& localization, Options options)
    : model_(model),
      localization_(localization),
      options_(std::move(options)),
      panel_(std::make_unique<SearchPanel>()),
      quickLook_(std::make_unique<QuickLookController>()),
      actions_(std::make_unique<PanelActions>(model)),
      rows_(localization) {
    darkAppearance_ = options_.darkAppearance.value_or(applicationLooksDark());
    model_.installPanelCallbacks([this] { hide(); },
                                 [this](std::optional<std::string> path) {
                                     if (!path) return;
                                     const QString file = QString::fromStdString(*path);
                                     // The second request for the shown file closes it, as Escape
                                     // does: the palette takes the keyboard back and stays.
                                     if (quickLook_->isShowing() && quickLook_->currentPath() == file) {
                                         closePreviewAndRefocus();
                                     } else {
                                         quickLook_->togglePreview(file);
                                     }
                                 });
    subscriptions_.push_back(model_.onChange([this] { refresh(); }));
    subscriptions_.push_back(model_.onFocusRequest([this] { QTimer::singleShot(0, this, &SearchPanelController::focusQueryField); }));
    subscriptions_.push_back(
        model_.onBannerFocusRequest([this] { QTimer::singleShot(0, this, &SearchPanelController::focusBanner); }));
    subscriptions_.push_back(localization_.onLanguageChange([this] {
        panel_->setTitle(QString::fromStdString(localization_.localized("岚衡")));
        refresh();
        rows_.refreshAll();
        resize(isVisible());
        if (isVisible()) place();
    }));
    settledResize_.setSingleShot(true);
    settledResize_.setInterval(settledResizeMilliseconds);
    connect(&settledResize_, &QTimer::timeout, this, [this] { resize(false); });
    focusLossHide_.setSingleShot(true);
    focusLossHide_.setInterval(focusLossHideMilliseconds);
    connect(&focusLossHide_, &QTimer::timeout, this, [this] { hide(); });
    slowLoading_.setSingleShot(true);
    slowLoading_.setInterval(slowLoadingMilliseconds);
    connect(&slowLoading_, &QTimer::timeout, this, [this] {
        if (!lastState_.isSearching) return;
        showsSlowLoading_ = true;
        refresh();
    });
    quickLook_->keyFilter = [this](QKeyEvent* event) { return handleKey(event, true); };
    quickLook_->localize = [this](const std::string& text) {
        return QString::fromStdString(localization_.localized(text));
    };
    quickLook_->language = [this] { return localization_.resolvedLocale(); };
    quickLook_->fileTypes = options_.fileTypes;
    quickLook_->localizeKind = [this](const std::string& kind) {
        return QString::fromStdString(fileTypeText(kind, localization_));
    };
    // The palette stayed while the desktop's previewer had the focus; once it
    // is closed the palette goes as on any other loss of focus.
    quickLook_->onDesktopPreviewerClosed = [this] {
        QTimer::singleShot(0, this, [this] {
            if (isVisible() && !panel_->isActive()) hide();
        });
    };
    // The views bind to `view` as they load: fill it first.
    refresh();
    configureWindow();
}

SearchPanelController::~SearchPanelController() {
    // The window's engine goes below, with the window; the icon loads end
    // before it (Qt may keep the provider past it, with loads still queued).
    fileIcons_->stop();
    disconnect(qGuiApp, nullptr, this, nullptr);
    model_.installPanelCallbacks(nullptr, nullptr);
}

void SearchPanelController::configureWindow() {
    panel_->setKeyFilter([this](QKeyEvent* event) { return handleKey(event, false); });
    panel_->installEventFilter(this);
    panel_->engine()->addImageProvider(IconImageProvider::providerId, new IconImageProvider);
    fileIcons_ = new FileIconImageProvider;
    panel_->engine()->addImageProvider(FileIconImageProvider::providerId, fileIcons_);
    panel_->rootContext()->setContextProperty("panelController", this);
    panel_->rootContext()->setContextProperty("panelActions", actions_.get());
    panel_->setSource(QUrl(QStringLiteral("qrc:/Lomantis/Palette/SearchPanelView.qml")));
    panel_->setTitle(QString::fromStdString(localization_.localized("岚衡")));
    panel_->resize(int(paletteWidth(localization_.isEnglish())), int(maximumPaletteHeight));
    panel_->setPanelHeight(collapsedPaletteHeight);
    panel_->setShownHeight(int(collapsedPaletteHeight));
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &SearchPanelController::focusWindowChanged);
}

bool SearchPanelController::isVisible() const { return panel_->isVisible(); }

void SearchPanelController::setDarkAppearance(bool dark) {
    darkAppearance_ = dark;
    refresh();
}

PanelViewState SearchPanelController::currentState() const {
    PanelViewState state = model_.viewState();
    state.showsSlowLoading = showsSlowLoading_ && state.isSearching;
    holdCompactLook(state, lastState_);
    reserveLeavingNotice(state, lastState_);
    return state;
}

void SearchPanelController::trackSlowLoading(bool isSearching) {
    if (isSearching == lastState_.isSearching) return;
    showsSlowLoading_ = false;
    if (isSearching) slowLoading_.start();
    else slowLoading_.stop();
}

void SearchPanelController::refresh() {
    PanelViewState state = model_.viewState();
    trackSlowLoading(state.isSearching);
    const int previousSelection = lastState_.selectedIndex;
    const bool wasSearching = lastState_.isSearching;
    const bool wasBusy = lastState_.isSearching || lastState_.isSearchScheduled;
    const bool queryChanged = state.query != lastState_.query;
    state.showsSlowLoading = showsSlowLoading_ && state.isSearching;
    holdCompactLook(state, lastState_);
    reserveLeavingNotice(state, lastState_);
    lastState_ = std::move(state);
    const QString accent = QString::fromStdString(modeTint(lastState_.mode).hexName());
    if (stepTraceEnabled() && !(lastState_.results == previousRowsForTrace_)) {
        previousRowsForTrace_ = lastState_.results;
        traceStep("rows " + std::to_string(lastState_.results.size()));
        connect(panel_.get(), &QQuickWindow::frameSwapped, this, [] { traceStep("rows-frame"); },
                Qt::SingleShotConnection);
    }
    rows_.update(lastState_.results, lastState_.selectedIndex, accent);
    // Every binding of the views reads `view`: a change that leaves it as
    // it was (the search starting behind rows that stay) re-evaluates none.
    if (QVariantMap view = panelPresentationMap(lastState_, localization_, darkAppearance_); view != view_) {
        view_ = std::move(view);
        Q_EMIT viewChanged();
    }
    // The rows are updated in place, so the list keeps its scroll: a new
    // query shows its selected row again.
    if (lastState_.selectedIndex != previousSelection || queryChanged) Q_EMIT scrollToRow(lastState_.selectedIndex);
    if (const auto ended = searchEndAnnouncement(wasSearching, lastState_.isSearching, lastState_.selectedResult());
        ended && isVisible()) {
        const std::string label = localization_.localizedInContext(kindLabelContext, ended->kindLabel);
        announce(QString::fromStdString(ended->name + (localization_.isEnglish() ? ", " : "，") + label));
    }
    if (isVisible()) {
        resize(!options_.reduceMotion);
        settledResize_.start();
    }
    // The typed query's search has ended: once its rows are drawn the
    // palette is quiet until the next key.
    if (lastState_.isSearching || lastState_.isSearchScheduled) {
        ++quietGeneration_;
        quietPending_ = false;
    } else if ((wasBusy || quietPending_) && isVisible()) {
        callWhenQuietAfterFrame();
    }
}

// options_.whenQuiet as a call of a new generation: dropped once a key, a
// showing or a later call has started another.
std::function<void()> SearchPanelController::quietCall() {
    const std::int64_t generation = ++quietGeneration_;
    return [this, generation] {
        if (generation != quietGeneration_) return;
        ++quietGeneration_;
        quietPending_ = false;
        options_.whenQuiet();
    };
}

void SearchPanelController::callWhenQuietAfterFrame() {
    if (!options_.whenQuiet) return;
    auto call = quietCall();
    quietPending_ = true;
    // At a later turn than the frame's: the swap is the end of the drawing.
    connect(panel_.get(), &QQuickWindow::frameSwapped, this, [this, call] { QTimer::singleShot(0, this, call); },
            Qt::SingleShotConnection);
    QTimer::singleShot(quietFrameBoundMilliseconds, this, call);
}

void SearchPanelController::callWhenQuietLater() {
    if (!options_.whenQuiet) return;
    quietPending_ = false;
    QTimer::singleShot(0, this, quietCall());
}

void SearchPanelController::resize(bool animated) {
    // The window keeps the largest height (SearchPanel.h); only a new width
    // (the interface language) resizes it, top edge fixed.
    const double width = paletteWidth(localization_.isEnglish());
    if (const auto frame = resizedPaletteFrame(toRect(panel_->geometry()), width, maximumPaletteHeight)) {
        panel_->setGeometry(int(frame->x), int(frame->y), int(std::lround(frame->width)), int(std::lround(frame->height)));
    }
    const double height = std::round(paletteHeight(lastState_));
    // Already moving there: starting again would stretch the motion and
    // redraw the panel for every extra step.
    if (animated && sizeAnimation_ && sizeAnimation_->endValue().toDouble() == height) return;
    if (sizeAnimation_) sizeAnimation_->stop();
    if (!animated || std::abs(panel_->panelHeight() - height) <= 0.5) {
        panel_->setPanelHeight(height);
        panel_->setShownHeight(int(height));
        return;
    }
    // Growing, the window's shape takes the end height at once; shrinking,
    // it follows at the end: two shape changes a motion, not one a step.
    panel_->setShownHeight(std::max(panel_->shownHeight(), int(height)));
    sizeAnimation_ = new QVariantAnimation(this);
    sizeAnimation_->setDuration(resizeMilliseconds);
    sizeAnimation_->setEasingCurve(QEasingCurve::OutCubic);
    sizeAnimation_->setStartValue(panel_->panelHeight());
    sizeAnimation_->setEndValue(height);
    connect(sizeAnimation_, &QVariantAnimation::valueChanged, panel_.get(),
            [panel = panel_.get()](const QVariant& value) { panel->setPanelHeight(std::round(value.toDouble())); });
    connect(sizeAnimation_, &QVariantAnimation::finished, panel_.get(),
            [panel = panel_.get(), height] { panel->setShownHeight(int(height)); });
    connect(sizeAnimation_, &QObject::destroyed, this, [this, animation = sizeAnimation_] {
        if (sizeAnimation_ == animation) sizeAnimation_ = nullptr;
    });
    sizeAnimation_->start(QAbstractAnimation::DeleteWhenStopped);
}

void SearchPanelController::place() {
    std::vector<PaletteScreen> screens;
    int primary = -1;
    const auto all = QGuiApplication::screens();
    for (int i = 0; i < all.size(); ++i) {
        screens.push_back({toRect(all[i]->geometry()), toRect(all[i]->availableGeometry())});
        if (all[i] == QGuiApplication::primaryScreen()) primary = i;
    }
    const QPoint pointer = QCursor::pos();
    const auto frame = palettePlacement(screens, primary, pointer.x(), pointer.y(), paletteWidth(localization_.isEnglish()),
                                        panel_->height());
    if (frame) panel_->setGeometry(int(frame->x), int(frame->y), int(frame->width), int(frame->height));
}

namespace {

// Wayland gives a client no say over its window's opacity (Qt's Wayland
// plugin warns and ignores it): there the palette fades its content.
bool fadesItsContent() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

// An X11 window's content reaches the screen only once the window manager
// has mapped it, a round of messages through the desktop; under Wayland
// (KWin through Xwayland) the desktop holds the window back until its
// content comes. Qt Quick's software renderer draws into the window's own
// buffer also while it is hidden: there the palette draws its frame before
// asking for the map, and the map's expose then only sends it. On a plain
// X server the expose draws the frame anyway, and a frame drawn ahead only
// lengthens the start.
bool drawsBeforeMapping(QQuickWindow& window) {
    const QSGRendererInterface* renderer = window.rendererInterface();
    const bool overWayland = qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
                             qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
    return overWayland && QGuiApplication::platformName() == QLatin1String("xcb") && renderer &&
           renderer->graphicsApi() == QSGRendererInterface::Software;
}

}  // namespace

QObject* SearchPanelController::fadeTarget() {
    if (fadesItsContent()) return panel_->contentItem();
    return panel_.get();
}

void SearchPanelController::setFade(double opacity) { fadeTarget()->setProperty("opacity", opacity); }

void SearchPanelController::show(SearchMode mode) {
    traceStep("show");
    if (stepTraceEnabled() && !isVisible()) {
        connect(panel_.get(), &QQuickWindow::frameSwapped, this, [] { traceStep("first-frame"); },
                Qt::SingleShotConnection);
        connect(panel_.get(), &QQuickWindow::afterRendering, this, [] { traceStep("first-drawn"); },
                Qt::SingleShotConnection);
    }
    ++hideGeneration_;
    // What was asked for a hide does not run on the way to this showing's frame.
    ++quietGeneration_;
    quietPending_ = false;
    hidingForFocusLoss_ = false;
    focusLossHide_.stop();
    preparePaletteModel(model_, mode, options_.frontProcessID ? options_.frontProcessID() : std::nullopt);
    // A notice's place kept from the last showing is not kept into this one.
    lastState_.notice.reset();
    lastState_.reservedNotice.reset();
    refresh();
    resize(false);
    place();
    setFade(options_.reduceMotion ? 1.0 : 0.0);
    if (!isVisible() && drawsBeforeMapping(*panel_)) (void)panel_->grabWindow();
    panel_->show();
    panel_->raise();
    panel_->requestActivate();
    traceStep("shown");
    if (!options_.reduceMotion) fadeTo(1.0, fadeInMilliseconds, nullptr);
    QTimer::singleShot(0, this, &SearchPanelController::queryFieldShown);
    if (preparesAhead_) {
        preparesAhead_ = false;
        connect(panel_.get(), &QQuickWindow::frameSwapped, this,
                [this] { QTimer::singleShot(0, this, &SearchPanelController::prepareAhead); }, Qt::SingleShotConnection);
    }
}

void SearchPanelController::prepare() {
    if (!preparesAhead_) return;
    preparesAhead_ = false;
    panel_->create();
    QTimer::singleShot(0, this, &SearchPanelController::prepareAhead);
}

void SearchPanelController::prepareAhead() {
    // Qt's Wayland plugin loads its GL buffer integration (the GL driver,
    // some 80 ms) the first time it shows a window, to learn whether it may
    // draw window frames, unless it was told it need not: loaded now, while
    // nothing waits, not on the first summon.
    if (fadesItsContent() && !qEnvironmentVariableIntValue("QT_WAYLAND_DISABLE_WINDOWDECORATION")) {
        QOpenGLContext::supportsThreadedOpenGL();
    }
    Q_EMIT prepareViews();
    // The icon theme's indexes, read on the icon loader's thread.
    fileIcons_->prepare();
    // One frame drawn while hidden: the window's buffer, the text's glyphs
    // and the scene's nodes are made now, not between a summon and its frame.
    if (!isVisible() && drawsBeforeMapping(*panel_)) (void)panel_->grabWindow();
}

void SearchPanelController::announce(const QString& text) {
    QQuickItem* root = panel_->rootObject();
    QQuickItem* notification = root ? root->findChild<QQuickItem*>("announcement") : nullptr;
    // Hidden, renamed and shown again: the appearance is what screen readers
    // speak, also when the same text is said twice.
    if (notification) notification->setVisible(false);
    announcement_ = text;
    Q_EMIT announcementChanged();
    if (notification && !text.isEmpty()) notification->setVisible(true);
}

void SearchPanelController::hide() {
    // A screenshot is taking it off the screen already.
    if (!isVisible() || orderingOutForCapture_) return;
    focusLossHide_.stop();
    quickLook_->close();
    if (options_.reduceMotion) {
        setFade(1.0);
        panel_->hide();
        model_.handlePanelDismissal();
        callWhenQuietLater();
        return;
    }
    const std::int64_t generation = ++hideGeneration_;
    hidingForFocusLoss_ = false;
    fadeTo(0.0, fadeOutMilliseconds, [this, generation] {
        if (generation != hideGeneration_) return;
        hidingForFocusLoss_ = false;
        panel_->hide();
        model_.handlePanelDismissal();
        callWhenQuietLater();
    });
}

void SearchPanelController::orderOutForCapture(std::function<void()> gone) {
    if (gone) goneForCapture_.push_back(std::move(gone));
    if (orderingOutForCapture_) return;
    quickLook_->close();
    if (!isVisible()) return goneForCapture();
    orderingOutForCapture_ = true;
    focusLossHide_.stop();
    hidingForFocusLoss_ = false;
    if (fade_) {
        fade_->stop();  // which deletes it
        fade_ = nullptr;
    }
    const std::int64_t generation = ++hideGeneration_;
    if (!fadesItsContent()) return hideForCapture(generation);
    // A frame of nothing, then the compositor's word that it shows it: Qt's
    // Wayland plugin holds the window's next update request until the
    // compositor's frame callback for that frame.
    auto shown = onlyOnce([this, generation] {
        if (generation != hideGeneration_) return goneForCapture();
        new WindowEventWait(
            panel_.get(), [](QEvent* event) { return event->type() == QEvent::UpdateRequest; },
            captureStepBoundMilliseconds, [this, generation] { hideForCapture(generation); });
        panel_->requestUpdate();
    });
    connect(panel_.get(), &QQuickWindow::frameSwapped, this, [shown] { QTimer::singleShot(0, shown); },
            Qt::SingleShotConnection);
    QTimer::singleShot(captureStepBoundMilliseconds, this, shown);
    setFade(0.0);
    panel_->update();
}

void SearchPanelController::hideForCapture(std::int64_t generation) {
    if (generation != hideGeneration_) return goneForCapture();
    panel_->hide();
    // Under Wayland nothing of it was on the screen any more.
    if (fadesItsContent()) return goneForCapture();
    auto unmapped = [this] { QTimer::singleShot(redrawUnderMilliseconds, this, &SearchPanelController::goneForCapture); };
    if (!panel_->isExposed()) return unmapped();
    QWindow* window = panel_.get();
    new WindowEventWait(
        window, [window](QEvent* event) { return event->type() == QEvent::Expose && !window->isExposed(); },
        captureStepBoundMilliseconds, unmapped);
}

void SearchPanelController::goneForCapture() {
    orderingOutForCapture_ = false;
    for (auto& gone : std::exchange(goneForCapture_, {})) gone();
}

void SearchPanelController::fadeTo(double opacity, int milliseconds, std::function<void()> done) {
    if (fade_) fade_->stop();
    fade_ = new QPropertyAnimation(fadeTarget(), "opacity", this);
    fade_->setDuration(milliseconds);
    fade_->setEndValue(opacity);
    QPropertyAnimation* animation = fade_;
    connect(animation, &QPropertyAnimation::finished, this, [this, animation, done = std::move(done)] {
        if (fade_ == animation) fade_ = nullptr;
        if (done) QTimer::singleShot(0, this, done);
    });
    fade_->start(QAbstractAnimation::DeleteWhenStopped);
}

void SearchPanelController::focusWindowChanged(QWindow* window) {
    if (window == panel_.get()) {
        if (std::exchange(popupHasKeyboard_, false)) Q_EMIT keyboardBackFromPopup();
        // The keyboard is back before the palette is gone: it stays. The
        // display may report the focus the palette lost when it was last
        // hidden only after it is shown again, just before the focus it
        // now has: without this, the palette would go while the user types.
        focusLossHide_.stop();
        if (hidingForFocusLoss_ && isVisible()) {
            hidingForFocusLoss_ = false;
            ++hideGeneration_;
            fadeTo(1.0, fadeInMilliseconds, nullptr);
        }
        return;
    }
    if (!isVisible()) return;
    // The preview's own window keeps the palette, and so does the desktop's
    // previewer, a program of its own that takes the keyboard as it shows
    // the file, and a popup of the palette in a window of its own (the web
    // engine menu). Any other window (a click on another program) takes the
    // palette away, and the built-in preview with it.
    if (window && window->transientParent() == panel_.get()) popupHasKeyboard_ = true;
    if ((window && (window == quickLook_->previewWindow() || window->transientParent() == panel_.get())) ||
        quickLook_->isShowingInDesktopPreviewer()) {
        focusLossHide_.stop();
        return;
    }
    if (options_.reduceMotion) {
        // No fade-out to take back: the hide waits a moment instead.
        focusLossHide_.start();
        return;
    }
    hide();
    hidingForFocusLoss_ = isVisible();
}

bool SearchPanelController::handleKey(QKeyEvent* event, bool fromPreview) {
    // A popup of the palette that lives in the window's overlay, outside
    // the view's own items: while it has the keyboard, the keys are its own
    // (Escape closes it, the arrows move in it).
    if (!fromPreview) {
        const QQuickItem* root = panel_->rootObject();
        const QQuickItem* focused = panel_->activeFocusItem();
        if (root && focused && focused != root && focused != panel_->contentItem() && !root->isAncestorOf(focused)) {
            return false;
        }
    }
    PaletteKey key = paletteKeyFromQt(event->key(), event->modifiers(), event->isAutoRepeat());
    key.target = fromPreview ? PaletteKey::Target::preview : PaletteKey::Target::palette;
    QQuickItem* field = panel_->rootObject() ? panel_->rootObject()->findChild<QQuickItem*>("queryField") : nullptr;
    key.queryFieldFocused = field && field->hasActiveFocus();
    key.isComposing = field && field->property("inputMethodComposing").toBool();
    key.queryFieldSelectionEmpty = !field || field->property("selectedText").toString().isEmpty();
    const KeyRoute route = routeKey(key, currentState());
    run(route);
    return route.consumed;
}

void SearchPanelController::closePreviewAndRefocus() {
    quickLook_->close();
    panel_->raise();
    panel_->requestActivate();
    model_.requestFocus();
}

// A press on the palette while the preview is up (a click outside the
// preview) closes the preview; the press then acts on the palette as usual.
bool SearchPanelController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == panel_.get() && event->type() == QEvent::MouseButtonPress && quickLook_->isShowing()) {
        closePreviewAndRefocus();
    }
    // A press on the palette while a popup of its own window (the web
    // engine menu) has the keyboard takes the keyboard back, which closes
    // the popup.
    if (watched == panel_.get() && event->type() == QEvent::MouseButtonPress) {
        const QWindow* focused = QGuiApplication::focusWindow();
        if (focused && focused != panel_.get() && focused->transientParent() == panel_.get()) panel_->requestActivate();
    }
    return QObject::eventFilter(watched, event);
}

void SearchPanelController::run(const KeyRoute& route) {
    switch (route.command) {
    case KeyCommand::none: break;
    case KeyCommand::closePreviewAndRefocus: closePreviewAndRefocus(); break;
    case KeyCommand::closeActions: model_.closeActions(); break;
    case KeyCommand::focusBanner: model_.requestBannerFocus(); break;
    case KeyCommand::cycleModeForward:
    case KeyCommand::cycleModeBackward:
        model_.switchMode(cycled(lastState_.mode, route.command == KeyCommand::cycleModeBackward));
        model_.requestFocus();
        break;
    case KeyCommand::openFileDetailsTarget: model_.openFileDetailsTarget(); break;
    case KeyCommand::closeFileDetails: model_.closeFileDetails(); break;
    case KeyCommand::moveSelectionUp: model_.moveSelection(-1); break;
    case KeyCommand::moveSelectionDown: model_.moveSelection(1); break;
    case KeyCommand::hidePalette: hide(); break;
    case KeyCommand::switchMode: model_.switchMode(route.mode); break;
    case KeyCommand::setResultFilter: model_.setLocalResultFilter(route.filter); break;
    case KeyCommand::togglePreview: model_.requestPreviewOfSelection(); break;
    case KeyCommand::quitApplication:
        if (options_.quit) options_.quit();
        break;
    case KeyCommand::showFileDetails: model_.showFileDetailsOfSelection(); break;
    case KeyCommand::toggleActions: model_.toggleActionsForSelection(); break;
    case KeyCommand::copyCalculationResult: model_.copyCalculationResult(); break;
    case KeyCommand::revealSelection: model_.revealSelection(); break;
    case KeyCommand::confirmIntentPlan: model_.confirmIntentPlan(); break;
    case KeyCommand::requestCloudSemanticEnhancement: model_.requestCloudSemanticEnhancement(); break;
    case KeyCommand::searchOriginalLocalText: model_.searchOriginalLocalText(); break;
    case KeyCommand::openSettings: model_.openSettings(); break;
    }
}

void SearchPanelController::setQuery(const QString& text) {
    traceStep("query");
    model_.setQuery(text.toStdString());
}
void SearchPanelController::submit() { model_.submit(); }

void SearchPanelController::switchMode(int position) {
    if (position >= 0 && position < int(allSearchModes.size())) model_.switchMode(allSearchModes[std::size_t(position)]);
    Q_EMIT focusQueryField();
}

void SearchPanelController::selectRow(int index) { model_.moveSelection(index - lastState_.selectedIndex); }

void SearchPanelController::activateRow(int index) {
    if (index >= 0 && index < int(lastState_.results.size())) model_.activate(std::size_t(index));
}

void SearchPanelController::showActionsForRow(int index) {
    if (index >= 0 && index < int(lastState_.results.size())) model_.showActions(std::size_t(index));
}

void SearchPanelController::setResultFilter(int position) {
    if (position >= 0 && position < int(allLocalResultFilters.size())) {
        model_.setLocalResultFilter(allLocalResultFilters[std::size_t(position)]);
    }
    Q_EMIT focusQueryField();
}

void SearchPanelController::copyCalculationResult() { model_.copyCalculationResult(); }

void SearchPanelController::stop() {
    if (lastState_.mode == SearchMode::ai && (lastState_.aiStreamPhase == AIStreamPhase::connecting ||
                                               lastState_.aiStreamPhase == AIStreamPhase::streaming)) {
        model_.stopAIResponse();
    } else {
        model_.stopCloudSemanticEnhancement();
    }
}

void SearchPanelController::diagnose() { model_.diagnoseCurrentQuery(); }

void SearchPanelController::performDiagnosticAction(int action) {
    if (action >= 0 && action <= static_cast<int>(DiagnosticSafeAction::recheck)) {
        model_.performDiagnosticSafeAction(static_cast<DiagnosticSafeAction>(action));
    }
}

void SearchPanelController::closeDiagnosticReport() {
    model_.closeDiagnosticReport();
    Q_EMIT focusQueryField();
}
void SearchPanelController::openSettings() { model_.openSettings(); }
void SearchPanelController::requestScreenshot() { model_.requestScreenshot(); }
void SearchPanelController::setBannerFocused(bool focused) { model_.setBannerFocused(focused); }

}  // namespace tavrin
