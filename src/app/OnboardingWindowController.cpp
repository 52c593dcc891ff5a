/*
 * Runs the first-run steps in a QQuickView that is built on the first request and then only hidden
 * and shown again. The constructor ties the key recorder to the hot key store both ways: a
 * captured key goes to the store, and a change in the store comes back to the recorder. The QML
 * reaches the flow, the store and this object as context properties, and completing the flow comes
 * back through close().
 */
#include "app/OnboardingWindowController.h"

#include "app/HotKeyRecorderItem.h"
#include "app/LocalizationBridge.h"
#include "ui/bridge/PropertyMapBridge.h"

#include <QApplication>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickView>
#include <QScreen>

namespace tavrin {

OnboardingWindowController::OnboardingWindowController(HotKeySettingsStore& hotKeyStore, AppLocalization& localization,
                                                       platform::Preferences& defaults,
                                                       std::function<void()> onComplete)
    : hotKeyStore_(hotKeyStore),
      localization_(localization),
      flow_(defaults, [this] { close(); }, std::move(onComplete)) {
    // The subscription below reports later changes, so the key already set is handed over here.
    recorder_.setConfiguration(hotKeyStore_.configuration());
    recorder_.onCapture = [this](const HotKeyConfiguration& c) { return hotKeyStore_.apply(c); };
    recorder_.onInvalid = [this](const std::string& sentence) { hotKeyStore_.setStatus(sentence, true); };
    recorder_.beep = [] { QApplication::beep(); };
    keySubscription_ = hotKeyStore_.configurationObservable().onDidChange(
        [this] { recorder_.setConfiguration(hotKeyStore_.configuration()); });
}

// Most starts never show this window: its views are loaded the first time
// it is asked for, not on the way to the palette.
QQuickView& OnboardingWindowController::window() {
    if (window_) return *window_;
    qmlRegisterType<HotKeyRecorderItem>("Lomantis", 1, 0, "HotKeyRecorderItem");
    // The context does not own these bridges. They are declared before window_, so the view that
    // uses them is destroyed first.
    l10n_ = std::make_unique<LocalizationBridge>(localization_);
    flowBridge_ = std::make_unique<PropertyMapBridge>(flow_.properties());
    hotKeyBridge_ = std::make_unique<PropertyMapBridge>(hotKeyStore_.properties());
    window_ = std::make_unique<QQuickView>();
    QQmlContext* context = window_->rootContext();
    // Set before setSource(), since the QML evaluates its bindings while it loads.
    context->setContextProperty("L", l10n_.get());
    context->setContextProperty("flow", flowBridge_.get());
    context->setContextProperty("hotKey", hotKeyBridge_.get());
    context->setContextProperty("onboarding", this);
    window_->setResizeMode(QQuickView::SizeRootObjectToView);
    window_->setFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    window_->setMinimumSize({560, 528});
    window_->setMaximumSize({560, 528});
    window_->resize(560, 528);
    window_->setSource(QUrl("qrc:/lomantis/app/Onboarding.qml"));
    // The root object is null when the QML failed to load; the recorder then stays unattached and
    // the window is still returned.
    if (auto* item = window_->rootObject() ? window_->rootObject()->findChild<HotKeyRecorderItem*>("hotKeyRecorder")
                                           : nullptr) {
        item->attach(recorder_, localization_);
    }
    languageSubscription_ = localization_.onLanguageChange([this] { retitle(); });
    retitle();
    return *window_;
}

// Defined here because the header only forward-declares the bridges and the view, and unique_ptr
// needs their full types to delete them.
OnboardingWindowController::~OnboardingWindowController() = default;

void OnboardingWindowController::retitle() {
    window_->setTitle(QString::fromStdString(localization_.localized("欢迎使用 Lomantis 岚衡")));
}

void OnboardingWindowController::present() {
    QQuickView& view = window();
    if (QScreen* screen = window_->screen() ?: QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // On an available area of 1920 × 1040 at the origin the centre is (959, 519), so the
        // window goes to (679, 255).
        window_->setPosition(area.center() - QPoint(window_->width() / 2, window_->height() / 2));
    }
    view.show();
    view.raise();
    view.requestActivate();
}

void OnboardingWindowController::close() {
    if (window_) window_->hide();
}

bool OnboardingWindowController::takesPaletteHotKey() {
    // False leaves the press to the caller; true means it was used up to move from step 0 to step
    // 1.
    if (!window_ || !window_->isVisible() || flow_.step() != 0) return false;
    flow_.next();
    return true;
}

QString OnboardingWindowController::stepDotsLabel(int step) const {
    return QString::fromStdString(OnboardingFlow::stepDotsLabel(localization_, step));
}

}  // namespace tavrin
