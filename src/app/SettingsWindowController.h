#pragma once
// The settings window: one Qt Quick window of 780 × 560, titled "岚衡设置"
// in the interface language (re-titled on every change), not resizable;
// closing it only hides it, and presenting it again raises the same window
// on the page it showed last. Built once, on the first request. Closing
// or minimising it stops a running AI connection test, as leaving the AI
// page does; the pages are told when they are shown and left.
//
// The window only chooses what is shown: each page's values and
// operations are the page's own object (src/settings/*PageModel), which
// its QML reads under the page's name (`generalPage`, `searchPage`,
// `shortcutsPage`, `diagnosticsPage`, `webPage`, `aiPage`,
// `understandingPage`, `privacyPage`, `aboutPage`) and which follows only
// the stores that page shows. `settings` is this controller (the section,
// the sidebar and the appearance), `model` the search model's properties,
// `L` the localisation. The sidebar writes the model's `settingsSection`;
// every other writer (the palette, the tray, the model's actions) goes
// through the model. Main thread only.

#include "app/HotKeyRecorder.h"
#include "app/WindowPresenting.h"
#include "core/observation/Subscription.h"
#include "model/shell/SettingsSection.h"
#include "settings/GeneralPageModel.h"

#include <QObject>
#include <QVariant>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QQuickView;

namespace tavrin {

class AIConfigurationStore;
class AppLocalization;
class BrowserBookmarkLibraryStore;
class CalculationHistoryStore;
class Executor;
class HotKeySettingsStore;
class LaunchAtLoginStore;
class LocalSearchHistoryStore;
class LocalizationBridge;
class PropertyMapBridge;
class PropertyRegistry;
class SearchAppModel;
class SearchScopeStore;
namespace platform {
class FileChooser;
class Pasteboard;
}  // namespace platform
namespace settings {
class AIPageModel;
class AIUnderstandingPageModel;
class AboutPageModel;
class DiagnosticsPageModel;
class GeneralPageModel;
class PrivacyPageModel;
class SearchPageModel;
class SettingsPageModel;
class ShortcutsPageModel;
class WebPageModel;
}  // namespace settings

class SettingsWindowController final : public QObject, public WindowPresenting {
    Q_OBJECT
    Q_PROPERTY(QVariant view READ view NOTIFY viewChanged)
    Q_PROPERTY(bool dark READ dark NOTIFY darkChanged)
public:
    struct Parts {
        SearchAppModel& model;
        SearchScopeStore& scopes;
        HotKeySettingsStore& paletteKey;
        HotKeySettingsStore& screenshotKey;
        LaunchAtLoginStore& launchAtLogin;
        AppLocalization& localization;
        platform::Pasteboard& pasteboard;
        // The version and build the About page shows.
        std::string version;
        std::string build;
        std::string copyright;
        std::function<void()> showOnboarding;
        std::function<void()> quit;
        std::function<void(const std::string& url)> openURL;
        // Runs whenever the window is closed or minimised: stops a running
        // AI connection test, so no further request of it goes out.
        std::function<void()> stopConnectionTest;
        // The AI connection page's store and the executor its keyring
        // operations run from; without them the page is not offered.
        AIConfigurationStore* ai = nullptr;
        Executor* mainExecutor = nullptr;
        // The bookmark library and the open dialog of its import sections
        // on the web page; without them the sections are not offered.
        BrowserBookmarkLibraryStore* bookmarks = nullptr;
        platform::FileChooser* fileChooser = nullptr;
        // The two encrypted histories of the privacy page; without them
        // their sections are not offered.
        LocalSearchHistoryStore* localHistory = nullptr;
        CalculationHistoryStore* calculationHistory = nullptr;
        // The optional key that asks the AI about the selected text; without
        // it the General page does not offer one.
        HotKeySettingsStore* selectionAIKey = nullptr;
        // The palette key as a desktop shortcut (GNOME without a shortcut
        // portal); the General page offers its switch only with it.
        PropertyRegistry* desktopShortcut = nullptr;
        // What the screenshot key shows, for the General page's help.
        settings::GeneralPageModel::ScreenshotFlow screenshotFlow = settings::GeneralPageModel::ScreenshotFlow::overlay;
    };

    // One object per page, built with the window.
    struct Pages {
        std::unique_ptr<settings::GeneralPageModel> general;
        std::unique_ptr<settings::SearchPageModel> search;
        std::unique_ptr<settings::ShortcutsPageModel> shortcuts;
        std::unique_ptr<settings::DiagnosticsPageModel> diagnostics;
        std::unique_ptr<settings::WebPageModel> web;
        std::unique_ptr<settings::AIPageModel> ai;
        std::unique_ptr<settings::AIUnderstandingPageModel> understanding;
        std::unique_ptr<settings::PrivacyPageModel> privacy;
        std::unique_ptr<settings::AboutPageModel> about;
    };

    explicit SettingsWindowController(Parts parts);
    ~SettingsWindowController() override;

    void present() override;
    void close() override;
    QQuickView& window() { return *window_; }
    const Pages& pages() const { return pages_; }

    // The shown section and the sidebar's rows.
    QVariant view() const { return view_; }
    bool dark() const { return dark_; }
    void setDarkAppearance(bool dark);

    Q_INVOKABLE void selectSection(const QString& name);

Q_SIGNALS:
    void viewChanged();
    void darkChanged();

private:
    void makePages();
    void observe();
    void refresh();
    void retitle();
    // The page object of a section.
    settings::SettingsPageModel* page(SettingsSection section) const;
    void sectionDidChange();
    // Opens the calculation history's sheet when the palette asked for it.
    void openRequestedSheet();

    Parts parts_;
    Pages pages_;
    HotKeyRecorder paletteRecorder_;
    HotKeyRecorder screenshotRecorder_;
    HotKeyRecorder selectionAIRecorder_;
    std::unique_ptr<LocalizationBridge> l10n_;
    std::unique_ptr<PropertyMapBridge> modelBridge_;
    std::unique_ptr<QQuickView> window_;
    std::vector<Subscription> subscriptions_;
    QVariant view_;
    bool dark_ = false;
    SettingsSection shownSection_ = SettingsSection::general;
};

}  // namespace tavrin
