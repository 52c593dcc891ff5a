#pragma once
// The Web page: the search engine picker, the custom engine editor and its
// rows, and, with a bookmark library and an open dialog, the bookmark
// import sections (`view.bookmarks`). Follows the model's engine, the
// engine store and the bookmark library. Showing the page loads the
// library; leaving it cancels a read that can still be cancelled and
// starts the editors over. Main thread only.

#include "settings/SettingsPageModel.h"

#include <memory>

namespace tavrin {
class BrowserBookmarkLibraryStore;
class SearchAppModel;
namespace platform {
class FileChooser;
}
}  // namespace tavrin

namespace tavrin::settings {

class BookmarkImportPage;
class WebEngineEditor;

class WebPageModel final : public SettingsPageModel {
    Q_OBJECT
public:
    // Without `bookmarks` or `fileChooser` the import sections are not offered.
    WebPageModel(AppLocalization& localization, SearchAppModel& model, BrowserBookmarkLibraryStore* bookmarks,
                 platform::FileChooser* fileChooser);
    ~WebPageModel() override;

    void shown() override;
    void hidden() override;

    // The engine picker, the custom engine editor and its rows.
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

private:
    nlohmann::json build() override;
    nlohmann::json bookmarksJson() const;

    SearchAppModel& model_;
    BrowserBookmarkLibraryStore* bookmarks_;
    std::unique_ptr<WebEngineEditor> editor_;
    std::unique_ptr<BookmarkImportPage> bookmarkPage_;
};

}  // namespace tavrin::settings
