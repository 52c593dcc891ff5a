#pragma once
// The settings window: one Qt Quick window of 780 × 560, titled "岚衡设置"
// in the interface language (re-titled on every change), not resizable;
// closing it only hides it, and presenting it again raises the same window
// on the page it showed last. Built once, on the first request. Closing
// or minimising it stops a running AI connection test; hiding the web page
// (or the window on it) cancels a bookmark read that can still be cancelled.
//
// QML (Settings.qml and its pages) draws what the presenters of
// src/settings decide and what the stores publish: `settings` is this
// controller (the page values in `view`, the actions as invokable
// methods), `model` the search model's properties, `paletteKey`,
// `screenshotKey` and `launch` the shell's stores, `L` the localisation.
// The sidebar writes the model's `settingsSection`; every other writer
// (the palette, the tray, the model's actions) goes through the model.
// Main thread only.

#include "app/HotKeyRecorder.h"
#include "app/WindowPresenting.h"
#include "core/async/Task.h"
#include "core/observation/PropertyRegistry.h"
#include "core/observation/Subscription.h"
#include "model/shell/SettingsSection.h"

#include <QObject>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class QQuickView;

namespace tavrin {

class AIConfigurationStore;
class AppLocalization;
class BrowserBookmarkLibraryStore;
class CalculationHistoryStore;
class LocalSearchHistoryStore;
class Executor;
class HotKeySettingsStore;
class LaunchAtLoginStore;
class LocalizationBridge;
class PropertyMapBridge;
class SearchAppModel;
class SearchScopeStore;
namespace platform {
class FileChooser;
class Pasteboard;
}
namespace settings {
class ApplicationPurposeTable;
class BookmarkImportPage;
class SnippetEditor;
class WebEngineEditor;
class WebsiteShortcutEditor;
}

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
        // The palette key as a desktop shortcut (GNOME without a shortcut
        // portal); the General page offers its switch only with it.
        PropertyRegistry* desktopShortcut = nullptr;
    };

    explicit SettingsWindowController(Parts parts);
    ~SettingsWindowController() override;

    void present() override;
    void close() override;
    QQuickView& window() { return *window_; }

    QVariant view() const { return view_; }
    bool dark() const { return dark_; }
    void setDarkAppearance(bool dark);

    // Navigation and General.
    Q_INVOKABLE void selectSection(const QString& name);
    Q_INVOKABLE void setLanguage(const QString& raw);
    Q_INVOKABLE void setLaunchAtLogin(bool enabled);
    Q_INVOKABLE void useOptionSpace();
    Q_INVOKABLE void useDefaultScreenshotKey();
    Q_INVOKABLE void showOnboarding();
    Q_INVOKABLE void quit();
    // About.
    Q_INVOKABLE void copyVersionInformation();
    Q_INVOKABLE void sendFeedback();
    // Search scopes.
    Q_INVOKABLE void setIncludeRecentlyUsedItems(bool include);
    Q_INVOKABLE void chooseFolder(bool excluded);
    Q_INVOKABLE void removeFolder(const QString& id, bool excluded);
    // Diagnostics and the report.
    Q_INVOKABLE bool canStartNameCheck(const QString& name) const;
    Q_INVOKABLE void diagnoseName(const QString& name);
    Q_INVOKABLE void diagnoseDroppedItem(const QUrl& url);
    Q_INVOKABLE void chooseItemForDiagnosis();
    Q_INVOKABLE void performDiagnosticAction(const QString& action);
    Q_INVOKABLE void clearDiagnosis();
    Q_INVOKABLE void exportDiagnosticReport();
    // AI connection.
    Q_INVOKABLE void selectAIProfile(const QString& id);
    Q_INVOKABLE void addAIProfile();
    Q_INVOKABLE void setAIProfileName(const QString& name);
    Q_INVOKABLE void setAIProvider(const QString& provider);
    Q_INVOKABLE void setAIEndpoint(const QString& endpoint);
    Q_INVOKABLE void setAIModel(const QString& model);
    Q_INVOKABLE void setAPIKeyInput(const QString& key);
    Q_INVOKABLE void saveAIProfile();
    Q_INVOKABLE void deleteStoredAIKey();
    Q_INVOKABLE void deleteActiveAIProfile();
    Q_INVOKABLE void startAIConnectionTest();
    Q_INVOKABLE void cancelAIConnectionTest();
    // AI understanding: on only after the page's confirmation.
    Q_INVOKABLE void setCloudSemanticEnabled(bool enabled);
    // The application purpose table (its sheet on the AI page).
    Q_INVOKABLE void openPurposeTable();
    Q_INVOKABLE void closePurposeTable();
    Q_INVOKABLE void selectPurposeRow(const QString& id);
    Q_INVOKABLE void requestPurposeDraft();
    Q_INVOKABLE void savePurposeDraft();
    Q_INVOKABLE void discardPurposeDraft();
    Q_INVOKABLE void deleteSavedPurpose();
    // Web: the engine picker, the custom engine editor and its rows.
    Q_INVOKABLE void selectWebEngine(const QString& id);
    Q_INVOKABLE void openShortcutSettings();
    Q_INVOKABLE void setWebEngineDraftTitle(const QString& title);
    Q_INVOKABLE void setWebEngineDraftTemplate(const QString& urlTemplate);
    Q_INVOKABLE void saveWebEngine();
    Q_INVOKABLE void cancelWebEngineEdit();
    Q_INVOKABLE void editWebEngine(const QString& id);
    Q_INVOKABLE void deleteWebEngine(const QString& id);
    // Bookmark import (ids are the store's UUID texts).
    Q_INVOKABLE void findBookmarkSources();
    Q_INVOKABLE void selectAllBookmarkSources();
    Q_INVOKABLE void deselectAllBookmarkSources();
    Q_INVOKABLE void setBookmarkSourceSelected(const QString& id, bool selected);
    Q_INVOKABLE void previewSelectedBookmarkSources();
    Q_INVOKABLE void setBookmarkBrowser(const QString& name);
    Q_INVOKABLE void setBookmarkProfile(const QString& name);
    // Without an id a new source; with one, the file of that stored source.
    Q_INVOKABLE void chooseBookmarkFile(const QString& replacingID);
    Q_INVOKABLE void chooseExportedBookmarkHTML(const QString& candidateID);
    Q_INVOKABLE void cancelBookmarkImport();
    Q_INVOKABLE void retryBookmarkLoading();
    Q_INVOKABLE void confirmPendingBookmarks();
    Q_INVOKABLE void confirmBookmarkBatch();
    Q_INVOKABLE void refreshBookmarkSource(const QString& id);
    Q_INVOKABLE void setBookmarkReadingEnabled(const QString& id, bool enabled);
    Q_INVOKABLE void reloadBookmarkSource(const QString& id);
    Q_INVOKABLE void requestBookmarkRevoke(const QString& id);
    Q_INVOKABLE void confirmBookmarkRevoke();
    Q_INVOKABLE void cancelBookmarkRevoke();
    Q_INVOKABLE void clearAllBookmarks();
    // Privacy: the resets (each confirmed by the page first) and the
    // two histories with their sheets.
    Q_INVOKABLE void clearUsageLearning();
    Q_INVOKABLE void clearPinnedResults();
    Q_INVOKABLE void clearAliases();
    Q_INVOKABLE void resetWebEngine();
    Q_INVOKABLE void clearAIConfiguration();
    Q_INVOKABLE void setLocalHistoryEnabled(bool enabled);
    Q_INVOKABLE void clearLocalHistory();
    Q_INVOKABLE void deleteLocalHistoryEntry(const QString& id);
    Q_INVOKABLE void setCalculationHistoryEnabled(bool enabled);
    Q_INVOKABLE void clearCalculationHistory();
    Q_INVOKABLE void deleteCalculationEntry(const QString& id);
    Q_INVOKABLE void restoreCalculation(const QString& query);
    // Shortcuts: the snippet and website shortcut editors, their
    // deletions (confirmed by the page) and the aliases of current results.
    Q_INVOKABLE void openAccessibilitySettings();
    Q_INVOKABLE void setSnippetField(const QString& field, const QString& text);
    Q_INVOKABLE void saveSnippet();
    Q_INVOKABLE void clearSnippetEditor();
    Q_INVOKABLE void editSnippet(const QString& id);
    Q_INVOKABLE void requestSnippetDeletion(const QString& id);
    Q_INVOKABLE void deletePendingSnippet();
    Q_INVOKABLE void setShortcutField(const QString& field, const QString& text);
    Q_INVOKABLE void saveWebsiteShortcut();
    Q_INVOKABLE void clearShortcutEditor();
    Q_INVOKABLE void editWebsiteShortcut(const QString& id);
    Q_INVOKABLE void requestShortcutDeletion(const QString& id);
    Q_INVOKABLE void deletePendingShortcut();
    Q_INVOKABLE void cancelPendingDeletions();
    Q_INVOKABLE void editResultAliases(const QString& id);
    Q_INVOKABLE void clearResultAliases(const QString& id);

Q_SIGNALS:
    void viewChanged();
    void darkChanged();

private:
    void observe();
    void refresh();
    void retitle();
    // Opens the calculation history's sheet when the palette asked for it.
    void openRequestedSheet();
    void runAI(std::function<Task<void>(AIConfigurationStore&)> operation);
    // The web page appears (the bookmark library loads) or disappears (a
    // running read or a waiting preview is cancelled; the editors start over).
    void webPageShown();
    void webPageHidden();

    Parts parts_;
    HotKeyRecorder paletteRecorder_;
    HotKeyRecorder screenshotRecorder_;
    std::unique_ptr<LocalizationBridge> l10n_;
    std::unique_ptr<PropertyMapBridge> modelBridge_;
    std::unique_ptr<PropertyMapBridge> paletteBridge_;
    std::unique_ptr<PropertyMapBridge> screenshotBridge_;
    std::unique_ptr<PropertyMapBridge> launchBridge_;
    std::unique_ptr<PropertyMapBridge> desktopShortcutBridge_;
    std::unique_ptr<settings::ApplicationPurposeTable> purposes_;
    std::unique_ptr<settings::WebEngineEditor> webEditor_;
    std::unique_ptr<settings::SnippetEditor> snippetEditor_;
    std::unique_ptr<settings::WebsiteShortcutEditor> shortcutEditor_;
    std::unique_ptr<settings::BookmarkImportPage> bookmarkPage_;
    std::unique_ptr<QQuickView> window_;
    std::vector<Subscription> subscriptions_;
    QVariant view_;
    bool dark_ = false;
    bool refreshQueued_ = false;
    // "清除完整 AI 配置" was confirmed since the privacy page was shown: the
    // page shows the AI store's status line from then on.
    bool aiClearRequested_ = false;
    SettingsSection shownSection_ = SettingsSection::general;
};

}  // namespace tavrin
