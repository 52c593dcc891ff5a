/*
 * Builds one QQuickView for the settings, hands its QML the page objects, bridges and this
 * controller as context properties, and keeps the window in step with the search model. A choice
 * in the sidebar makes a round trip: selectSection writes the model's settingsSection, the
 * subscription made in observe calls sectionDidChange, which tells the two pages involved, and
 * refresh rebuilds the view value that QML reads. Requests made elsewhere through the model arrive
 * by the same subscriptions. The pages must exist before observe subscribes, and the context must
 * be filled before the QML is loaded.
 */
#include "app/SettingsWindowController.h"

#include "app/HotKeyRecorderItem.h"
#include "app/LocalizationBridge.h"
#include "core/i18n/AppLocalization.h"
#include "model/SearchAppModel.h"
#include "panel/IconImageProvider.h"
#include "settings/AIPageModel.h"
#include "settings/AIUnderstandingPageModel.h"
#include "settings/AboutPageModel.h"
#include "settings/DiagnosticsPageModel.h"
#include "settings/GeneralPageModel.h"
#include "settings/HotKeySettingsStore.h"
#include "settings/PrivacyPageModel.h"
#include "settings/SearchPageModel.h"
#include "settings/SettingsNavigation.h"
#include "settings/ShortcutsPageModel.h"
#include "settings/WebPageModel.h"
#include "ui/bridge/PropertyMapBridge.h"

#include <nlohmann/json.hpp>

#include <utility>

#include <QApplication>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QUrl>

namespace tavrin {

SettingsWindowController::SettingsWindowController(Parts parts)
    : parts_(std::move(parts)),
      l10n_(std::make_unique<LocalizationBridge>(parts_.localization)),
      modelBridge_(std::make_unique<PropertyMapBridge>(parts_.model.properties())),
      window_(std::make_unique<QQuickView>()) {
    qmlRegisterType<HotKeyRecorderItem>("Lomantis", 1, 0, "HotKeyRecorderItem");
    // The store is captured by reference and called on later key captures, so it has to outlive
    // this controller. What apply returns goes straight back to the recorder as the answer to the
    // capture.
    const auto wire = [](HotKeyRecorder& recorder, HotKeySettingsStore& store) {
        recorder.setConfiguration(store.configuration());
        recorder.onCapture = [&store](const HotKeyConfiguration& c) { return store.apply(c); };
        recorder.onInvalid = [&store](const std::string& sentence) { store.setStatus(sentence, true); };
        recorder.beep = [] { QApplication::beep(); };
    };
    wire(paletteRecorder_, parts_.paletteKey);
    wire(screenshotRecorder_, parts_.screenshotKey);
    // Without this optional store the recorder stays unwired, and the same test further down keeps
    // it from being attached to its QML item.
    if (parts_.selectionAIKey) wire(selectionAIRecorder_, *parts_.selectionAIKey);
    // The callbacks set up by observe reach into pages_, so the pages come first. The refresh
    // afterwards fills view_ before any QML reads it.
    makePages();
    observe();
    refresh();

    // The engine takes ownership of the image provider, which is why it is a bare new with no
    // matching delete.
    window_->engine()->addImageProvider(IconImageProvider::providerId, new IconImageProvider());
    // Context properties are set before setSource so that the bindings find these names on their
    // first evaluation. The context does not own the objects; they stay with this controller.
    QQmlContext* context = window_->rootContext();
    context->setContextProperty("L", l10n_.get());
    context->setContextProperty("model", modelBridge_.get());
    context->setContextProperty("settings", this);
    context->setContextProperty("generalPage", pages_.general.get());
    context->setContextProperty("searchPage", pages_.search.get());
    context->setContextProperty("shortcutsPage", pages_.shortcuts.get());
    context->setContextProperty("diagnosticsPage", pages_.diagnostics.get());
    context->setContextProperty("webPage", pages_.web.get());
    context->setContextProperty("aiPage", pages_.ai.get());
    context->setContextProperty("understandingPage", pages_.understanding.get());
    context->setContextProperty("privacyPage", pages_.privacy.get());
    context->setContextProperty("aboutPage", pages_.about.get());
    window_->setResizeMode(QQuickView::SizeRootObjectToView);
    window_->setFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    // Equal minimum and maximum sizes are what fix the window at 780 × 560; the root item then
    // follows the view's size through SizeRootObjectToView.
    window_->setMinimumSize({780, 560});
    window_->setMaximumSize({780, 560});
    window_->resize(780, 560);
    window_->setSource(QUrl("qrc:/lomantis/settings/Settings.qml"));
    // The root object is null when the QML failed to load. The recorder items are looked up by
    // their objectName at any depth, so renaming one in the QML silently leaves its recorder
    // unattached.
    if (QQuickItem* root = window_->rootObject()) {
        if (auto* item = root->findChild<HotKeyRecorderItem*>("paletteRecorder")) {
            item->attach(paletteRecorder_, parts_.localization);
        }
        if (auto* item = root->findChild<HotKeyRecorderItem*>("screenshotRecorder")) {
            item->attach(screenshotRecorder_, parts_.localization);
        }
        if (auto* item = root->findChild<HotKeyRecorderItem*>("selectionAIRecorder"); item && parts_.selectionAIKey) {
            item->attach(selectionAIRecorder_, parts_.localization);
        }
    }
    retitle();
    // Serves a request raised before this window existed: the subscription reports later changes
    // only, and the sheet can be found only once the QML is loaded.
    openRequestedSheet();
    // Covers hiding by any route, whether the title bar or close(). The web page is told here as
    // well because showing or hiding the window changes no section, so sectionDidChange would not
    // run.
    QObject::connect(window_.get(), &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible && parts_.stopConnectionTest) parts_.stopConnectionTest();
        if (shownSection_ == SettingsSection::web) visible ? pages_.web->shown() : pages_.web->hidden();
    });
    // A minimised window still counts as visible to Qt, so visibleChanged does not report it and
    // the state needs its own handler.
    QObject::connect(window_.get(), &QWindow::windowStateChanged, this, [this](Qt::WindowState state) {
        if (state == Qt::WindowMinimized && parts_.stopConnectionTest) parts_.stopConnectionTest();
    });
}

// Defined here because the header only forward-declares most of the types held by unique_ptr, and
// deleting them needs the full types. Members go in reverse order of declaration, so the window
// and its QML are destroyed before the bridges, recorders and pages they refer to.
SettingsWindowController::~SettingsWindowController() = default;

// Builds all nine pages even when optional parts are null; the null pointers are passed on as they
// are. This is why page() can give an object for each named section, the AI ones included.
void SettingsWindowController::makePages() {
    AppLocalization& l10n = parts_.localization;
    pages_.general = std::make_unique<settings::GeneralPageModel>(settings::GeneralPageModel::Parts{
        .localization = l10n,
        .paletteKey = parts_.paletteKey,
        .screenshotKey = parts_.screenshotKey,
        .launchAtLogin = parts_.launchAtLogin,
        .showOnboarding = parts_.showOnboarding,
        .quit = parts_.quit,
        .selectionAIKey = parts_.selectionAIKey,
        .desktopShortcut = parts_.desktopShortcut,
        .screenshotFlow = parts_.screenshotFlow,
    });
    pages_.search = std::make_unique<settings::SearchPageModel>(l10n, parts_.scopes);
    pages_.shortcuts = std::make_unique<settings::ShortcutsPageModel>(l10n, parts_.model);
    pages_.diagnostics = std::make_unique<settings::DiagnosticsPageModel>(l10n, parts_.model);
    pages_.web = std::make_unique<settings::WebPageModel>(l10n, parts_.model, parts_.bookmarks, parts_.fileChooser);
    pages_.ai = std::make_unique<settings::AIPageModel>(l10n, parts_.model, parts_.ai, parts_.mainExecutor);
    pages_.understanding = std::make_unique<settings::AIUnderstandingPageModel>(l10n, parts_.ai);
    pages_.privacy = std::make_unique<settings::PrivacyPageModel>(settings::PrivacyPageModel::Parts{
        .localization = l10n,
        .model = parts_.model,
        .localHistory = parts_.localHistory,
        .calculationHistory = parts_.calculationHistory,
        .ai = parts_.ai,
        .mainExecutor = parts_.mainExecutor,
    });
    pages_.about = std::make_unique<settings::AboutPageModel>(settings::AboutPageModel::Parts{
        .localization = l10n,
        .pasteboard = parts_.pasteboard,
        .version = parts_.version,
        .build = parts_.build,
        .copyright = parts_.copyright,
        .openURL = parts_.openURL,
    });
}

void SettingsWindowController::observe() {
    auto& s = parts_.model.state();
    subscriptions_.push_back(parts_.localization.onLanguageChange([this] {
        retitle();
        refresh();
    }));
    // Recorded before subscribing, so that the first change is compared with the section really on
    // show. That can differ from the model's raw value, since shownSection also takes into account
    // whether there is an AI store.
    shownSection_ = settings::shownSection(s.settingsSection.get(), parts_.ai != nullptr);
    subscriptions_.push_back(s.settingsSection.onDidChange([this] { sectionDidChange(); }));
    subscriptions_.push_back(s.isCalculationHistoryRequested.onDidChange([this] { openRequestedSheet(); }));
    // Brings a key changed outside the recorder back into it. The whole configuration is read
    // again whichever property changed, so the name passed in is ignored.
    subscriptions_.push_back(parts_.paletteKey.properties().onChanged(
        [this](const std::string&) { paletteRecorder_.setConfiguration(parts_.paletteKey.configuration()); }));
    subscriptions_.push_back(parts_.screenshotKey.properties().onChanged(
        [this](const std::string&) { screenshotRecorder_.setConfiguration(parts_.screenshotKey.configuration()); }));
    if (HotKeySettingsStore* key = parts_.selectionAIKey) {
        // The pointer is captured by value after the null test, so the callback does not have to
        // repeat it.
        subscriptions_.push_back(key->properties().onChanged(
            [this, key](const std::string&) { selectionAIRecorder_.setConfiguration(key->configuration()); }));
    }
}

settings::SettingsPageModel* SettingsWindowController::page(SettingsSection section) const {
    switch (section) {
    case SettingsSection::general: return pages_.general.get();
    case SettingsSection::search: return pages_.search.get();
    case SettingsSection::shortcuts: return pages_.shortcuts.get();
    case SettingsSection::diagnostics: return pages_.diagnostics.get();
    case SettingsSection::web: return pages_.web.get();
    case SettingsSection::ai: return pages_.ai.get();
    case SettingsSection::aiUnderstanding: return pages_.understanding.get();
    case SettingsSection::privacy: return pages_.privacy.get();
    case SettingsSection::about: return pages_.about.get();
    }
    // Reached only for a value outside the named sections. sectionDidChange uses the result
    // without a null check, so a new section needs its own case above.
    return nullptr;
}

// Leaving a page tells it (the web page cancels its reads, the editors
// start over); leaving the AI page also stops a running connection test,
// as closing the window does. The page shown is brought up to date.
void SettingsWindowController::sectionDidChange() {
    const SettingsSection shown = settings::shownSection(parts_.model.state().settingsSection.get(), parts_.ai != nullptr);
    // shownSection_ already holds the new section when the pages are called. Going from ai to web,
    // previous is ai and shown is web: the test is stopped, the AI page gets hidden(), then the
    // web page gets shown().
    const SettingsSection previous = std::exchange(shownSection_, shown);
    if (previous != shown) {
        if (previous == SettingsSection::ai && parts_.stopConnectionTest) parts_.stopConnectionTest();
        page(previous)->hidden();
        page(shown)->shown();
    }
    // Runs even when the shown section stayed the same, because the sidebar's selection is
    // computed from the model's raw value, which did change.
    refresh();
}

// The window's own values: the shown section and the sidebar.
void SettingsWindowController::refresh() {
    using nlohmann::json;
    AppLocalization& l10n = parts_.localization;
    const SettingsSection selected = parts_.model.state().settingsSection.get();
    const bool hasAI = parts_.ai != nullptr;
    json sidebar = json::array();
    for (const auto& row : settings::sidebarRows(selected, hasAI)) {
        sidebar.push_back({{"section", std::string(toString(row.section))},
                           {"title", l10n.localized(row.title)},
                           {"symbol", row.symbol},
                           {"selected", row.selected}});
    }
    // The section given to QML is the resolved one, while the rows above were built from the raw
    // selection.
    const json view = {{"section", std::string(toString(settings::shownSection(selected, hasAI)))},
                       {"sidebar", std::move(sidebar)}};
    // Naming the JSON alternative outright keeps the choice from resting on implicit conversions.
    // The new value is stored before the signal, as QML reads the property again in response to
    // it.
    view_ = PropertyMapBridge::toVariant(PropertyValue(std::in_place_type<nlohmann::json>, view));
    Q_EMIT viewChanged();
}

void SettingsWindowController::retitle() {
    window_->setTitle(QString::fromStdString(parts_.localization.localized("岚衡设置")));
}

void SettingsWindowController::setDarkAppearance(bool dark) {
    // An unchanged value emits nothing, so bindings on dark are not evaluated for no reason.
    if (dark_ == dark) return;
    dark_ = dark;
    Q_EMIT darkChanged();
}

void SettingsWindowController::present() {
    // Falls back to the primary screen, and leaves the position alone if there is none. For an
    // available area of 1920 × 1040 at the origin the centre is (959, 519), and taking off half of
    // 780 × 560 puts the corner at (569, 239).
    if (QScreen* screen = window_->screen() ?: QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window_->setPosition(area.center() - QPoint(window_->width() / 2, window_->height() / 2));
    }
    // show() alone would leave a minimised window down, since it already counts as visible;
    // clearing the state restores it.
    if (window_->windowState() & Qt::WindowMinimized) window_->setWindowState(Qt::WindowNoState);
    window_->show();
    window_->raise();
    window_->requestActivate();
}

// Hiding fires visibleChanged, so the handler from the constructor does the rest of the closing
// work.
void SettingsWindowController::close() { window_->hide(); }

void SettingsWindowController::openRequestedSheet() {
    Observable<bool>& requested = parts_.model.state().isCalculationHistoryRequested;
    // Without a root object the request stays set, so it is not lost before the QML is there.
    if (!requested.get() || !window_->rootObject()) return;
    // Cleared before the sheet opens. The change calls this method again through the subscription,
    // and that inner call returns at the test above.
    requested.set(false);
    if (QObject* sheet = window_->rootObject()->findChild<QObject*>("calculationSheet")) {
        QMetaObject::invokeMethod(sheet, "open");
    }
}

void SettingsWindowController::selectSection(const QString& name) {
    // A name that matches no section is ignored. Otherwise only the model is written, and the
    // window follows through its subscription.
    if (auto section = settings::sectionFromString(name.toStdString())) {
        parts_.model.state().settingsSection.set(*section);
    }
}

}  // namespace tavrin
